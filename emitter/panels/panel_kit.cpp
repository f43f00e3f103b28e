// The panel kit: resources, faces, painting, colour requests and hit tests shared by every
// emitter-module panel.
#include "emitter/panels/panel_kit.h"

#include "emitter/module.h"
#include "emitter/seam.h"

#include <windowsx.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace zelvar::panels {

// Runs skinned modal dialogs and gives derived panels their drawing, hit tests and text access.
// run() hands the object to Windows, StaticDialogProc ties it to the window, and DialogProc turns
// messages into calls of virtual handlers. Painted controls and clicks go through the same scaling
// from layout pixels to the actual window, so what is drawn and what is hit agree. Open panels
// share one set of button faces under a use count, taken in OnInitDialog and given back in
// OnDestroy. A sub-panel runs under the same host window while the panel that opened it is
// disabled.
BOOL(WINAPI *clipCursorFn)(const RECT *) = ClipCursor;

// Joins the two numbers into a decimal and compares that, so 3.51 and 4.0 pass while 3.1 does not.
// strtod stops at the newline.
bool usesSetPixelV(unsigned major, unsigned minor) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d\n", int(major), int(minor));
    return std::strtod(text, nullptr) >= 3.5;
}

// Both calls are stored under one function type, but SetPixelV returns a success flag and SetPixel
// a colour, so a caller cannot interpret the result without knowing which was chosen.
void choosePixelCall(unsigned major, unsigned minor) {
    setPixelFn = usesSetPixelV(major, minor) ? reinterpret_cast<SetPixelFunc>(&SetPixelV)
                                             : reinterpret_cast<SetPixelFunc>(&SetPixel);
}

// Without a stored handle, it asks Windows which module contains this very function. The reference
// count is left unchanged, so the handle must not be freed.
HINSTANCE resourceModule() {
    if (moduleState && moduleState->moduleHandle) return static_cast<HINSTANCE>(moduleState->moduleHandle);
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&resourceModule), &self);
    return self;
}

