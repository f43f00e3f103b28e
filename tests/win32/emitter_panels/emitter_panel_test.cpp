// XDLG, OPTIONS and EFFECTS driven by the robot as a user would, then checked in the instance.
#include "emitter/panels/panel_ids.h"
#include "emitter/seam.h"
#include "tests/win32/emitter_panels/panel_fixture.h"
#include "tests/win32/emitter_panels/panel_robot.h"

#include <algorithm>
#include <cmath>

using namespace robot;
using robot::runDialog;

namespace {

// Points given with this size are in the panel's own 422 by 306 layout units. layoutPoint scales
// them to the actual window, so layout x 96 falls near window x 122 when the window is 540 wide
// (96 * 540 / 422).
constexpr SIZE mainLayout{422, 306};
constexpr SIZE panelLayout{350, 202};

// Face points away from the labels: the flat inside of a wide face, the lamp of a check face.
constexpr int wideFaceX = 70, wideFaceY = 9;
// These offsets count from the top left corner of a face. The tests read the bitmap resource and
// the panel at the same offset, so the two colours can be compared directly.
constexpr int checkLampX = 10, checkLampY = 8;

// Takes the face's top left corner in layout units and adds the offset before scaling, so the
// sample stays on the same part of the face at any window size. A face at (16, 254) is sampled at
// layout (86, 263).
POINT inWideButton(HWND dlg, double left, double top) {
    return layoutPoint(dlg, mainLayout, left + wideFaceX, top + wideFaceY);
}

// The empty subclasses only give each panel its own suite name. Setup, teardown and the inst and
// state members come from PanelTest.
class XdlgPanel : public PanelTest {};
class OptionsPanel : public PanelTest {};
class EffectsPanel : public PanelTest {};

// One round of typing and what the instance must hold afterwards. The inputs are kept as text so
// that malformed numbers can be typed too.
struct TypedCase {
    const char *velocity, *velocityRandom, *gravity, *startFrame, *lifespan, *lifespanRandom, *birthrate;
    double wantVelocity, wantVelocityRandom, wantGravity;
    int wantStartFrame, wantLifespan;
    double wantLifespanRandom, wantBirthrate;
};

}  // namespace

TEST_F(XdlgPanel, OpensWithTheInstanceValuesAndFocusOnVelocity) {
    // Chosen to show the rounding of the fields: velocity has two decimals, so 7.126 reads 7.13,
    // and gravity has one, so -2.34 reads -2.3.
    inst->velocity = 7.126;
    inst->gravity = -2.34;
    // The robot has to exist before runDialog is called, because that call returns only once the
    // panel has closed, and it is the robot's pressContinue that closes it.
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        settle(dlg);
        EXPECT_EQ("7.13", text(dlg, IDC_VELOCITY));
        EXPECT_EQ("0.50", text(dlg, IDC_VELOCITY_RANDOM));
        EXPECT_EQ("-2.3", text(dlg, IDC_GRAVITY));
        EXPECT_EQ("5", text(dlg, IDC_START_FRAME));
        EXPECT_EQ("10", text(dlg, IDC_LIFESPAN));
        EXPECT_EQ("0.30", text(dlg, IDC_LIFESPAN_RANDOM));
        EXPECT_EQ("10.00", text(dlg, IDC_BIRTHRATE));
        EXPECT_TRUE(waitForFocus(dlg, GetDlgItem(dlg, IDC_VELOCITY)));
        saveScreenshot(dlg, "xdlg");
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
}

