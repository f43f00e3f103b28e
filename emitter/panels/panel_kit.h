// The emitter module's bitmap-skinned panel: a modal dialog that paints a stretched background,
// inset frames round its edit boxes, bitmap-faced buttons it hit-tests itself, and the owner-drawn
// "Continue" button. Each panel derives from SkinnedPanel and adds its controls and actions.
#pragma once

#include <windows.h>

#include <span>

namespace zelvar::panels {

// The module whose resources the panels load: the module record's handle, else the module
// that holds this code (a test program that links the panels directly).
HINSTANCE resourceModule();

// Cursor confinement goes through this pointer so that a test can watch the requests (Wine
// accepts ClipCursor without clipping). Null frees the cursor.
extern BOOL(WINAPI *clipCursorFn)(const RECT *);

// The colour panel's pixel call: SetPixelV when major.minor, read as "%d.%d", is 3.5 or more,
// else SetPixel. Sets the module value setPixelFn.
bool usesSetPixelV(unsigned major, unsigned minor);
void choosePixelCall(unsigned major, unsigned minor);

constexpr COLORREF editTextColour = RGB(144, 144, 144);
constexpr COLORREF dialogColour = RGB(96, 96, 96);
constexpr COLORREF frameDark = RGB(40, 40, 40);
constexpr COLORREF frameLight = RGB(144, 144, 144);
constexpr COLORREF titleColour = RGB(220, 220, 220);
constexpr COLORREF disabledLabel = RGB(40, 40, 40);

// An owned GDI bitmap loaded by name from the module (8-bit DIB sections keep their palette).
class Bitmap {
public:
    Bitmap() = default;
    explicit Bitmap(const char *name);
    explicit Bitmap(HBITMAP owned) : bitmap_(owned) {}
    ~Bitmap();
    Bitmap(Bitmap &&other) noexcept;
    Bitmap &operator=(Bitmap &&other) noexcept;
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;

    HBITMAP handle() const { return bitmap_; }
    SIZE size() const;
    explicit operator bool() const { return bitmap_ != nullptr; }
    void reset();

private:
    HBITMAP bitmap_ = nullptr;
};

// Centres a window on its parent window, on the desktop when there is none.
void centreOn(HWND window, HWND parent);

// Copies a bitmap onto a DC: one to one when the destination has its size, else stretched.
void drawBitmap(HDC dc, const Bitmap &bitmap, const RECT &destination);

// The wide and check button faces. A top-level panel loads them when it opens and releases
// them when it closes; sub-panels use the ones already loaded. The greyed face is the released
// one dimmed toward the panel colour, for a button that cannot act now.
struct ButtonFaces {
    Bitmap wideUp, wideDown, checkUp, checkDown, wideGreyed;
};
const ButtonFaces &buttonFaces();

// Dark then light rectangle in dialog units; the edit box covers the middle.
struct InsetFrame {
    RECT dark;
    RECT light;
};

// Layout rectangles are pixels of the panel's background picture.
struct LayoutRect {
    int left, top, right, bottom;
};

// What sets one panel apart from another before its own controls and buttons: its template,
// its background picture (whose size is the layout painted buttons are placed in), the inset
// frames of its edits, the edit that takes the focus, and its title.
struct PanelLook {
    const char *templateName;
    const char *backgroundName;
    SIZE layout;
    std::span<const InsetFrame> frames = {};
    int firstEdit = 0;
    const char *title = nullptr;
    POINT titleAt = {};  // layout pixels
};

class SkinnedPanel {
public:
    explicit SkinnedPanel(const PanelLook &look);
    virtual ~SkinnedPanel();
    SkinnedPanel(const SkinnedPanel &) = delete;
    SkinnedPanel &operator=(const SkinnedPanel &) = delete;

    // Runs the panel modally over `host` (the host's main window, or none). False when the
    // dialog cannot be created.
    bool run(HWND host);
    HWND hwnd() const { return hwnd_; }

protected:
    double scaleX() const;  // window width / layout width, from the window rectangle now
    double scaleY() const;
    RECT toWindow(const LayoutRect &r) const;
    POINT toWindow(int x, int y) const;
    // The kit's inclusive test, each scaled edge truncated; `extraRight` widens to the right
    // by that many layout pixels (check buttons accept clicks over their label).
    bool hit(POINT p, const LayoutRect &r, int extraRight = 0) const;
    bool hitStrict(POINT p, const LayoutRect &r) const;

    void drawWideButton(HDC dc, const LayoutRect &r, bool pressed, const char *label, int labelOffset,
                        COLORREF labelColour = RGB(0, 0, 0)) const;
    // A wide button that cannot act now: the greyed face, its label in the disabled colour.
    void drawGreyedButton(HDC dc, const LayoutRect &r, const char *label, int labelOffset) const;
    // A check face at the layout rectangle, stretched by the layout scale.
    void drawCheck(HDC dc, const LayoutRect &r, bool on) const;
    // Text at a layout position, transparent.
    void drawText(HDC dc, int x, int y, const char *text, COLORREF colour) const;
    void drawFrames(HDC dc, std::span<const InsetFrame> frames) const;
    void drawTitle(HDC dc) const;
    // Repaints one layout rectangle now (a flipped check face, a pressed pattern button).
    void repaint(const LayoutRect &r) const;

    // Runs a sub-panel over the same host window, this panel disabled meanwhile, then brings
    // this panel back to the foreground and confines the cursor to it again.
    bool runSubPanel(SkinnedPanel &sub);
    void confineCursor() const;

    void setText(int id, const char *format, ...) const;
    // The edit's text, at most `maxChars` characters.
    void getText(int id, char *buffer, int maxChars) const;
    double readDouble(int id, int maxChars = 16) const;
    long readLong(int id, int maxChars = 16) const;
    void close(INT_PTR result);

    HWND host() const { return host_; }
    HFONT font() const { return font_; }
    const Bitmap &backgroundBitmap() const { return background_; }

    // Hooks. onPaint draws after the background and the frames, before the title.
    virtual void onInit() {}
    virtual void onPaint(HDC) {}
    virtual void onContinue() { close(IDOK); }
    virtual void onEscape() {}  // most panels have no cancel
    virtual void onLeftDown(POINT, WPARAM) {}
    virtual void onLeftUp(POINT) {}
    virtual void onMouseMove(POINT, WPARAM) {}
    virtual void onCommand(int /*id*/, int /*code*/) {}
    // Called with every message before it is handled.
    virtual void onAnyMessage(UINT) {}
    // Messages a panel handles itself; return true when it did, with the result in `result`.
    virtual bool onOtherMessage(UINT, WPARAM, LPARAM, INT_PTR &) { return false; }

private:
    static INT_PTR CALLBACK StaticDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnPaint();
    INT_PTR OnDrawItem(const DRAWITEMSTRUCT &item);
    void OnDestroy();
    static bool isGroupBox(HWND control);
    HBRUSH backgroundUnder(HDC dc, HWND control);
    void releaseBackgroundBrush();

    PanelLook look_;
    HWND hwnd_ = nullptr;
    HWND host_ = nullptr;
    Bitmap background_;
    HBRUSH dialogBrush_ = nullptr;
    HBRUSH backgroundBrush_ = nullptr;  // the background at the window's size, for group boxes
    bool holdsFaces_ = false;
    HFONT font_ = nullptr;  // the dialog's font, for painted text
};

}  // namespace zelvar::panels