// A failed load leaves the handle null; size() then gives 0 by 0 and drawBitmap draws nothing.
Bitmap::Bitmap(const char *name)
    : bitmap_(static_cast<HBITMAP>(LoadImageA(resourceModule(), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {}

Bitmap::~Bitmap() { reset(); }

Bitmap::Bitmap(Bitmap &&other) noexcept : bitmap_(std::exchange(other.bitmap_, nullptr)) {}

// The handle held before is deleted first, and the source is left empty, so that one object at a
// time owns a handle. The self check keeps reset() from deleting the handle that is about to be
// kept.
Bitmap &Bitmap::operator=(Bitmap &&other) noexcept {
    if (this != &other) {
        reset();
        bitmap_ = std::exchange(other.bitmap_, nullptr);
    }
    return *this;
}

void Bitmap::reset() {
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
}

SIZE Bitmap::size() const {
    BITMAP bm{};
    if (!bitmap_ || !GetObjectA(bitmap_, sizeof bm, &bm)) return {0, 0};
    return {bm.bmWidth, bm.bmHeight};
}

// Fills the rectangle d with the whole bitmap, copying pixel for pixel if the sizes match and
// stretching otherwise.
void drawBitmap(HDC dc, const Bitmap &bitmap, const RECT &d) {
    if (!bitmap) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap.handle());
    const SIZE s = bitmap.size();
    const int w = d.right - d.left, h = d.bottom - d.top;
    if (w == s.cx && h == s.cy) {
        BitBlt(dc, d.left, d.top, w, h, mem, 0, 0, SRCCOPY);
    } else {
        // COLORONCOLOR drops or repeats whole rows and columns instead of combining their bits.
        // The old mode is put back because the DC belongs to the caller.
        const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, d.left, d.top, w, h, mem, 0, 0, s.cx, s.cy, SRCCOPY);
        SetStretchBltMode(dc, oldMode);
    }
    // The bitmap must be out of the memory DC before that is deleted; a bitmap can be selected
    // into only one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
}

static ButtonFaces faces;
// Number of panels now holding the faces. With a sub-panel open it is 2, so closing the sub-panel
// leaves the faces loaded for the panel beneath.
static int faceUsers = 0;

const ButtonFaces &buttonFaces() { return faces; }

// A 32-bit copy of the bitmap with every pixel halfway to `toward`.
static Bitmap dimmed(const Bitmap &bitmap, COLORREF toward) {
    const SIZE s = bitmap.size();
    if (!bitmap || s.cx <= 0 || s.cy <= 0) return {};
    BITMAPINFO info{};
    // The negative height asks for the top row first. At 32 bits a pixel, rows have no padding, so
    // the loop below can treat the image as one flat array.
    info.bmiHeader = {sizeof info.bmiHeader, s.cx, -s.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    void *bits = nullptr;
    HBITMAP copy = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // GetDIBits returns the number of rows it copied; anything short of the full height counts as
    // a failure, and the copy is deleted.
    const bool read = copy && GetDIBits(screen, bitmap.handle(), 0, UINT(s.cy), bits, &info, DIB_RGB_COLORS) == s.cy;
    ReleaseDC(nullptr, screen);
    if (!read) {
        if (copy) DeleteObject(copy);
        return {};
    }
    auto *px = static_cast<uint32_t *>(bits);  // 0x00RRGGBB
    const uint32_t r = GetRValue(toward), g = GetGValue(toward), b = GetBValue(toward);
    for (std::size_t i = 0; i < std::size_t(s.cx) * std::size_t(s.cy); ++i) {
        const uint32_t p = px[i];
        // Each channel becomes the average of itself and the target, rounded down: 200 towards 101
        // gives 150. The sum is made in 32 bits, so it cannot spill into the next channel.
        px[i] = ((((p >> 16) & 255) + r) / 2) << 16 | ((((p >> 8) & 255) + g) / 2) << 8 | ((p & 255) + b) / 2;
    }
    GdiFlush();
    return Bitmap(copy);
}

// The first panel loads the faces and later ones just add to the count. The greyed face is made
// from wideUp, so it has to come after it.
static void acquireFaces() {
    if (faceUsers++ == 0) {
        faces.wideUp = Bitmap("IDB_WIDEBUTTONUP");
        faces.wideDown = Bitmap("IDB_WIDEBUTTONDN");
        faces.checkUp = Bitmap("IDB_CHECKBUTTONUP");
        faces.checkDown = Bitmap("IDB_CHECKBUTTONDN");
        faces.wideGreyed = dimmed(faces.wideUp, dialogColour);
    }
}

static void releaseFaces() {
    // Assigning an empty set deletes the bitmaps when the last panel lets go. The test for more
    // than 0 keeps the count from going negative.
    if (faceUsers > 0 && --faceUsers == 0) faces = ButtonFaces{};
}

SkinnedPanel::SkinnedPanel(const PanelLook &look) : look_(look) {}

// The dialog brush lives until here, while the background and the faces are already given up in
// OnDestroy.
SkinnedPanel::~SkinnedPanel() {
    if (dialogBrush_) DeleteObject(dialogBrush_);
    releaseBackgroundBrush();
}

// Group boxes share the "Button" window class with push buttons and check boxes, so the type bits
// of the style must be compared as well.
bool SkinnedPanel::isGroupBox(HWND control) {
    char cls[16] = {};
    GetClassNameA(control, cls, sizeof cls);
    return lstrcmpiA(cls, "Button") == 0 && (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// A group box fills the band behind its caption with the brush it is given, after drawing its
// frame line through that band: a hollow brush would leave the line striking the caption out.
// The brush is the background as painted, lined up with the panel's client area.
HBRUSH SkinnedPanel::backgroundUnder(HDC dc, HWND control) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (!backgroundBrush_) {
        HDC windowDc = GetDC(hwnd_);
        HDC mem = CreateCompatibleDC(windowDc);
        // Made compatible with the window's DC, because a new memory DC holds a monochrome bitmap
        // and would give a picture without colours.
        HBITMAP picture = CreateCompatibleBitmap(windowDc, client.right, client.bottom);
        HGDIOBJ old = SelectObject(mem, picture);
        drawBitmap(mem, background_, client);
        // The picture must be deselected before it is used for the brush. The brush keeps its own
        // copy, so the picture can be deleted straight afterwards.
        SelectObject(mem, old);
        backgroundBrush_ = CreatePatternBrush(picture);
        DeleteObject(picture);
        DeleteDC(mem);
        ReleaseDC(hwnd_, windowDc);
    }
    // Shifts the pattern back by the control's position: for a control at (40, 60) the origin is
    // (-40, -60), so its top left pixel shows the background's pixel (40, 60).
    POINT corner{0, 0};
    MapWindowPoints(control, hwnd_, &corner, 1);
    SetBrushOrgEx(dc, -corner.x, -corner.y, nullptr);
    return backgroundBrush_;
}

// May be called repeatedly. The brush fits one client size only, so it is dropped on WM_SIZE and
// built again at the next request.
void SkinnedPanel::releaseBackgroundBrush() {
    if (backgroundBrush_) DeleteObject(backgroundBrush_);
    backgroundBrush_ = nullptr;
}

// Blocks until the dialog ends. DialogBoxParamA gives -1 or 0 if the dialog could not be run, and
// otherwise the value passed to close(). True therefore means that the dialog ran, whether it
// ended with IDOK (1) or IDCANCEL (2).
bool SkinnedPanel::run(HWND host) {
    host_ = host;
    const INT_PTR r =
        DialogBoxParamA(resourceModule(), look_.templateName, host, StaticDialogProc, reinterpret_cast<LPARAM>(this));
    hwnd_ = nullptr;
    return r != -1 && r != 0;
}

// Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG; the stored pointer is
// still null then and they get the default handling. Exceptions stop here because they must not
// pass through the Windows code that called this procedure.
INT_PTR CALLBACK SkinnedPanel::StaticDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        auto *self = reinterpret_cast<SkinnedPanel *>(GetWindowLongPtrA(hwnd, DWLP_USER));
        if (msg == WM_INITDIALOG) {
            self = reinterpret_cast<SkinnedPanel *>(lParam);
            SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
            self->hwnd_ = hwnd;
        }
        return self ? self->DialogProc(msg, wParam, lParam) : FALSE;
    } catch (const std::bad_alloc &) {
        return FALSE;
    } catch (...) {
        return FALSE;
    }
}

// onAnyMessage sees each message first, then onOtherMessage may claim it and supply the result;
// what is left goes through the switch. FALSE leaves a message to the dialog manager.
INT_PTR SkinnedPanel::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    onAnyMessage(msg);
    INT_PTR result = 0;
    if (onOtherMessage(msg, wParam, lParam, result)) return result;
    // Meaningful for the mouse messages only. The macros keep the sign, which matters while the
    // mouse is captured and can be left of or above the window.
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
        case WM_INITDIALOG: OnInitDialog(); return FALSE;  // the focus is set
        case WM_ERASEBKGND: return TRUE;  // the paint covers the whole window
        case WM_PAINT: OnPaint(); return TRUE;
        case WM_SIZE:
            InvalidateRect(hwnd_, nullptr, FALSE);  // the background stretches with the window
            releaseBackgroundBrush();
            return FALSE;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSCROLLBAR: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, GetNearestColor(dc, editTextColour));
            // The text background has to match the brush returned below, or the characters would
            // stand in boxes of another colour.
            SetBkColor(dc, RGB(0, 0, 0));
            // The colour messages are among the few whose result a dialog procedure returns
            // directly. Stock brushes are not deleted.
            return reinterpret_cast<INT_PTR>(GetStockObject(BLACK_BRUSH));
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkColor(dc, GetNearestColor(dc, dialogColour));
            SetBkMode(dc, TRANSPARENT);
            HWND control = reinterpret_cast<HWND>(lParam);
            if (isGroupBox(control)) return reinterpret_cast<INT_PTR>(backgroundUnder(dc, control));
            // The hollow brush paints nothing, so the panel's background shows through behind the
            // control.
            return reinterpret_cast<INT_PTR>(GetStockObject(HOLLOW_BRUSH));
        }
        case WM_CTLCOLORDLG: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(dialogBrush_);
        }
        case WM_DRAWITEM: return OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        case WM_LBUTTONDOWN: onLeftDown(p, wParam); return TRUE;
        case WM_LBUTTONUP: onLeftUp(p); return TRUE;
        case WM_MOUSEMOVE: onMouseMove(p, wParam); return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: onContinue(); return TRUE;
                case IDCANCEL: onEscape(); return TRUE;
                default: onCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
            }
        case WM_DESTROY: OnDestroy(); return FALSE;
        default: return FALSE;
    }
}

