// COLORDLG driven by the robot: swatch selection, picks from the window's pixels, dragging, the
// bounce-lifespan switch, and the hue field against its formula.
#include "emitter/panels/color_panel.h"
#include "emitter/module.h"
#include "emitter/panels/panel_ids.h"
#include "emitter/seam.h"
#include "emitter/shading/age_shader.h"
#include "tests/win32/emitter_panels/panel_fixture.h"
#include "tests/win32/emitter_panels/panel_robot.h"

using namespace robot;
using robot::runDialog;
namespace panels = zelvar::panels;

namespace {

constexpr SIZE layout{350, 202};

class ColorPanel : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        zelvar::editedAgeShader = &shader;
    }
    void TearDown() override {
        zelvar::editedAgeShader = nullptr;
        PanelTest::TearDown();
    }
    zelvar::AgeShaderInstance shader;
};

// The scaled window rectangle of a layout rectangle, as the panel computes it.
RECT scaled(HWND dlg, int l, int t, int r, int b) {
    RECT w{};
    GetWindowRect(dlg, &w);
    const double sx = double(w.right - w.left) / layout.cx, sy = double(w.bottom - w.top) / layout.cy;
    return {int(l * sx), int(t * sy), int(r * sx), int(b * sy)};
}

// Picks pure red: a drag from inside the hue field onto its left edge, column 0 (hue 0) at a
// row where saturation and value are both 1. Clicks must land strictly inside the field, but
// a drag picks up to its edges.
void pickRedByDrag(HWND dlg) {
    const RECT field = scaled(dlg, 24, 110, 307, 136);
    const int row = field.top + (field.bottom - field.top) * 5 / 12;
    // Each step handled before the next, as a user's hand gives them.
    mouseDown(dlg, {field.left + 5, row});
    EXPECT_TRUE(drain(dlg));
    PostMessageA(dlg, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(field.left, row));
    EXPECT_TRUE(drain(dlg));
    mouseUp(dlg, {field.left, row});
    EXPECT_TRUE(drain(dlg));
}

void expectColour(const uint8_t *got, int r, int g, int b) {
    EXPECT_EQ(r, got[0]);
    EXPECT_EQ(g, got[1]);
    EXPECT_EQ(b, got[2]);
}

}  // namespace

TEST(HsvToRgb, GivesEachSectorsColour) {
    struct Case {
        int hue;
        double s, v, r, g, b;
    };
    const Case cases[] = {
        {0, 1, 1, 1, 0, 0},           {60, 1, 1, 1, 1, 0},           {120, 1, 1, 0, 1, 0},       {180, 1, 1, 0, 1, 1},
        {240, 1, 1, 0, 0, 1},         {300, 1, 1, 1, 0, 1},          {360, 1, 1, 1, 0, 0},       {400, 1, 1, 1, 0, 0},
        {200, 0, 0.4, 0.4, 0.4, 0.4}, {30, 0.5, 0.8, 0.8, 0.6, 0.4}, {90, 1, 0.5, 0.25, 0.5, 0},
    };
    for (const Case &c : cases) {
        const panels::UnitRgb got = panels::hsvToRgb(c.hue, c.s, c.v);
        EXPECT_NEAR(c.r, got.r, 1e-12) << c.hue;
        EXPECT_NEAR(c.g, got.g, 1e-12) << c.hue;
        EXPECT_NEAR(c.b, got.b, 1e-12) << c.hue;
    }
}

TEST_F(ColorPanel, PickingPureRedWithTheEndTransparencySelectedStores85) {
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_DECAY);
        settle(dlg);
        // No pixel reads here: under Wine a read from another thread can repaint the panel, and
        // a repaint resets the selection.
        const RECT field = scaled(dlg, 24, 110, 307, 136);
        const int w = field.right - field.left, h = field.bottom - field.top;
        EXPECT_EQ(RGB(255, 0, 0), zelvar::panels::hueFieldColour(0, h * 5 / 12, w, h));
        clickLayout(dlg, layout, 307, 57);  // end transparency
        pickRedByDrag(dlg);
        settle(dlg);
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("COLORDLG", nullptr));
    r.join();
    EXPECT_EQ(85, shader.endTransparency);
    expectColour(shader.restColor, 255, 255, 255);
}