// Both randomize fields are limited to 0..1, so 1.5 is stored as 1 and -0.2 as 0. The other fields
// keep negative values, such as a lifespan of -4 and a birthrate of -1. Text is read as far as it
// makes a number: "9.8xyz" gives 9.8, "abc" and an empty field give 0, and "5.9" in an integer
// field gives 5.
TEST_F(XdlgPanel, StoresTypedValuesWithTheRandomizeLimits) {
    const TypedCase cases[] = {
        {"6.5", "1.5", "-3.5", "12", "40", "-0.2", "0", 6.5, 1.0, -3.5, 12, 40, 0.0, 0.0},
        {"abc", "-0.2", "1e1", "5.9", "-4", "1.5", "2.25", 0.0, 0.0, 10.0, 5, -4, 1.0, 2.25},
        {"  3", "0.25", "9.8xyz", "", "7", "0.75", "-1", 3.0, 0.25, 9.8, 0, 7, 0.75, -1.0},
    };
    // All passes edit the same instance, so every field is typed anew and each pass overwrites
    // what the one before it stored.
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(std::string("velocity randomize ") + c.velocityRandom);
        Robot r([&] {
            HWND dlg = waitForPanel(IDC_VELOCITY);
            type(dlg, IDC_VELOCITY, c.velocity);
            type(dlg, IDC_VELOCITY_RANDOM, c.velocityRandom);
            type(dlg, IDC_GRAVITY, c.gravity);
            type(dlg, IDC_START_FRAME, c.startFrame);
            type(dlg, IDC_LIFESPAN, c.lifespan);
            type(dlg, IDC_LIFESPAN_RANDOM, c.lifespanRandom);
            type(dlg, IDC_BIRTHRATE, c.birthrate);
            pressContinue(dlg);
        });
        EXPECT_TRUE(runDialog("XDLG", nullptr));
        // The robot's thread must have ended before the instance is checked and the next pass
        // starts another robot on a new panel.
        r.join();
        EXPECT_DOUBLE_EQ(c.wantVelocity, inst->velocity);
        EXPECT_DOUBLE_EQ(c.wantVelocityRandom, inst->velocityRandom);
        EXPECT_DOUBLE_EQ(c.wantGravity, inst->gravity);
        EXPECT_EQ(c.wantStartFrame, inst->startFrame);
        EXPECT_EQ(c.wantLifespan, inst->lifespan);
        EXPECT_DOUBLE_EQ(c.wantLifespanRandom, inst->lifespanRandom);
        EXPECT_DOUBLE_EQ(c.wantBirthrate, inst->birthrate);
    }
}

// The three pattern faces start at layout x 16, 96 and 176 and stand for styles 1, 2 and 3.
// Exactly one is drawn pressed at a time, so each click is checked both on the face that goes down
// and on one that must be up.
TEST_F(XdlgPanel, PatternClickDrawsThePressedFaceAndSetsStyle) {
    const uint32_t down = resourcePixel("IDB_WIDEBUTTONDN", wideFaceX, wideFaceY);
    const uint32_t up = resourcePixel("IDB_WIDEBUTTONUP", wideFaceX, wideFaceY);
    // If both bitmaps had the same colour at this point, the pixel checks below could not tell a
    // pressed face from a raised one.
    ASSERT_NE(down, up);
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        settle(dlg);
        EXPECT_EQ(down, pixel(dlg, inWideButton(dlg, 16, 254)));  // spherical is the start style
        EXPECT_EQ(up, pixel(dlg, inWideButton(dlg, 96, 254)));
        clickLayout(dlg, mainLayout, 136, 263);  // radial
        // The panel handles the click and repaints on its own thread, so the pixel is polled
        // rather than read once.
        EXPECT_TRUE(waitForPixel(dlg, inWideButton(dlg, 96, 254), down));
        EXPECT_EQ(up, pixel(dlg, inWideButton(dlg, 16, 254)));
        EXPECT_EQ(up, pixel(dlg, inWideButton(dlg, 176, 254)));
        saveScreenshot(dlg, "xdlg_radial");
        clickLayout(dlg, mainLayout, 250, 270);  // directional, near its corner
        EXPECT_TRUE(waitForPixel(dlg, inWideButton(dlg, 176, 254), down));
        EXPECT_EQ(up, pixel(dlg, inWideButton(dlg, 96, 254)));
        clickLayout(dlg, mainLayout, 200, 263);  // the current one again: nothing changes
        // A click that changes nothing leaves no pixel to wait for, so the panel is left to settle
        // before the face is read.
        settle(dlg);
        EXPECT_EQ(down, pixel(dlg, inWideButton(dlg, 176, 254)));
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
    r.join();
    EXPECT_EQ(3, inst->style);
}