// Loads whatever painting needs, then places the window, and only then confines the cursor, since
// the clip is taken from the window's final position. onInit follows with the controls ready to be
// filled.
void SkinnedPanel::OnInitDialog() {
    acquireFaces();
    holdsFaces_ = true;
    background_ = Bitmap(look_.backgroundName);
    // The font belongs to the dialog and is only borrowed, so the panel never deletes it.
    font_ = reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0));
    HDC dc = GetDC(hwnd_);
    dialogBrush_ = CreateSolidBrush(GetNearestColor(dc, dialogColour));
    ReleaseDC(hwnd_, dc);
    centreOn(hwnd_, host_);
    confineCursor();
    onInit();
    if (look_.firstEdit) SetFocus(GetDlgItem(hwnd_, look_.firstEdit));
}

// Uses the desktop if the parent is null or no longer a window. A window 350 wide over a parent
// from x = 100 to 900 goes to 100 + (800 - 350) / 2 = 325.
void centreOn(HWND window, HWND parent) {
    RECT area{}, me{};
    GetWindowRect(parent && IsWindow(parent) ? parent : GetDesktopWindow(), &area);
    GetWindowRect(window, &me);
    const int w = me.right - me.left, h = me.bottom - me.top;
    const int x = area.left + ((area.right - area.left) - w) / 2;
    const int y = area.top + ((area.bottom - area.top) - h) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SkinnedPanel::confineCursor() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    clipCursorFn(&r);
}

