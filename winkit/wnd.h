// Window objects. A CWnd holds an HWND. Subclassed windows are entered in a handle map, and
// the one trampoline window procedure finds the object there and calls its virtual handlers;
// whatever a handler leaves alone goes to the window's previous procedure through Default().
#pragma once

#include <windows.h>

#include <string>

class CDC;

class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd &) = delete;
    CWnd &operator=(const CWnd &) = delete;
    virtual ~CWnd();

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }

    // Wraps a window someone else owns (no subclassing); Detach gives it back untouched.
    BOOL Attach(HWND wnd);
    HWND Detach();
    // Routes the window's messages through this object until it is destroyed or unsubclassed.
    BOOL SubclassWindow(HWND wnd);
    BOOL SubclassDlgItem(UINT id, CWnd *parent);
    HWND UnsubclassWindow();
    // The object entered for a handle by Attach or SubclassWindow, or null.
    static CWnd *FromHandlePermanent(HWND wnd);

    virtual BOOL PreTranslateMessage(MSG *msg);

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    std::string GetWindowText() const;
    void SetWindowText(const char *text) { ::SetWindowTextA(m_hWnd, text); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL DestroyWindow();
    void GetClientRect(RECT *r) const { ::GetClientRect(m_hWnd, r); }
    void GetWindowRect(RECT *r) const { ::GetWindowRect(m_hWnd, r); }
    DWORD GetStyle() const { return DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    HWND SetActiveWindow() { return ::SetActiveWindow(m_hWnd); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) { return ::SendMessageA(m_hWnd, msg, w, l); }
    BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) { return ::PostMessageA(m_hWnd, msg, w, l); }
    void CenterWindow(HWND alternateOwner = nullptr);
    // A message box owned by this window, titled with the application's name when no caption is given.
    int MessageBox(const char *text, const char *caption = nullptr, UINT type = MB_OK);

protected:
    virtual LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l);
    // The previous window procedure (or the system's) for the message being handled.
    LRESULT Default();
    LRESULT DefWindowProc(UINT msg, WPARAM w, LPARAM l);

    // Returns TRUE when the command was handled.
    virtual BOOL OnCommand(WPARAM w, LPARAM l);
    // A parent passes owner-draw messages of its children here; TRUE when handled.
    virtual BOOL OnChildNotify(UINT msg, WPARAM w, LPARAM l, LRESULT *result);
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC *dc);
    virtual void OnNcPaint();
    virtual void OnActivate(UINT state, HWND other, BOOL minimized);
    virtual HBRUSH OnCtlColor(CDC *dc, HWND control, UINT ctlColor);
    // After the window is gone: the object may delete itself here.
    virtual void PostNcDestroy() {}

    static LRESULT CALLBACK StaticWindowProc(HWND wnd, UINT msg, WPARAM w, LPARAM l);

    WNDPROC m_pfnSuper = nullptr;

private:
    struct Message {
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    LRESULT dispatch(UINT msg, WPARAM w, LPARAM l);
    void forget();

    const Message *m_current = nullptr;
};

class CButton : public CWnd {
public:
    UINT GetState() const { return UINT(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0)); }
    int GetCheck() const { return int(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }
    void SetCheck(int check) { ::SendMessageA(m_hWnd, BM_SETCHECK, WPARAM(check), 0); }
    // Owner-drawn buttons draw themselves here; the parent passes WM_DRAWITEM on.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);

protected:
    BOOL OnChildNotify(UINT msg, WPARAM w, LPARAM l, LRESULT *result) override;
};

class CStatic : public CWnd {};

class CEdit : public CWnd {
public:
    void SetSel(int start, int end) { ::SendMessageA(m_hWnd, EM_SETSEL, WPARAM(start), LPARAM(end)); }
    BOOL GetReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }
};