TEST_F(XdlgPanel, CheckButtonsFlipByTheirFaceAndTheirLabel) {
    const uint32_t on = resourcePixel("IDB_CHECKBUTTONDN", checkLampX, checkLampY);
    const uint32_t off = resourcePixel("IDB_CHECKBUTTONUP", checkLampX, checkLampY);
    ASSERT_NE(on, off);
    // Inherit starts on while recycle starts off, so the two clicks cover both directions of the
    // flip.
    inst->inheritVelocity = 1;
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        settle(dlg);
        const POINT recycleLamp = layoutPoint(dlg, mainLayout, 16 + checkLampX, 200 + checkLampY);
        const POINT inheritLamp = layoutPoint(dlg, mainLayout, 16 + checkLampX, 224 + checkLampY);
        EXPECT_EQ(off, pixel(dlg, recycleLamp));
        EXPECT_EQ(on, pixel(dlg, inheritLamp));
        clickLayout(dlg, mainLayout, 26, 209);  // recycle face
        EXPECT_TRUE(waitForPixel(dlg, recycleLamp, on));
        // Layout x 176 still counts as the label, while x 206 in the next click does not, so the
        // limit of the reach lies between the two.
        clickLayout(dlg, mainLayout, 36 + 140, 232);  // over the inherit label, within reach
        EXPECT_TRUE(waitForPixel(dlg, inheritLamp, off));
        clickLayout(dlg, mainLayout, 36 + 170, 209);  // beyond the label's reach: no flip
        // A wrong flip would switch recycle off again. The lamp below and the stored 1 at the end
        // would both show it.
        settle(dlg);
        EXPECT_EQ(on, pixel(dlg, recycleLamp));
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
    r.join();
    EXPECT_EQ(1, inst->recycle);
    EXPECT_EQ(0, inst->inheritVelocity);
}

TEST_F(XdlgPanel, SceneButtonDoesNothingWhileParticlesWaitForARebuild) {
    inst->pointCount = 40;
    // With recompute set the scene button is greyed even though there are points. The same 40
    // points with recompute at 0 let it open its panel, as TakesNoInputWhileASubPanelIsUp relies
    // on.
    inst->recompute = 1;
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        settle(dlg);
        saveScreenshot(dlg, "xdlg_scene_dark");
        clickLayout(dlg, mainLayout, 330, 233);
        EXPECT_TRUE(drain(dlg));  // a sub-panel the click opened would be up by now
        // The first search looks for the scene panel by a control of its own, the second for any
        // other panel with an IDOK button. The main panel is left out of both.
        EXPECT_FALSE(findPanel(IDC_SCENE_START, {dlg}).has_value());
        EXPECT_FALSE(findPanel(IDOK, {dlg}).has_value());
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
}

// The greyed "scene" button once differed from the active one only by its label, (40, 40, 40)
// where the active one has black: by eye the two were the same.
TEST_F(XdlgPanel, GreyedSceneButtonLooksApartFromTheActiveOne) {
    inst->pointCount = 40;
    // The index is the value of recompute: 0 for the active button, 1 for the greyed one.
    double brightness[2] = {};  // mean of the channels over the face right of the label, active and greyed
    for (int recompute : {0, 1}) {
        inst->recompute = recompute;
        Robot r([&] {
            HWND dlg = waitForPanel(IDC_VELOCITY);
            settle(dlg);
            // Both corners are mapped to window pixels first, so the loops visit each real pixel
            // of the area whatever the scale.
            const POINT from = layoutPoint(dlg, mainLayout, 340, 228), to = layoutPoint(dlg, mainLayout, 364, 238);
            double sum = 0;
            int n = 0;
            // n grows by 3 for each pixel, one for each colour channel, so sum / n is a mean
            // between 0 and 255.
            for (int y = from.y; y < to.y; ++y)
                for (int x = from.x; x < to.x; ++x, n += 3) {
                    const uint32_t p = pixel(dlg, {x, y});
                    sum += ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255);
                }
            brightness[recompute] = sum / n;
            saveScreenshot(dlg, recompute ? "xdlg_scene_greyed" : "xdlg_scene_active");
            pressContinue(dlg);
        });
        EXPECT_TRUE(runDialog("XDLG", nullptr));
        r.join();
    }
    // The sampled area holds no part of the label, so a change to the label's colour alone leaves
    // the difference near 0 and fails. The sign does not matter: greyed may be lighter or darker.
    EXPECT_GT(std::abs(brightness[0] - brightness[1]), 25.0)
        << brightness[0] << " active, " << brightness[1] << " greyed";
}

TEST_F(XdlgPanel, EscapeDoesNothing) {
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        // Typed before Escape so that the value stored in the end also proves the key did not
        // reset the field.
        type(dlg, IDC_LIFESPAN, "33");
        pressEscape(dlg);
        // Lets the panel work through its messages first. Without this the panel could still be
        // visible merely because Escape had not been handled yet.
        EXPECT_TRUE(drain(dlg));
        EXPECT_TRUE(IsWindowVisible(dlg));
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
    r.join();
    EXPECT_EQ(33, inst->lifespan);
}