TEST_F(ColorPanel, AClickOnASwatchBorderSelectsNothing) {
    struct Edge {
        const char *name;
        int l, t, r, b;  // the swatch
        int side;  // 0 left, 1 top, 2 right, 3 bottom
    };
    const Edge edges[] = {
        {"end colour left", 300, 35, 315, 45, 0},
        {"end colour top", 300, 35, 315, 45, 1},
        {"final colour right", 320, 35, 335, 45, 2},
        {"end transparency bottom", 300, 50, 315, 65, 3},
    };
    for (const Edge &e : edges) {
        SCOPED_TRACE(e.name);
        zelvar::AgeShaderInstance fresh;
        shader = fresh;
        Robot r([&] {
            HWND dlg = waitForPanel(IDC_DECAY);
            settle(dlg);
            const RECT s = scaled(dlg, e.l, e.t, e.r, e.b);
            const POINT at[] = {{s.left, (s.top + s.bottom) / 2},
                                {(s.left + s.right) / 2, s.top},
                                {s.right, (s.top + s.bottom) / 2},
                                {(s.left + s.right) / 2, s.bottom}};
            click(dlg, at[e.side]);
            pickRedByDrag(dlg);  // goes to the selection, still the rest colour
            settle(dlg);
            pressContinue(dlg);
        });
        EXPECT_TRUE(runDialog("COLORDLG", nullptr));
        r.join();
        expectColour(shader.restColor, 255, 0, 0);
        expectColour(shader.endColor, fresh.endColor[0], fresh.endColor[1], fresh.endColor[2]);
        expectColour(shader.finalColor, fresh.finalColor[0], fresh.finalColor[1], fresh.finalColor[2]);
        EXPECT_EQ(fresh.endTransparency, shader.endTransparency);
    }
}

TEST_F(ColorPanel, DraggingFromTheHueFieldOntoTheGreyRampKeepsPicking) {
    uint32_t greyThere = 0;
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_DECAY);
        settle(dlg);
        const POINT onGrey = layoutPoint(dlg, layout, 317, 126);
        greyThere = pixel(dlg, onGrey);
        mouseDown(dlg, layoutPoint(dlg, layout, 120, 120));
        for (POINT p : {POINT{layoutPoint(dlg, layout, 250, 124).x, onGrey.y}, onGrey,
                        layoutPoint(dlg, layout, 200, 150)}) {  // the last one is off the band: no pick
            EXPECT_TRUE(drain(dlg));
            PostMessageA(dlg, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        }
        EXPECT_TRUE(drain(dlg));
        const POINT below = layoutPoint(dlg, layout, 200, 150);
        mouseUp(dlg, below);
        settle(dlg);
        saveScreenshot(dlg, "colordlg_picked");
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("COLORDLG", nullptr));
    r.join();
    expectColour(shader.restColor, (greyThere >> 16) & 255, (greyThere >> 8) & 255, greyThere & 255);
    EXPECT_EQ((greyThere >> 16) & 255, greyThere & 255);  // a grey
}

TEST_F(ColorPanel, TheLabelAndTheImageToggleBounceLifespan) {
    const uint32_t on = resourcePixel("IDB_CHECKBUTTONDN", 10, 8);
    const uint32_t off = resourcePixel("IDB_CHECKBUTTONUP", 10, 8);
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_DECAY);
        settle(dlg);
        const POINT lamp = layoutPoint(dlg, layout, 26, 158);
        EXPECT_EQ(off, pixel(dlg, lamp));
        clickLayout(dlg, layout, 120, 160);  // "use bounce lifespan"
        EXPECT_TRUE(waitForPixel(dlg, lamp, on));
        clickLayout(dlg, layout, 26, 158);
        EXPECT_TRUE(waitForPixel(dlg, lamp, off));
        clickLayout(dlg, layout, 180, 166);
        EXPECT_TRUE(waitForPixel(dlg, lamp, on));
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("COLORDLG", nullptr));
    r.join();
    EXPECT_EQ(1, shader.useBounceLifespan);
}

TEST_F(ColorPanel, AfterARepaintTheSelectionIsTheRestColourAgain) {
    uint32_t greyThere = 0;
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_DECAY);
        settle(dlg);
        clickLayout(dlg, layout, 307, 40);  // end colour
        pickRedByDrag(dlg);
        settle(dlg);  // a repaint
        const POINT onGrey = layoutPoint(dlg, layout, 317, 124);
        greyThere = pixel(dlg, onGrey);
        click(dlg, onGrey);
        settle(dlg);
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("COLORDLG", nullptr));
    r.join();
    expectColour(shader.endColor, 255, 0, 0);
    expectColour(shader.restColor, (greyThere >> 16) & 255, (greyThere >> 8) & 255, greyThere & 255);
    EXPECT_NE(255u, greyThere & 255);  // not the start value of the rest colour
}

