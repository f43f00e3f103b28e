// Device contexts and GDI objects. CDC borrows an HDC; CClientDC, CWindowDC and CPaintDC own
// theirs for their scope. CPen and CBrush own their object; SelectGuard restores the previous
// selection when it goes out of scope.
#pragma once

#include <windows.h>

#include <string_view>
#include <utility>

// Thin wrapper whose calls go straight to GDI on the held handle. It does not check for null, and
// failures show only in the return values that are passed on.
class CDC {
public:
    explicit CDC(HDC dc = nullptr) : m_hDC(dc) {}
    // Derived classes release their handle in the destructor, so a copy would release it twice.
    CDC(const CDC &) = delete;
    CDC &operator=(const CDC &) = delete;
    // Releases nothing: a CDC made around a handle from a message leaves that handle to its owner.
    virtual ~CDC() = default;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    COLORREF GetNearestColor(COLORREF c) const { return ::GetNearestColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    void FillRect(const RECT &r, HBRUSH brush) { ::FillRect(m_hDC, &r, brush); }
    void FillSolidRect(const RECT &r, COLORREF c) {
        // ETO_OPAQUE with no text fills the rectangle with the background colour, so no brush has
        // to be created. The old colour goes back afterwards because the caller's later text may
        // depend on it.
        COLORREF old = ::SetBkColor(m_hDC, c);
        ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
        ::SetBkColor(m_hDC, old);
    }
    void MoveTo(int x, int y) { ::MoveToEx(m_hDC, x, y, nullptr); }
    void LineTo(int x, int y) { ::LineTo(m_hDC, x, y); }
    void Polygon(const POINT *points, int count) { ::Polygon(m_hDC, points, count); }
    void Polyline(const POINT *points, int count) { ::Polyline(m_hDC, points, count); }
    // The length is passed explicitly, so the view needs no terminator.
    void TextOut(int x, int y, std::string_view text) { ::TextOutA(m_hDC, x, y, text.data(), int(text.size())); }
    SIZE GetTextExtent(std::string_view text) const {
        // Stays zero by zero if the measurement fails.
        SIZE s{0, 0};
        ::GetTextExtentPoint32A(m_hDC, text.data(), int(text.size()), &s);
        return s;
    }
    bool GetTextMetrics(TEXTMETRICA *tm) const { return ::GetTextMetricsA(m_hDC, tm) != 0; }
    int GetClipBox(RECT *r) const { return ::GetClipBox(m_hDC, r); }
    int IntersectClipRect(const RECT &r) { return ::IntersectClipRect(m_hDC, r.left, r.top, r.right, r.bottom); }
    int SelectClipRgn(HRGN rgn) { return ::SelectClipRgn(m_hDC, rgn); }
    // The returned number is what RestoreDC expects; restoring also undoes clipping and selections
    // made since the save.
    int SaveDC() { return ::SaveDC(m_hDC); }
    void RestoreDC(int saved) { ::RestoreDC(m_hDC, saved); }

protected:
    HDC m_hDC;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(HWND wnd) : CDC(::GetDC(wnd)), m_hWnd(wnd) {}
    ~CClientDC() override {
        if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
    }

private:
    // Kept because ReleaseDC needs the same window that GetDC was given.
    HWND m_hWnd;
};

class CWindowDC : public CDC {
public:
    explicit CWindowDC(HWND wnd) : CDC(::GetWindowDC(wnd)), m_hWnd(wnd) {}
    ~CWindowDC() override {
        if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
    }

private:
    HWND m_hWnd;
};

// For use while handling WM_PAINT: BeginPaint also clears the update region, without which the
// system would keep asking for a repaint.
class CPaintDC : public CDC {
public:
    // BeginPaint runs in the body, once m_ps is initialised. Called in the base initialiser, it
    // would have its results wiped by the member's own initialisation.
    explicit CPaintDC(HWND wnd) : m_hWnd(wnd) { m_hDC = ::BeginPaint(wnd, &m_ps); }
    ~CPaintDC() override { ::EndPaint(m_hWnd, &m_ps); }
    const PAINTSTRUCT &paint() const { return m_ps; }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps{};
};

// An owned GDI object of type T (HPEN, HBRUSH, ...); deleted with the wrapper.
template <typename T>
class CGdiObject {
public:
    CGdiObject() = default;
    explicit CGdiObject(T object) : m_object(object) {}
    // The source is left null, so its destructor deletes nothing. Declaring the moves also rules
    // out copies, which keeps one owner for each object.
    CGdiObject(CGdiObject &&o) noexcept : m_object(std::exchange(o.m_object, nullptr)) {}
    CGdiObject &operator=(CGdiObject &&o) noexcept {
        // Without this test, assigning an object to itself would delete the handle it is meant to
        // keep.
        if (this != &o) {
            DeleteObject();
            m_object = std::exchange(o.m_object, nullptr);
        }
        return *this;
    }
    ~CGdiObject() { DeleteObject(); }
    void DeleteObject() {
        // GDI does not delete a pen or brush that is still selected into a DC. Declare a
        // SelectGuard after the object it selects, so that it is destroyed first and deselects it
        // in time.
        if (m_object) ::DeleteObject(m_object);
        m_object = nullptr;
    }
    T get() const { return m_object; }
    // Lends the handle without giving up ownership; the wrapper must outlive its use.
    operator T() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T m_object = nullptr;
};

class CPen : public CGdiObject<HPEN> {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF c) : CGdiObject(::CreatePen(style, width, c)) {}
};

class CBrush : public CGdiObject<HBRUSH> {
public:
    CBrush() = default;
    explicit CBrush(COLORREF c) : CGdiObject(::CreateSolidBrush(c)) {}
};

// Selects an object into a DC and puts the previous one back at the end of the scope.
class SelectGuard {
public:
    // A null object selects nothing, and the null m_old then tells the destructor to leave the DC
    // alone.
    SelectGuard(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(object ? ::SelectObject(dc, object) : nullptr) {}
    SelectGuard(const SelectGuard &) = delete;
    SelectGuard &operator=(const SelectGuard &) = delete;
    ~SelectGuard() {
        if (m_old) ::SelectObject(m_dc, m_old);
    }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};