// Follows the confinement through its whole life: the main panel's rectangle, the sub-panel's
// while that is open, the main panel's again, and a release once XDLG has closed. ClipWatch
// supplies the latest request at each stage.
TEST_F(XdlgPanel, ConfinesTheCursorToItselfAndAgainAfterASubPanel) {
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        settle(dlg);
        ASSERT_TRUE(ClipWatch::last().has_value());
        EXPECT_FALSE(ClipWatch::last()->freed);
        EXPECT_TRUE(sameRect(windowRect(dlg), ClipWatch::last()->rect));
        clickLayout(dlg, mainLayout, 56, 187);  // options
        HWND options = waitForPanel(IDC_MAX_FRAMES, {dlg});
        settle(options);
        EXPECT_TRUE(sameRect(windowRect(options), ClipWatch::last()->rect));
        pressContinue(options);
        // The sub-panel must be gone and the main panel settled before the next look, or the
        // latest request could still be the sub-panel's.
        EXPECT_TRUE(waitUntilClosed(options));
        settle(dlg);
        ASSERT_TRUE(ClipWatch::last().has_value());
        EXPECT_FALSE(ClipWatch::last()->freed);
        EXPECT_TRUE(sameRect(windowRect(dlg), ClipWatch::last()->rect));
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
    r.join();
    ASSERT_TRUE(ClipWatch::last().has_value());
    EXPECT_TRUE(ClipWatch::last()->freed);
}

// Each sub-panel is modal over the host window; the main panel under it is disabled, so its
// own "Continue" and buttons cannot work at the same time as the sub-panel's.
TEST_F(XdlgPanel, TakesNoInputWhileASubPanelIsUp) {
    inst->pointCount = 40;
    // Points with no rebuild pending keep the scene button active, which the third case needs.
    inst->recompute = 0;
    struct Case {
        const char *what;
        POINT at;  // layout point of its button
        int control;  // a control of the sub-panel
    };
    const Case cases[] = {
        {"options", {56, 187}, IDC_MAX_FRAMES},
        {"effects", {140, 187}, IDC_FREQ_MIN},
        {"scene", {330, 233}, IDC_SCENE_QUANTITY},
    };
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // From the second pass on, this also checks that closing the previous sub-panel
            // enabled the main one again.
            EXPECT_TRUE(IsWindowEnabled(dlg));
            clickLayout(dlg, mainLayout, c.at.x, c.at.y);
            HWND sub = waitForPanel(c.control, {dlg});
            settle(sub);
            EXPECT_FALSE(IsWindowEnabled(dlg)) << "the main panel takes clicks under the sub-panel";
            if (c.control == IDC_MAX_FRAMES) {
                // Only this case saves a picture of both panels together, so it first waits until
                // the sub-panel really shows on the screen.
                EXPECT_TRUE(waitUntil([&] { return screenShows(sub); }));
                saveScreenArea({dlg, sub}, "options_over_xdlg");
            }
            pressContinue(sub);
            EXPECT_TRUE(waitUntilClosed(sub));
            // The next click must not be sent while the main panel is still disabled or another
            // panel holds the keyboard, or it could be lost.
            EXPECT_TRUE(waitUntil([&] { return IsWindowEnabled(dlg) && noOtherPanelHasTheKeyboard(dlg); }));
        }
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
}