TEST_F(ColorPanel, APartialRepaintLeavesTheFocusRectangleOnlyOnTheRestColour) {
    // The focus rectangle is drawn by inverting: a dotted top edge shows where it is.
    auto focusShows = [](HWND dlg, int index) {
        const int left[4] = {20, 40, 300, 320};
        const RECT r = scaled(dlg, left[index], 35, left[index] + 15, 45);
        for (int x = r.left; x < r.right - 1; ++x)  // the outline's own top row
            if (pixel(dlg, {x, r.top}) != 0) return true;
        return false;
    };
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_DECAY);
        settle(dlg);
        clickLayout(dlg, layout, 307, 40);  // end colour
        settle(dlg);
        clickLayout(dlg, layout, 307, 40);
        EXPECT_TRUE(drain(dlg));
        EXPECT_TRUE(focusShows(dlg, 2));
        EXPECT_FALSE(focusShows(dlg, 0));
        // Uncover a piece of the hue field only.
        const RECT piece = scaled(dlg, 150, 115, 160, 125);
        InvalidateRect(dlg, &piece, FALSE);
        UpdateWindow(dlg);  // painted on the panel's thread before it returns
        EXPECT_TRUE(waitUntil([&] { return !GetUpdateRect(dlg, nullptr, FALSE); }));
        EXPECT_TRUE(drain(dlg));
        EXPECT_FALSE(focusShows(dlg, 2));
        EXPECT_TRUE(focusShows(dlg, 0));
        saveScreenshot(dlg, "colordlg_partial_repaint");
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("COLORDLG", nullptr));
}

TEST_F(ColorPanel, ContinueStoresTheDecayRateAndEscapeDoesNotClose) {
    struct Case {
        const char *typed;
        int want;
    };
    for (const Case &c : {Case{"12", 12}, Case{"abc", 0}, Case{" 7.9", 7}}) {
        Robot r([&] {
            HWND dlg = waitForPanel(IDC_DECAY);
            type(dlg, IDC_DECAY, c.typed);
            pressEscape(dlg);
            EXPECT_TRUE(drain(dlg));
            EXPECT_TRUE(IsWindowVisible(dlg));
            pressContinue(dlg);
        });
        EXPECT_TRUE(runDialog("COLORDLG", nullptr));
        r.join();
        EXPECT_EQ(c.want, shader.decayRate) << c.typed;
    }
}

// Last of the panel's tests: its many pixel reads from the robot's thread leave Wine with a late
// repaint that reaches the next panel and would reset that one's selection.
TEST_F(ColorPanel, HueFieldAndGreyRampPixelsFollowTheirFormulas) {
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_DECAY);
        settle(dlg);
        HDC dc = GetDC(dlg);
        const bool palette = GetDeviceCaps(dc, BITSPIXEL) <= 8;
        const RECT field = scaled(dlg, 24, 110, 307, 136);
        const int w = field.right - field.left, h = field.bottom - field.top;
        int checked = 0;
        for (int i : {0, 1, h / 4, h / 3, h / 2, 2 * h / 3, h - 1})
            for (int j : {0, 1, w / 7, w / 3, w / 2, 3 * w / 4, w - 2, w - 1}) {
                const COLORREF want = GetNearestColor(dc, panels::hueFieldColour(j, i, w, h));
                const COLORREF got = GetPixel(dc, field.left + j, field.top + i);
                EXPECT_EQ(want, got) << "column " << j << " row " << i;
                ++checked;
            }
        const RECT grey = scaled(dlg, 307, 110, 327, 136);
        const int gh = grey.bottom - grey.top;
        for (int i : {0, gh / 2, gh - 1}) {
            const int g = 255 - int(double(i) / gh * 255);
            EXPECT_EQ(GetNearestColor(dc, RGB(g, g, g)), GetPixel(dc, grey.left + 3, grey.top + i)) << "row " << i;
        }
        ReleaseDC(dlg, dc);
        saveScreenshot(dlg, palette ? "colordlg_8bit" : "colordlg");
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("COLORDLG", nullptr));
}
