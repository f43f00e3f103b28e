/*
 * Connects window handles to C++ objects and routes window messages to virtual handlers. The
 * trampoline looks the handle up in a shared map, and dispatch records the message before
 * WindowProc picks a handler. A handler that declines calls Default, which replays the recorded
 * message to the previous procedure. On WM_NCDESTROY the object is unlinked and then told through
 * PostNcDestroy.
 */
#include "winkit/wnd.h"

#include "winkit/app.h"
#include "winkit/gdi.h"

#include <unordered_map>

// Every window object lives on the one user-interface thread; the map is not locked.
static std::unordered_map<HWND, CWnd *> &handleMap() {
    static std::unordered_map<HWND, CWnd *> map;
    return map;
}

CWnd::~CWnd() {
    // Another object may have taken over the map entry through Attach; in that case this one
    // leaves both the entry and the window's procedure alone.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
        if (m_pfnSuper)
            UnsubclassWindow();
        else
            Detach();
    }
}

BOOL CWnd::Attach(HWND wnd) {
    if (!wnd || m_hWnd) return FALSE;
    m_hWnd = wnd;
    // Replaces an entry another object may hold for this handle, which is why Detach checks the
    // owner before it erases.
    handleMap()[wnd] = this;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND wnd = m_hWnd;
    if (wnd) {
        auto it = handleMap().find(wnd);
        if (it != handleMap().end() && it->second == this) handleMap().erase(it);
    }
    m_hWnd = nullptr;
    return wnd;
}

BOOL CWnd::SubclassWindow(HWND wnd) {
    if (!wnd || m_hWnd || FromHandlePermanent(wnd)) return FALSE;
    // The map entry must exist before the procedure is swapped: the trampoline sends windows it
    // cannot find to DefWindowProcA, bypassing their own procedure.
    Attach(wnd);
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWindowProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd *parent) { return SubclassWindow(::GetDlgItem(parent->m_hWnd, int(id))); }

HWND CWnd::UnsubclassWindow() {
    // Done before Detach, which clears the handle needed here.
    if (m_pfnSuper) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

CWnd *CWnd::FromHandlePermanent(HWND wnd) {
    // Uses find because operator[] would add a null entry for every unknown handle.
    auto it = handleMap().find(wnd);
    return it == handleMap().end() ? nullptr : it->second;
}

BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }

std::string CWnd::GetWindowText() const {
    int length = ::GetWindowTextLengthA(m_hWnd);
    std::string text(std::size_t(length) + 1, '\0');
    int got = ::GetWindowTextA(m_hWnd, text.data(), length + 1);
    // Trims the terminator and any excess, since the reported length can exceed the text copied.
    // For "OK" the buffer holds 3 characters, 2 are copied and 2 remain.
    text.resize(std::size_t(got < 0 ? 0 : got));
    return text;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

void CWnd::CenterWindow(HWND alternateOwner) {
    HWND owner = alternateOwner ? alternateOwner : ::GetWindow(m_hWnd, GW_OWNER);
    RECT area;
    // A hidden or minimised owner has no useful position, so the work area is used instead.
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &area);
    else
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    RECT self;
    ::GetWindowRect(m_hWnd, &self);
    int w = self.right - self.left, h = self.bottom - self.top;
    // With an area from 100 to 500 and a width of 200, x is 100 + (400 - 200) / 2 = 200. A window
    // wider than the area starts to the left of it.
    int x = area.left + (area.right - area.left - w) / 2;
    int y = area.top + (area.bottom - area.top - h) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::MessageBox(const char *text, const char *caption, UINT type) {
    return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

LRESULT CALLBACK CWnd::StaticWindowProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
    CWnd *self = FromHandlePermanent(wnd);
    if (!self) return ::DefWindowProcA(wnd, msg, w, l);
    LRESULT result = 0;
    try {
        result = self->dispatch(msg, w, l);
    } catch (...) {
        // Nothing may unwind through the system's code; the message counts as handled.
        result = 0;
    }
    // Runs after dispatch so that the previous procedure has seen this last message too. The
    // object may be gone afterwards, so only the local result is used.
    if (msg == WM_NCDESTROY) self->forget();
    return result;
}

void CWnd::forget() {
    if (m_pfnSuper) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    Detach();
    // Must stay last, because an override may delete the object.
    PostNcDestroy();
}

LRESULT CWnd::dispatch(UINT msg, WPARAM w, LPARAM l) {
    Message current{msg, w, l};
    // Handlers can send messages that re-enter this window. Saving the outer record lets Default
    // replay the right message once the inner one returns, and the destructor restores it even
    // when a handler throws.
    const Message *previous = m_current;
    m_current = &current;
    struct Restore {
        CWnd *self;
        const Message *previous;
        ~Restore() { self->m_current = previous; }
    } restore{this, previous};
    return WindowProc(msg, w, l);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
        case WM_COMMAND:
            if (OnCommand(w, l)) return 0;
            break;
        case WM_DRAWITEM: {
            auto *item = reinterpret_cast<DRAWITEMSTRUCT *>(l);
            // For menus hwndItem holds a menu handle, not a window, so it must not be looked up.
            if (item->CtlType != ODT_MENU) {
                if (CWnd *child = FromHandlePermanent(item->hwndItem)) {
                    LRESULT result = TRUE;
                    if (child->OnChildNotify(msg, w, l, &result)) return result;
                }
            }
            break;
        }
        case WM_PAINT: OnPaint(); return 0;
        case WM_ERASEBKGND: {
            CDC dc(reinterpret_cast<HDC>(w));
            return OnEraseBkgnd(&dc);
        }
        case WM_NCPAINT: OnNcPaint(); return 0;
        case WM_ACTIVATE: OnActivate(LOWORD(w), reinterpret_cast<HWND>(l), HIWORD(w)); return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            CDC dc(reinterpret_cast<HDC>(w));
            // The messages are numbered in the same order as the CTLCOLOR_ codes, so the
            // difference is the code: WM_CTLCOLORDLG gives CTLCOLOR_DLG.
            return reinterpret_cast<LRESULT>(OnCtlColor(&dc, reinterpret_cast<HWND>(l), msg - WM_CTLCOLORMSGBOX));
        }
        default: break;
    }
    return Default();
}

LRESULT CWnd::Default() {
    // Outside a dispatched message there is nothing to replay. Inside one, the original parameters
    // are used, whatever the handler did with its copies.
    if (!m_current) return 0;
    return DefWindowProc(m_current->msg, m_current->w, m_current->l);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM w, LPARAM l) {
    // The stored value may be a special handle instead of a plain address, so it has to go through
    // CallWindowProcA.
    if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, msg, w, l);
    return ::DefWindowProcA(m_hWnd, msg, w, l);
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT *) { return FALSE; }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC *) { return BOOL(Default()); }
void CWnd::OnNcPaint() { Default(); }
void CWnd::OnActivate(UINT, HWND, BOOL) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC *, HWND, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

// Draws nothing, yet OnChildNotify still reports the item as drawn, so an owner-drawn button needs
// an override.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT msg, WPARAM, LPARAM l, LRESULT *result) {
    if (msg != WM_DRAWITEM) return FALSE;
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(l));
    *result = TRUE;
    return TRUE;
}