TEST_F(XdlgPanel, HitTestsAndFacesStayOnThePictureAtAnotherSize) {
    const uint32_t down = resourcePixel("IDB_WIDEBUTTONDN", wideFaceX, wideFaceY);
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        // The panel is stretched by about 1.28 across (540 / 422) and 1.37 down (420 / 306), so
        // layout and window coordinates differ clearly.
        SetWindowPos(dlg, nullptr, 0, 0, 540, 420, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        settle(dlg);
        // At 540 pixels wide radial begins at window x 122: x 100 is radial only to an unscaled
        // test, and spherical (already chosen) to a scaled one.
        click(dlg, {100, layoutPoint(dlg, mainLayout, 0, 263).y});
        // The click should leave spherical chosen: window x 100 scales back to layout x 78, short
        // of radial's start at 96.
        settle(dlg);
        EXPECT_EQ(down, pixel(dlg, inWideButton(dlg, 16, 254)));
        EXPECT_NE(down, pixel(dlg, inWideButton(dlg, 96, 254)));
        // Layout x 170 lands near window x 217. An unscaled test would put that past 176, where
        // directional begins, so only a scaled one picks radial.
        clickLayout(dlg, mainLayout, 170, 270);
        EXPECT_TRUE(waitForPixel(dlg, inWideButton(dlg, 96, 254), down));
        clickLayout(dlg, mainLayout, 30, 215);  // recycle, scaled
        settle(dlg);
        saveScreenshot(dlg, "xdlg_large");
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
    r.join();
    EXPECT_EQ(2, inst->style);
    EXPECT_EQ(1, inst->recycle);
}

// Compares one pixel in the band before, during and after the press, so it needs no knowledge of
// the banner's text or colours. Press and release are sent separately because the banner stays
// only while the button is down.
TEST_F(XdlgPanel, AboutBannerShowsWhileTheButtonIsHeld) {
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        settle(dlg);
        const POINT inBand = layoutPoint(dlg, mainLayout, 200, 44);
        const uint32_t before = pixel(dlg, inBand);
        mouseDown(dlg, layoutPoint(dlg, mainLayout, 100, 30));
        // Nothing tells the robot which colour to expect, so it cannot wait for a pixel. It drains
        // the panel's messages and then reads the pixel once.
        EXPECT_TRUE(drain(dlg));
        const uint32_t during = pixel(dlg, inBand);
        EXPECT_NE(before, during);
        saveScreenshot(dlg, "xdlg_about");
        mouseUp(dlg, layoutPoint(dlg, mainLayout, 100, 30));
        EXPECT_TRUE(waitForPixel(dlg, inBand, before));
        // Shift gives other lines, drawn further left
        mouseDown(dlg, layoutPoint(dlg, mainLayout, 100, 30), MK_SHIFT);
        EXPECT_TRUE(drain(dlg));
        EXPECT_NE(before, pixel(dlg, inBand));
        saveScreenshot(dlg, "xdlg_about_shift");
        mouseUp(dlg, layoutPoint(dlg, mainLayout, 100, 30));
        EXPECT_TRUE(waitForPixel(dlg, inBand, before));
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
    r.join();
    // Still the start style, so the presses on the banner did not choose a pattern.
    EXPECT_EQ(1, inst->style);
}

// Only the low 16 bits of a typed limit are kept: 70000 - 65536 = 4464, and -1 becomes 65535. The
// order of the cases matters, because the Escape case expects the 500 and 65535 stored by the case
// before it.
TEST_F(OptionsPanel, StoresBothLimitsTruncatedToSixteenBitsAndEscapeKeepsThem) {
    struct Case {
        const char *frames, *bounces;
        bool escape;
        uint16_t wantFrames, wantBounces;
    };
    const Case cases[] = {
        {"70000", "12", false, 4464, 12},
        {"500", "-1", false, 500, 65535},
        {"9", "9", true, 500, 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frames);
        Robot r([&] {
            HWND dlg = waitForPanel(IDC_VELOCITY);
            clickLayout(dlg, mainLayout, 56, 187);
            HWND options = waitForPanel(IDC_MAX_FRAMES, {dlg});
            settle(options);
            // Compares pointers, not text, to recognise the first pass. The defaults 1000 and 100
            // can be seen only then, since later passes open with the limits already stored.
            if (c.frames == cases[0].frames) {
                EXPECT_EQ("1000", text(options, IDC_MAX_FRAMES));
                EXPECT_EQ("100", text(options, IDC_MAX_BOUNCES));
                saveScreenshot(options, "options");
            }
            type(options, IDC_MAX_FRAMES, c.frames);
            type(options, IDC_MAX_BOUNCES, c.bounces);
            if (c.escape)
                pressEscape(options);
            else
                pressContinue(options);
            EXPECT_TRUE(waitUntilClosed(options));
            pressContinue(dlg);
        });
        EXPECT_TRUE(runDialog("XDLG", nullptr));
        r.join();
        // The limits belong to the module's state, not to the emitter instance.
        EXPECT_EQ(c.wantFrames, state->maxFrames);
        EXPECT_EQ(c.wantBounces, state->maxBounces);
    }
}

TEST_F(OptionsPanel, MouseMoveBringsItToTheForeground) {
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        clickLayout(dlg, mainLayout, 56, 187);
        HWND options = waitForPanel(IDC_MAX_FRAMES, {dlg});
        settle(options);
        SetForegroundWindow(dlg);
        // The main panel must really be in front first. Otherwise the wait below could succeed
        // without the mouse move having done anything.
        EXPECT_TRUE(waitUntil([&] { return GetForegroundWindow() == dlg; }));
        // Posted straight to the panel, so the result does not depend on where the real cursor is.
        PostMessageA(options, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
        EXPECT_TRUE(waitUntil([&] { return GetForegroundWindow() == options; }));
        pressContinue(options);
        EXPECT_TRUE(waitUntilClosed(options));
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
}

TEST_F(EffectsPanel, OpeningAndClosingWithoutChangesTurnsEffectsOn) {
    // A new instance has no effects settings, so the pointer found at the end must come from the
    // panel.
    ASSERT_EQ(nullptr, inst->effects);
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        clickLayout(dlg, mainLayout, 140, 187);  // effects
        HWND effects = waitForPanel(IDC_FREQ_MIN, {dlg});
        settle(effects);
        EXPECT_EQ("0.00", text(effects, IDC_WIND_X));
        EXPECT_EQ("0.00", text(effects, IDC_SWIRL_PHASE));
        EXPECT_EQ("1", text(effects, IDC_FREQ_MIN));
        EXPECT_EQ("2", text(effects, IDC_FREQ_MAX));
        saveScreenshot(effects, "effects");
        pressEscape(effects);  // no cancel
        // Gives Escape time to be handled, so that the visibility check means something.
        EXPECT_TRUE(drain(effects));
        EXPECT_TRUE(IsWindowVisible(effects));
        pressContinue(effects);
        EXPECT_TRUE(waitUntilClosed(effects));
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
    r.join();
    ASSERT_NE(nullptr, inst->effects);
    // The saved text is checked as well as the pointer: untouched settings must still be written
    // as switched on, with six decimals for wind and whole numbers for the frequencies.
    const auto lines = savedLines(*inst);
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Effects 1"));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Wind 0.000000 0.000000 0.000000"));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Freq 1 2"));
}