// Frees the cursor first, as the clip would otherwise outlast the window. Clearing holdsFaces_
// makes sure that this panel gives up its share of the faces only once.
void SkinnedPanel::OnDestroy() {
    clipCursorFn(nullptr);
    releaseBackgroundBrush();
    background_.reset();
    if (holdsFaces_) releaseFaces();
    holdsFaces_ = false;
}

// Paints from back to front: the background covers the whole client area, so frames, the derived
// panel's controls and the title must follow it. The dialog font is selected before onPaint
// because the text helpers use whatever font the DC holds.
void SkinnedPanel::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client{};
    GetClientRect(hwnd_, &client);
    drawBitmap(dc, background_, client);
    drawFrames(dc, look_.frames);
    HGDIOBJ oldFont = SelectObject(dc, font_);
    onPaint(dc);
    drawTitle(dc);
    SelectObject(dc, oldFont);
    EndPaint(hwnd_, &ps);
}

INT_PTR SkinnedPanel::OnDrawItem(const DRAWITEMSTRUCT &item) {
    // Only the IDOK button is drawn here; any other owner-drawn item gets FALSE.
    if (item.CtlType != ODT_BUTTON || item.CtlID != IDOK) return FALSE;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const Bitmap &face = pressed ? faces.wideDown : faces.wideUp;
    if (face)
        drawBitmap(item.hDC, face, item.rcItem);
    else
        FillRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    HGDIOBJ oldFont = SelectObject(item.hDC, font_);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    TextOutA(item.hDC, item.rcItem.left + 15, item.rcItem.top + 3, "Continue", 8);
    SelectObject(item.hDC, oldFont);
    return TRUE;
}

// Ratio of the window's present width to the layout width: a 350 wide layout shown 700 wide gives
// 2. It is measured at each call, so it follows a resize.
double SkinnedPanel::scaleX() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return double(r.right - r.left) / look_.layout.cx;
}

double SkinnedPanel::scaleY() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return double(r.bottom - r.top) / look_.layout.cy;
}

// Truncates the way hit() does: at scale 1.25 an edge at 254 lands on 317, not 317.5. Rounding in
// one of them alone would separate the picture from its click area.
RECT SkinnedPanel::toWindow(const LayoutRect &r) const {
    const double sx = scaleX(), sy = scaleY();
    return {int(r.left * sx), int(r.top * sy), int(r.right * sx), int(r.bottom * sy)};
}

POINT SkinnedPanel::toWindow(int x, int y) const { return {int(x * scaleX()), int(y * scaleY())}; }

// All four edges count as inside. extraRight is in layout pixels and is added before scaling, so
// the reach grows with the window.
bool SkinnedPanel::hit(POINT p, const LayoutRect &r, int extraRight) const {
    const double sx = scaleX(), sy = scaleY();
    return int(r.left * sx) <= p.x && p.x <= int((r.right + extraRight) * sx) && int(r.top * sy) <= p.y &&
        p.y <= int(r.bottom * sy);
}

// As hit(), but a point on an edge is outside, so two areas sharing an edge cannot both match.
bool SkinnedPanel::hitStrict(POINT p, const LayoutRect &r) const {
    const double sx = scaleX(), sy = scaleY();
    return int(r.left * sx) < p.x && p.x < int(r.right * sx) && int(r.top * sy) < p.y && p.y < int(r.bottom * sy);
}

void SkinnedPanel::drawWideButton(HDC dc, const LayoutRect &r, bool pressed, const char *label, int labelOffset,
                                  COLORREF labelColour) const {
    const RECT w = toWindow(r);
    drawBitmap(dc, pressed ? faces.wideDown : faces.wideUp, w);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, labelColour);
    TextOutA(dc, w.left + int(labelOffset * scaleX()), w.top, label, int(std::strlen(label)));
}

