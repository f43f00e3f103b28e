/*
 * Paints the panels' buttons, grooves, frames and backgrounds, and picks the colours of standard
 * controls. Buttons and separators create a shared palette when they first paint, and destroying
 * one of them releases it. Frame and background painting borrows that palette or makes a
 * short-lived one. Control colouring stays apart from it: its brushes live in a ControlBrushes
 * object that the caller supplies.
 */
#include "playback/panels/kit.h"

#include <algorithm>
#include <string>

namespace quandra {

// The first kit control destroyed releases the set for everyone; the next paint makes it again.
static void releaseSharedSet() {
    PanelPalette &palette = panelPalette();
    // The flag keeps controls destroyed later from releasing the set again.
    if (!palette.released) palette.release();
}

PanelButton::~PanelButton() { releaseSharedSet(); }
PanelSeparator::~PanelSeparator() { releaseSharedSet(); }

// Paints from back to front: background, face, light and dark bevels, outline, then label. Each
// layer relies on the ones below being finished.
void PanelButton::DrawItem(LPDRAWITEMSTRUCT item) {
    CDC dc(item->hDC);
    PanelPalette &palette = panelPalette();
    if (!palette.created) palette.create(dc);
    RECT client;
    GetClientRect(&client);
    const LONG l = client.left, t = client.top, r = client.right, b = client.bottom;
    // Computed at the first paint and kept, so inner_ and both bands hold the size seen then.
    if (!geometryComputed_) {
        // An 80 x 24 client gives inner_ = {3, 3, 77, 21}, leaving a three-pixel bevel on each
        // side.
        inner_ = {l + 3, t + 3, r - 3, b - 3};
        // The light band is an L along the left and top edges, the dark one along the right and
        // bottom, both with slanted corners.
        const POINT light[9] = {{l + 3, b}, {l + 3, t + 3}, {r - 3, t + 3}, {r - 3, t}, {l + 3, t},
                                {l, t + 3}, {l, b - 3},     {l + 3, b},     {l + 3, b}};
        const POINT dark[9] = {{r - 3, t}, {r - 3, b - 3}, {l + 3, b - 3}, {l + 3, b}, {r - 3, b},
                               {r, b - 3}, {r, t + 3},     {r - 3, t},     {r - 3, t}};
        std::copy(light, light + 9, lightBand_);
        std::copy(dark, dark + 9, darkBand_);
        geometryComputed_ = true;
    }
    // The slanted corners lie outside the face and bevels, so the whole client is filled first.
    dc.FillRect(client, palette.brush(PanelColour::background));
    // Pressing changes only the colours; the shapes and the label position stay the same.
    bool pushed = (GetState() & BST_PUSHED) != 0;
    PanelColour face = pushed ? PanelColour::buttonFacePushed : PanelColour::buttonFace;
    PanelColour light = pushed ? PanelColour::bevelLightPushed : PanelColour::bevelLight;
    PanelColour dark = pushed ? PanelColour::bevelDarkPushed : PanelColour::bevelDark;
    dc.FillRect(inner_, palette.brush(face));
    {
        SelectGuard brush(dc, palette.brush(light));
        // Polygon draws its border with the pen, so pen and brush share a colour to make the band
        // solid.
        SelectGuard pen(dc, palette.pen(light));
        dc.Polygon(lightBand_, 9);
    }
    {
        SelectGuard brush(dc, palette.brush(dark));
        SelectGuard pen(dc, palette.pen(dark));
        dc.Polygon(darkBand_, 9);
    }
    {
        SelectGuard pen(dc, palette.pen(PanelColour::buttonOutline));
        // The right and bottom edges of a client rectangle are exclusive, hence r - 1 and b - 1
        // for the last visible pixels. The ninth point repeats the first to close the outline.
        const POINT outline[9] = {{l + 3, t},     {r - 3, t}, {r - 1, t + 3}, {r - 1, b - 3}, {r - 3, b - 1},
                                  {l + 3, b - 1}, {l, b - 3}, {l, t + 3},     {l + 3, t}};
        dc.MoveTo(outline[0].x, outline[0].y);
        for (int i = 1; i < 9; ++i) dc.LineTo(outline[i].x, outline[i].y);
    }
    drawLabel(item, dc);
}

// Needs inner_, so DrawItem calls it only after the geometry is computed.
void PanelButton::drawLabel(LPDRAWITEMSTRUCT item, CDC &dc) {
    std::string text = GetWindowText();
    dc.SetBkMode(TRANSPARENT);
    bool disabled = (item->itemState & ODS_DISABLED) != 0;
    dc.SetTextColor(tableColour(disabled ? PanelColour::buttonTextDisabled : PanelColour::buttonText, false));
    // Text too long for the face is cut off here instead of running over the bevel.
    dc.IntersectClipRect({inner_.left + 3, inner_.top + 3, inner_.right - 3, inner_.bottom - 1});
    SIZE extent = dc.GetTextExtent(text);
    int width = inner_.right - inner_.left, height = inner_.bottom - inner_.top;
    // With inner_ = {3, 3, 77, 21} and text of 40 x 13, x is 3 + 37 - 20 = 20 and y is 3 + 9 - 6 =
    // 6. Wider text starts left of the face and is clipped on both sides.
    int x = inner_.left + width / 2 - extent.cx / 2;
    int y = inner_.top + height / 2 - extent.cy / 2;
    dc.TextOut(x, y, text);
    // Removes the clip so that it does not stay behind in the caller's device context.
    dc.SelectClipRgn(nullptr);
}

void PanelSeparator::OnPaint() {
    CPaintDC dc(m_hWnd);
    PanelPalette &palette = panelPalette();
    if (!palette.created) palette.create(dc);
    RECT client;
    GetClientRect(&client);
    drawGroove(dc, palette, client.left, client.right, client.top);
}

// Draws five one-pixel rows downwards from top. The outer rows are inset one pixel more, which
// rounds the ends; since LineTo omits its end point, left 0 and right 100 give pixels 2 to 97 in
// the first row and 1 to 98 in the second.
void drawGroove(CDC &dc, const PanelPalette &palette, int left, int right, int top) {
    struct Row {
        int inset;
        PanelColour pen;
    };
    const Row rows[5] = {{2, PanelColour::grooveTop},
                         {1, PanelColour::grooveTop},
                         {1, PanelColour::grooveMiddle},
                         {1, PanelColour::grooveBottom},
                         {2, PanelColour::grooveBottom}};
    // The original pen is remembered and put back at the end, because a palette pen must not be
    // deleted while it is selected.
    HGDIOBJ previous = ::SelectObject(dc, palette.pen(rows[0].pen));
    for (int i = 0; i < 5; ++i) {
        ::SelectObject(dc, palette.pen(rows[i].pen));
        dc.MoveTo(left + rows[i].inset, top + i);
        dc.LineTo(right - rows[i].inset, top + i);
    }
    ::SelectObject(dc, previous);
}

// Frame and background use the shared set when it exists and never make it; before any kit
// control has painted (or after a release), a set of the moment is made for this painting.
template <typename Paint>
static void withSet(CDC &dc, Paint paint) {
    PanelPalette &shared = panelPalette();
    if (shared.created) {
        paint(shared);
        return;
    }
    // This palette lasts only until paint returns, so paint must deselect its objects and keep no
    // handle from it.
    PanelPalette momentary;
    momentary.create(dc);
    paint(momentary);
}

void paintPanelFrame(CWnd &wnd, bool withCaption) {
    CWindowDC dc(wnd.m_hWnd);
    if (!dc.GetSafeHdc()) return;
    RECT rect;
    wnd.GetWindowRect(&rect);
    // A window DC starts at the window's own corner, so only the size matters. The 1 taken off
    // makes w and h the last pixel: 199 and 99 for a 200 x 100 window.
    const int w = rect.right - rect.left - 1, h = rect.bottom - rect.top - 1;
    withSet(dc, [&](const PanelPalette &palette) {
        HGDIOBJ previous = ::SelectObject(dc, palette.pen(PanelColour::frameLight));
        auto line = [&](std::initializer_list<POINT> points) {
            auto p = points.begin();
            dc.MoveTo(p->x, p->y);
            for (++p; p != points.end(); ++p) dc.LineTo(p->x, p->y);
        };
        // LineTo leaves out the end point, so the light lines stop short of the top right corner
        // and the dark ones short of the bottom left; each corner pixel is drawn once.
        line({{0, h}, {0, 0}, {w, 0}});
        line({{1, h - 1}, {1, 1}, {w - 1, 1}});
        ::SelectObject(dc, palette.pen(PanelColour::frameDark));
        line({{w, 0}, {w, h}, {0, h}});
        line({{w - 1, 1}, {w - 1, h - 1}, {1, h - 1}});
        ::SelectObject(dc, palette.pen(PanelColour::background));
        // These three rings fill the space between the two bevel rings and the caption, which
        // begins at pixel 5.
        for (int i = 2; i <= 4; ++i) line({{i, i}, {w - i, i}, {w - i, h - i}, {i, h - i}, {i, i}});
        if (withCaption) {
            // The right edge is exclusive: with w = 199 the caption ends at pixel 194, just inside
            // the innermost ring at 195.
            RECT caption{5, 5, w - 4, 5 + ::GetSystemMetrics(SM_CYCAPTION)};
            dc.FillRect(caption, palette.brush(PanelColour::background));
            std::string text = wnd.GetWindowText();
            SIZE extent = dc.GetTextExtent(text);
            dc.SetBkMode(TRANSPARENT);
            // The enabled state, not the active one, picks the colour.
            dc.SetTextColor(::GetSysColor(wnd.IsWindowEnabled() ? COLOR_INACTIVECAPTIONTEXT : COLOR_CAPTIONTEXT));
            int x = caption.left + (caption.right - caption.left) / 2 - extent.cx / 2;
            // The five rows taken off belong to the groove below, so the text is centred in what
            // remains above it.
            int y = caption.top + (caption.bottom - caption.top - 5) / 2 - extent.cy / 2;
            dc.TextOut(x, y, text);
            drawGroove(dc, palette, caption.left, caption.right, caption.bottom - 5);
        }
        ::SelectObject(dc, previous);
    });
}

// Fills just the area being repainted and returns TRUE to report the erasing as done.
BOOL eraseWithBackground(CDC &dc) {
    RECT clip;
    dc.GetClipBox(&clip);
    withSet(dc, [&](const PanelPalette &palette) { dc.FillRect(clip, palette.brush(PanelColour::background)); });
    return TRUE;
}

// Each brush is made on first use and stays owned by this object, which must outlive the controls'
// painting because Windows uses the handle after it is returned. Roles other than the two edit
// backgrounds share one slot, which keeps the colour first asked for.
HBRUSH ControlBrushes::of(PanelColour role) {
    CBrush &brush = role == PanelColour::editBackground ? edit_
        : role == PanelColour::readOnlyBackground       ? readOnly_
                                                        : background_;
    if (!brush) brush = CBrush(tableColour(role, false));
    return brush;
}

static std::string classOf(HWND control) {
    char name[32] = {};
    ::GetClassNameA(control, name, sizeof name);
    return name;
}

// Chooses by window class because Windows asks for a disabled or read-only edit's colours through
// the message meant for static controls. Null means that no brush was chosen for this control.
HBRUSH panelControlColour(CDC &dc, HWND control, ControlBrushes &brushes) {
    std::string cls = classOf(control);
    LONG style = ::GetWindowLongA(control, GWL_STYLE);
    bool disabled = !::IsWindowEnabled(control);
    if (lstrcmpiA(cls.c_str(), "Edit") == 0) {
        bool readOnly = (style & ES_READONLY) != 0;
        PanelColour text = readOnly ? (disabled ? PanelColour::readOnlyTextDisabled : PanelColour::readOnlyText)
                                    : (disabled ? PanelColour::editTextDisabled : PanelColour::editText);
        PanelColour back = readOnly ? PanelColour::readOnlyBackground : PanelColour::editBackground;
        dc.SetTextColor(tableColour(text, false));
        // The text background must match the brush, or the letters would sit in boxes of another
        // colour.
        dc.SetBkColor(tableColour(back, false));
        return brushes.of(back);
    }
    if (lstrcmpiA(cls.c_str(), "Button") == 0) {
        // Button types are numbers, not separate bits, so the type is masked out and compared
        // whole.
        LONG type = style & BS_TYPEMASK;
        bool checkOrDrawn = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_OWNERDRAW;
        if (!checkOrDrawn) return nullptr;
        // An enabled button keeps the text colour already set in the device context.
        if (disabled) dc.SetTextColor(tableColour(PanelColour::readOnlyTextDisabled, false));
        dc.SetBkColor(tableColour(PanelColour::background, false));
        return brushes.of(PanelColour::background);
    }
    if (lstrcmpiA(cls.c_str(), "Static") == 0) {
        dc.SetBkColor(tableColour(PanelColour::background, false));
        return brushes.of(PanelColour::background);
    }
    return nullptr;
}

// Colours static controls only; edits and buttons get null here, unlike in panelControlColour.
HBRUSH progressControlColour(CDC &dc, HWND control, ControlBrushes &brushes) {
    if (lstrcmpiA(classOf(control).c_str(), "Static") != 0) return nullptr;
    dc.SetBkColor(tableColour(PanelColour::background, false));
    return brushes.of(PanelColour::background);
}

}  // namespace quandra
