// The age shader's panel. Everything but "Continue" and the decay edit is drawn and hit-tested
// here; picks read the window's own pixels, so whatever is drawn can be picked.
#include "emitter/panels/color_panel.h"

#include "emitter/module.h"
#include "emitter/panels/panel_ids.h"

#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace zelvar::panels {

namespace {

// Draws the age shader's panel and handles its mouse input. One index, `selection_`, names the
// swatch being edited; a click on a swatch moves it, and a click or drag over the hue field or
// grey ramp writes the pixel under the pointer into that swatch's value. Picks and the check box
// change the shader at once, while the decay rate waits for Continue. Large areas are painted off
// screen and copied when the Offscreen object is destroyed, so its scope decides when they appear.
// The focus rectangle is inverted, so each drawing of it must be matched by an erasure or a
// repaint.
constexpr SIZE layout{350, 202};

// The position in this table is the swatch index used everywhere below: 0 to 3 are the rest,
// start, end and final colours, 4 to 7 the transparencies in the same order. Reordering it means
// changing colourOf(), transparencyOf() and the ramp tests in pick().
constexpr std::array<LayoutRect, 8> swatches{{
    {20, 35, 35, 45},
    {40, 35, 55, 45},
    {300, 35, 315, 45},
    {320, 35, 335, 45},  // colours
    {20, 50, 35, 65},
    {40, 50, 55, 65},
    {300, 50, 315, 65},
    {320, 50, 335, 65},  // transparencies
}};
constexpr LayoutRect colourRamp{60, 50, 290, 65};
constexpr LayoutRect transparencyRamp{60, 35, 290, 45};
constexpr LayoutRect hueField{24, 110, 307, 136};
constexpr LayoutRect greyRamp{307, 110, 327, 136};
constexpr LayoutRect checkImage{16, 150, 36, 167};
constexpr LayoutRect checkArea{16, 150, 186, 168};  // the image and its label
constexpr InsetFrame decayFrame{{105, 89, 131, 103}, {106, 90, 131, 103}};

struct Connector {
    POINT a, b, c;
};
// Each runs down from under a swatch column and then sideways to its label: the first leaves the
// rest swatches at x 27, turns at y 95 and ends at x 35, just before the text at x 37.
constexpr std::array<Connector, 4> connectors{{
    {{27, 65}, {27, 95}, {35, 95}},
    {{47, 65}, {47, 80}, {55, 80}},
    {{307, 65}, {307, 80}, {300, 80}},
    {{327, 65}, {327, 95}, {320, 95}},
}};

struct Label {
    int x, y;
    const char *text;
};
constexpr std::array<Label, 4> labels{
    {{37, 86, "rest color"}, {57, 71, "start color"}, {235, 71, "end color"}, {250, 86, "final color"}}};

// Gives the shader's own three bytes, red first, so writing through the pointer changes the
// shader. Valid for indexes 0 to 3.
uint8_t *colourOf(AgeShaderInstance &s, int index) {
    switch (index) {
        case 0: return s.restColor;
        case 1: return s.startColor;
        case 2: return s.endColor;
        default: return s.finalColor;
    }
}

// Expects 4 to 7; a colour index would end up at the final transparency.
uint8_t &transparencyOf(AgeShaderInstance &s, int index) {
    switch (index) {
        case 4: return s.restTransparency;
        case 5: return s.startTransparency;
        case 6: return s.endTransparency;
        default: return s.finalTransparency;
    }
}

void setPixel(HDC dc, int x, int y, COLORREF c) {
    if (setPixelFn)
        setPixelFn(dc, x, y, c);
    else
        SetPixelV(dc, x, y, c);
}

// LineTo leaves out the end point, so a line drawn down to y 64 has its last pixel at y 63.
void line(HDC dc, POINT from, POINT to) {
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
}

// A ramp box filled white with a black outline; inside it column j of the box's w columns gets
// colourAt(j / w).
template <class ColourAt>
void paintRamp(HDC dc, const RECT &r, ColourAt colourAt) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    const int w = r.right - r.left;
    // The first and last columns belong to the outline. In a box 230 wide, column 115 gets the
    // colour for 0.5.
    for (int j = 1; j < w - 1; ++j) {
        HPEN pen = CreatePen(PS_SOLID, 1, colourAt(double(j) / w));
        HGDIOBJ old = SelectObject(dc, pen);
        line(dc, {r.left + j, r.top + 1}, {r.left + j, r.bottom - 1});
        // A pen must be out of the device context before it can be deleted; without this each
        // column would leak one.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

// An off-screen bitmap of a window area, copied to the window in one piece.
class Offscreen {
public:
    Offscreen(HDC window, RECT area)
        : window_(window),
          area_(area),
          dc_(CreateCompatibleDC(window)),
          bitmap_(CreateCompatibleBitmap(window, area.right - area.left, area.bottom - area.top)),
          old_(SelectObject(dc_, bitmap_)) {
        // Shifts the origin so that callers draw in window coordinates: with an area starting at x
        // 60, a pixel drawn at 60 lands in the bitmap's column 0.
        SetViewportOrgEx(dc_, -area.left, -area.top, nullptr);
    }
    // The copy to the window happens here, so the window's device context has to be released after
    // this object is gone, not before.
    ~Offscreen() {
        // The shift has to be undone first, or source point 0, 0 would no longer be the bitmap's
        // corner.
        SetViewportOrgEx(dc_, 0, 0, nullptr);
        BitBlt(window_, area_.left, area_.top, area_.right - area_.left, area_.bottom - area_.top, dc_, 0, 0, SRCCOPY);
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would blit and delete the same handles a second time.
    Offscreen(const Offscreen &) = delete;
    Offscreen &operator=(const Offscreen &) = delete;
    HDC dc() const { return dc_; }

private:
    // Members are built in this order, and `old_` comes from selecting `bitmap_` into `dc_`, so it
    // has to stay last.
    HDC window_;
    RECT area_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

}  // namespace

// Takes the hue in degrees and `s` and `v` from 0 to 1. The hue circle is split into six parts of
// 60 degrees; `i` is the part and `f` the position in it. Hue 90 with s = v = 1 gives h = 1.5, i =
// 1, f = 0.5 and q = 0.5, so the result is (0.5, 1, 0).
UnitRgb hsvToRgb(int hue, double s, double v) {
    if (s == 0) return {v, v, v};
    // 360 is the same hue as 0. Unwrapped it would reach the default case with f = 0 and come out
    // magenta instead of red.
    const double h = (hue >= 360 ? 0 : hue) / 60.0;
    const int i = int(h);
    const double f = h - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

// Columns run through the hues. Going down, saturation climbs from 0 to 1 over the top third, and
// brightness stays at 1 to the middle and then falls towards 0. With h = 26, row 0 is white, and
// row 13 has s clamped from 1.5 to 1 and v = 1, the pure hue.
COLORREF hueFieldColour(int j, int i, int w, int h) {
    const int hue = int(double(j) / w * 360);
    const double s = std::clamp(3.0 * i / h, 0.0, 1.0);
    const double v = std::clamp(2.0 - 2.0 * i / h, 0.0, 1.0);
    const UnitRgb c = hsvToRgb(hue, s, v);
    return RGB(int(c.r * 255), int(c.g * 255), int(c.b * 255));
}

// The picture is painted here rather than by the kit: the decay frame and the title come after
// the off-screen copy.
ColorPanel::ColorPanel(AgeShaderInstance &shader)
    : SkinnedPanel({.templateName = "COLORDLG",
                    .backgroundName = "IDB_BITMAP3",
                    .layout = layout,
                    .firstEdit = IDC_DECAY,
                    .title = "Age shader panel",
                    .titleAt = {200, 1}}),
      shader_(shader) {}

void ColorPanel::onInit() {
    dropper_ = LoadCursorA(resourceModule(), "DROPPER");
    setText(IDC_DECAY, "%d", shader_.decayRate);
}

bool ColorPanel::onOtherMessage(UINT msg, WPARAM, LPARAM lParam, INT_PTR &result) {
    switch (msg) {
        case WM_PAINT:
            paintAll();
            result = TRUE;
            return true;
        case WM_SETCURSOR: {
            // The message carries no position, so the pointer is fetched in screen coordinates and
            // converted for the band test.
            POINT p{};
            GetCursorPos(&p);
            ScreenToClient(hwnd(), &p);
            if (LOWORD(lParam) == HTCLIENT && dropper_ && inPickBand(p)) {
                SetCursor(dropper_);
                // A dialog procedure's own return value isn't passed on for this message; without
                // the stored TRUE the default handling would go on and could replace the cursor.
                SetWindowLongPtrA(hwnd(), DWLP_MSGRESULT, TRUE);
                result = TRUE;
                return true;
            }
            return false;
        }
        default: return false;
    }
}

void ColorPanel::paintSwatch(HDC dc, int index) const {
    const RECT r = toWindow(swatches[index]);
    COLORREF fill;
    if (index < 4) {
        const uint8_t *c = colourOf(shader_, index);
        fill = RGB(c[0], c[1], c[2]);
    } else {
        // A transparency is shown as a grey of the same value, which lets it be judged against the
        // grey ramp.
        const uint8_t t = transparencyOf(shader_, index);
        fill = RGB(t, t, t);
    }
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // Both old objects go back before the delete, because GDI won't delete a brush that is still
    // selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

// Works in either direction: from 50 to 250 the quarter point is 100, and from 250 to 50 it is
// 200.
void ColorPanel::paintTransparencyRamp(HDC dc) const {
    const double a = shader_.startTransparency, b = shader_.endTransparency;
    paintRamp(dc, toWindow(transparencyRamp), [&](double k) {
        const int g = int(a + k * (b - a));
        return RGB(g, g, g);
    });
}

void ColorPanel::paintColourRamp(HDC dc) const {
    const uint8_t *a = shader_.startColor, *b = shader_.endColor;
    paintRamp(dc, toWindow(colourRamp), [&](double k) {
        // The bytes are promoted to int before the subtraction, so a falling channel gives a
        // negative step: 200 to 100 is 150 halfway.
        return RGB(int(a[0] + k * (b[0] - a[0])), int(a[1] + k * (b[1] - a[1])), int(a[2] + k * (b[2] - a[2])));
    });
}

void ColorPanel::paintPicture(HDC dc) const {
    RECT client{};
    GetClientRect(hwnd(), &client);
    // The background covers the whole client area and so has to be drawn before everything else.
    drawBitmap(dc, backgroundBitmap(), client);

    const RECT field = toWindow(hueField);
    const int w = field.right - field.left, h = field.bottom - field.top;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) setPixel(dc, field.left + j, field.top + i, hueFieldColour(j, i, w, h));

    const RECT grey = toWindow(greyRamp);
    const int gh = grey.bottom - grey.top;
    for (int i = 0; i < gh; ++i) {
        // White at the top, darker downwards: with 26 rows, row 13 gives 255 - 127 = 128.
        const int g = 255 - int(double(i) / gh * 255);
        for (int x = grey.left; x < grey.right; ++x) setPixel(dc, x, grey.top + i, RGB(g, g, g));
    }

    for (int k = 0; k < 8; ++k) paintSwatch(dc, k);
    paintTransparencyRamp(dc);
    paintColourRamp(dc);

    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    for (const Connector &c : connectors) {
        line(dc, toWindow(c.a.x, c.a.y), toWindow(c.b.x, c.b.y));
        line(dc, toWindow(c.b.x, c.b.y), toWindow(c.c.x, c.c.y));
    }
    SelectObject(dc, oldPen);
    HGDIOBJ oldFont = SelectObject(dc, font());
    for (const Label &l : labels) drawText(dc, l.x, l.y, l.text, RGB(0, 0, 0));
    SelectObject(dc, oldFont);
}

void ColorPanel::paintCheck(HDC dc) const { drawCheck(dc, checkImage, shader_.useBounceLifespan == 1); }

// DrawFocusRect inverts pixels, so a second call on the same swatch removes the rectangle. Callers
// have to know whether it is showing.
void ColorPanel::toggleFocus(HDC dc, int index) const {
    const RECT r = toWindow(swatches[index]);
    DrawFocusRect(dc, &r);
}

void ColorPanel::paintAll() {
    // Always the whole window: the selection starts over at the rest colour, and the inverted
    // focus rectangle must go from wherever it was, also outside the uncovered part.
    InvalidateRect(hwnd(), nullptr, FALSE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd(), &ps);
    RECT client{};
    GetClientRect(hwnd(), &client);
    {
        // The block ends before the texts, check box and frame are drawn; a later copy would wipe
        // them out.
        Offscreen off(dc, client);
        paintPicture(off.dc());
    }
    HGDIOBJ oldFont = SelectObject(dc, font());
    paintCheck(dc);
    drawTitle(dc);
    const RECT check = toWindow(checkImage);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, check.left + 22, check.top, "use bounce lifespan", 19);
    drawText(dc, 230, 148, "decay rate", RGB(0, 0, 0));
    drawFrames(dc, std::span<const InsetFrame>(&decayFrame, 1));
    SelectObject(dc, oldFont);
    // A repaint starts the selection over at the rest colour.
    selection_ = 0;
    toggleFocus(dc, selection_);
    EndPaint(hwnd(), &ps);
}

// The hue field and the grey ramp meet at x 307, so one rectangle covers both. Points exactly on
// its edges don't count.
bool ColorPanel::inPickBand(POINT p) const {
    const RECT band = toWindow({hueField.left, hueField.top, greyRamp.right, hueField.bottom});
    return band.left < p.x && p.x < band.right && band.top < p.y && p.y < band.bottom;
}

// Reads the colour back from the screen, so the value stored is what the display shows. It changes
// the shader and repaints what depends on it, without touching the focus rectangle.
void ColorPanel::pick(POINT p) {
    HDC dc = GetDC(hwnd());
    const COLORREF c = GetPixel(dc, p.x, p.y);
    if (selection_ < 4) {
        uint8_t *target = colourOf(shader_, selection_);
        target[0] = GetRValue(c);
        target[1] = GetGValue(c);
        target[2] = GetBValue(c);
    } else {
        // A transparency takes the mean of the three channels: (200, 100, 30) gives 110.
        transparencyOf(shader_, selection_) = uint8_t((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3);
    }
    paintSwatch(dc, selection_);
    // Only the start and end values feed the ramps; rest and final ones change nothing but their
    // own swatch.
    if (selection_ == 1 || selection_ == 2) {
        RECT r = toWindow(colourRamp);
        Offscreen off(dc, r);
        paintColourRamp(off.dc());
    } else if (selection_ == 5 || selection_ == 6) {
        RECT r = toWindow(transparencyRamp);
        Offscreen off(dc, r);
        paintTransparencyRamp(off.dc());
    }
    ReleaseDC(hwnd(), dc);
}

void ColorPanel::onLeftDown(POINT p, WPARAM) {
    auto select = [&](int index) {
        HDC dc = GetDC(hwnd());
        // Removes the rectangle from the old swatch, which must happen while `selection_` still
        // names it.
        toggleFocus(dc, selection_);
        selection_ = index;
        toggleFocus(dc, selection_);
        ReleaseDC(hwnd(), dc);
    };
    // The swatches in a row share top and bottom, so the first of each row stands for the row's
    // height.
    const RECT colourRow = toWindow(swatches[0]), transparencyRow = toWindow(swatches[4]);
    if (colourRow.top < p.y && p.y < colourRow.bottom) {
        for (int k = 0; k < 4; ++k) {
            const RECT r = toWindow(swatches[k]);
            if (r.left < p.x && p.x < r.right) select(k);
        }
    }
    if (transparencyRow.top < p.y && p.y < transparencyRow.bottom) {
        for (int k = 4; k < 8; ++k) {
            const RECT r = toWindow(swatches[k]);
            if (r.left < p.x && p.x < r.right) select(k);
        }
    }
    if (hit(p, checkArea)) {
        shader_.useBounceLifespan = shader_.useBounceLifespan ? 0 : 1;
        HDC dc = GetDC(hwnd());
        paintCheck(dc);
        ReleaseDC(hwnd(), dc);
    }
    if (inPickBand(p)) {
        pick(p);
        dragging_ = true;  // the cursor is confined to the panel, so the drag never leaves it
    }
}

void ColorPanel::onMouseMove(POINT p, WPARAM) {
    if (!dragging_) return;
    const RECT band = toWindow({hueField.left, hueField.top, greyRamp.right, hueField.bottom});
    // Outside the band the last picked colour stays and the drag goes on, so moving back in
    // resumes picking.
    if (band.top <= p.y && p.y < band.bottom && band.left <= p.x && p.x <= band.right) pick(p);
}

void ColorPanel::onLeftUp(POINT) {
    // Without a drag no pick has covered the rectangle, and toggling it here would erase it.
    if (!dragging_) return;
    dragging_ = false;
    HDC dc = GetDC(hwnd());
    toggleFocus(dc, selection_);  // the pick's redraw covered it
    ReleaseDC(hwnd(), dc);
}

// Only the decay rate is left to store, as the other controls have already written to the shader.
void ColorPanel::onContinue() {
    shader_.decayRate = int32_t(readLong(IDC_DECAY));
    close(IDOK);
}

}  // namespace zelvar::panels