void SkinnedPanel::drawGreyedButton(HDC dc, const LayoutRect &r, const char *label, int labelOffset) const {
    const RECT w = toWindow(r);
    // Falls back to the normal face if the dimmed copy could not be made; the label colour then
    // still marks the button as disabled.
    drawBitmap(dc, faces.wideGreyed ? faces.wideGreyed : faces.wideUp, w);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, disabledLabel);
    TextOutA(dc, w.left + int(labelOffset * scaleX()), w.top, label, int(std::strlen(label)));
}

void SkinnedPanel::drawCheck(HDC dc, const LayoutRect &r, bool on) const {
    drawBitmap(dc, on ? faces.checkDown : faces.checkUp, toWindow(r));
}

void SkinnedPanel::drawText(HDC dc, int x, int y, const char *text, COLORREF colour) const {
    const POINT p = toWindow(x, y);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    TextOutA(dc, p.x, p.y, text, int(std::strlen(text)));
}

void SkinnedPanel::drawTitle(HDC dc) const {
    if (look_.title) drawText(dc, look_.titleAt.x, look_.titleAt.y, look_.title, titleColour);
}

void SkinnedPanel::drawFrames(HDC dc, std::span<const InsetFrame> list) const {
    HBRUSH dark = CreateSolidBrush(frameDark), light = CreateSolidBrush(frameLight);
    for (const InsetFrame &f : list) {
        // Works on copies because MapDialogRect converts dialog units to pixels in place. The
        // light rectangle is filled second and leaves the dark one visible only where it does not
        // reach.
        RECT d = f.dark, l = f.light;
        MapDialogRect(hwnd_, &d);
        MapDialogRect(hwnd_, &l);
        FillRect(dc, &d, dark);
        FillRect(dc, &l, light);
    }
    DeleteObject(dark);
    DeleteObject(light);
}

// The extra pixel is needed because an invalid rectangle excludes its right and bottom edges.
// UpdateWindow paints before returning, so the state to be shown must already be stored.
void SkinnedPanel::repaint(const LayoutRect &r) const {
    RECT w = toWindow(r);
    w.right += 1;
    w.bottom += 1;
    InvalidateRect(hwnd_, &w, FALSE);
    UpdateWindow(hwnd_);
}

bool SkinnedPanel::runSubPanel(SkinnedPanel &sub) {
    // The sub-panel's modal loop disables only the host window it is parented to: this panel
    // takes no input of its own while the sub-panel is up, or two "Continue"s would work at once.
    EnableWindow(hwnd_, FALSE);
    const bool ok = sub.run(host_);
    // The panel is enabled before it is brought forward, as a disabled window cannot take input.
    // The cursor is confined again because the sub-panel's OnDestroy lifted the clip.
    EnableWindow(hwnd_, TRUE);
    SetForegroundWindow(hwnd_);
    confineCursor();
    // False means that the dialog could not be run, not that the user cancelled it.
    if (!ok) {
        reportDialogFailure(windowSeam());
    }
    return ok;
}

// The arguments must match the format, which is not checked here. Text beyond 127 characters is
// cut off.
void SkinnedPanel::setText(int id, const char *format, ...) const {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SetDlgItemTextA(hwnd_, id, text);
}

// The buffer needs room for maxChars + 1 characters, the last being the terminator. It is emptied
// first, so a failed read gives an empty string.
void SkinnedPanel::getText(int id, char *buffer, int maxChars) const {
    buffer[0] = '\0';
    GetDlgItemTextA(hwnd_, id, buffer, maxChars + 1);
}

// At most 79 characters are read, to fit the buffer with its terminator. Parsing stops at the
// first character that does not belong to a number: "12abc" gives 12, and empty text gives 0.
double SkinnedPanel::readDouble(int id, int maxChars) const {
    char text[80];
    getText(id, text, maxChars < 79 ? maxChars : 79);
    return std::strtod(text, nullptr);
}

// Reads decimal only, so "010" is 10. Values too large for a long come back as the nearest limit.
long SkinnedPanel::readLong(int id, int maxChars) const {
    char text[80];
    getText(id, text, maxChars < 79 ? maxChars : 79);
    return std::strtol(text, nullptr, 10);
}

// The result must not be 0 or -1, which run() takes as a failure. EndDialog only marks the dialog
// to end, so the calling handler still finishes normally.
void SkinnedPanel::close(INT_PTR result) { EndDialog(hwnd_, result); }

}  // namespace zelvar::panels