namespace {

struct GroupCaption {
    std::string text;
    int lineRows = 0;  // rows of the frame line found beside the caption
    int struck = 0;  // pixels of the frame line within the caption
};

// The list arrives as an LPARAM holding a pointer to the caller's vector. Group boxes share the
// class "Button" with push buttons and check boxes, so the type bits are masked out and compared
// as a whole; testing for the BS_GROUPBOX bits alone would match other types as well. Returning
// TRUE keeps the enumeration going.
BOOL CALLBACK collectGroupBox(HWND child, LPARAM list) {
    char cls[16] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Button") == 0 && (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
        reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
    return TRUE;
}

// The frame line of each group box, where it runs through the band of its caption.
std::vector<GroupCaption> groupCaptions(HWND dlg) {
    std::vector<HWND> boxes;
    EnumChildWindows(dlg, collectGroupBox, reinterpret_cast<LPARAM>(&boxes));
    HDC dc = GetDC(dlg);
    // The captions are measured with the dialog's own font, since the device context's default
    // font would give other widths. The old font goes back in before the context is released.
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // Packs a system colour as 0xRRGGBB to match what pixel returns, since a COLORREF has red in
    // its lowest byte. GetNearestColor first turns it into the colour the display can really show.
    auto word = [dc](int index) {
        const COLORREF c = GetNearestColor(dc, GetSysColor(index));
        return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    };
    const uint32_t shadow = word(COLOR_BTNSHADOW), light = word(COLOR_BTNHIGHLIGHT);
    std::vector<GroupCaption> out;
    for (HWND box : boxes) {
        GroupCaption c;
        char text[64] = {};
        GetWindowTextA(box, text, sizeof text);
        c.text = text;
        SIZE extent{};
        GetTextExtentPoint32A(dc, text, int(c.text.size()), &extent);
        RECT r = windowRect(box);
        // Mapping two points converts both corners of the rectangle from screen to client
        // coordinates of the dialog.
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&r), 2);
        // The frame is an etched pair of a dark and a light line, so either colour counts as
        // frame.
        const auto line = [&](POINT p) {
            const uint32_t v = pixel(dlg, p);
            return v == shadow || v == light;
        };
        // Looks only at the rows the caption's text can occupy. In a row where the frame shows to
        // the right of the caption, it counts the frame-coloured pixels under the text. For a
        // caption 30 pixels wide the probe is at left + 45 and the scan runs from left + 8 to left
        // + 35.
        for (int y = r.top; y < r.top + metrics.tmHeight; ++y) {
            if (!line({r.left + 7 + extent.cx + 8, y})) continue;  // the frame's top edge right of the caption
            ++c.lineRows;
            for (int x = r.left + 8; x < r.left + 6 + extent.cx; ++x) c.struck += line({x, y});
        }
        out.push_back(c);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(dlg, dc);
    return out;
}

}  // namespace

// The frame lines of the group boxes ran straight through their captions.
TEST_F(EffectsPanel, GroupCaptionsAreNotStruckThroughByTheirFrames) {
    // SCENE is opened directly here, so the instance is given points with no rebuild pending, the
    // state in which the scene button would open it.
    inst->pointCount = 10;
    inst->recompute = 0;
    struct Case {
        const char *dialog;
        std::vector<std::string> captions;
    };
    const Case cases[] = {{"EFFECTS", {"wind", "gust", "turb", "swirl"}}, {"SCENE", {"rotation evaluation"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        std::vector<GroupCaption> seen;
        Robot r([&] {
            // Both dialogs are opened by name and not through XDLG, and both have an IDOK button,
            // so one wait serves either.
            HWND dlg = waitForPanel(IDOK);
            settle(dlg);
            seen = groupCaptions(dlg);
            saveScreenshot(dlg, std::string("captions_") + c.dialog);
            pressContinue(dlg);
        });
        EXPECT_TRUE(runDialog(c.dialog, nullptr));
        r.join();
        std::vector<std::string> texts;
        for (const GroupCaption &g : seen) {
            texts.push_back(g.text);
            // Without a frame line beside the caption no row would be scanned, and struck would be
            // 0 whatever the picture looked like.
            EXPECT_GT(g.lineRows, 0) << g.text << ": no frame line found";
            EXPECT_EQ(0, g.struck) << g.text << ": the frame line runs through the caption";
        }
        // The checks above run only for boxes that were found. Comparing the whole list catches a
        // box that is missing, extra or out of order.
        EXPECT_EQ(c.captions, texts);
    }
}

// Fields within each group get different values, some of them negative, so a swapped pair or a
// lost sign shows up.
TEST_F(EffectsPanel, StoresEveryFieldInItsOwnPlace) {
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_VELOCITY);
        clickLayout(dlg, mainLayout, 140, 187);
        HWND e = waitForPanel(IDC_FREQ_MIN, {dlg});
        const std::pair<int, const char *> typed[] = {
            {IDC_WIND_X, "1"},   {IDC_WIND_Y, "-2"},       {IDC_WIND_Z, "3"},          {IDC_GUST_X, "4"},
            {IDC_GUST_Y, "5"},   {IDC_GUST_Z, "-6"},       {IDC_TURB_X, "7"},          {IDC_TURB_Y, "8"},
            {IDC_TURB_Z, "9"},   {IDC_SWIRL_SPEED, "1.5"}, {IDC_SWIRL_RADIUS, "-2.5"}, {IDC_SWIRL_PHASE, "90"},
            {IDC_FREQ_MIN, "3"}, {IDC_FREQ_MAX, "8.9"},
        };
        for (const auto &[id, t] : typed) type(e, id, t);
        pressContinue(e);
        EXPECT_TRUE(waitUntilClosed(e));
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
    r.join();
    ASSERT_NE(nullptr, inst->effects);
    const zelvar::EffectsSettings &e = *inst->effects;
    // Exact comparison is fine here, because whole numbers and halves have exact binary forms.
    EXPECT_EQ(1, e.wind.x);
    EXPECT_EQ(-2, e.wind.y);
    EXPECT_EQ(3, e.wind.z);
    EXPECT_EQ(4, e.gust.x);
    EXPECT_EQ(5, e.gust.y);
    EXPECT_EQ(-6, e.gust.z);
    EXPECT_EQ(7, e.turb.x);
    EXPECT_EQ(8, e.turb.y);
    EXPECT_EQ(9, e.turb.z);
    EXPECT_EQ(1.5, e.swirlSpeed);
    EXPECT_EQ(-2.5, e.swirlRadius);
    EXPECT_EQ(90, e.swirlPhase);
    EXPECT_EQ(3, e.freqMin);
    // The frequency limits are whole numbers, so the typed 8.9 is cut to 8, not rounded to 9.
    EXPECT_EQ(8, e.freqMax);
}
