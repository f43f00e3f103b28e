#include "winkit/app.h"

// One application object per program or module: each links its own copy of this library.
static CWinApp *theApp = nullptr;

CWinApp::CWinApp(const char *appName) : m_appName(appName ? appName : ""), m_nameGiven(appName != nullptr) {
    theApp = this;
}

CWinApp::~CWinApp() {
    if (m_dialogBrush) ::DeleteObject(m_dialogBrush);
    if (theApp == this) theApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

BOOL CWinApp::PreTranslateMessage(MSG *msg) {
    for (HWND wnd = msg->hwnd; wnd; wnd = ::GetParent(wnd)) {
        if (CWnd *object = CWnd::FromHandlePermanent(wnd))
            if (object->PreTranslateMessage(msg)) return TRUE;
    }
    return FALSE;
}

// Nothing is kept for idle time: the first pass reports more work so that the second, the
// clean-up pass, runs as a host expects, and that one ends it.
BOOL CWinApp::OnIdle(LONG count) { return count < 1; }

void CWinApp::SetDialogBkColor(COLORREF background, COLORREF text) {
    if (m_dialogBrush) ::DeleteObject(m_dialogBrush);
    m_dialogBrush = nullptr;
    m_dialogColours = true;
    m_dialogBack = background;
    m_dialogText = text;
}

// Made on first use: module start-up runs inside the loader, where little should be done.
HBRUSH CWinApp::dialogBrush() {
    if (m_dialogColours && !m_dialogBrush) m_dialogBrush = ::CreateSolidBrush(m_dialogBack);
    return m_dialogBrush;
}

void CWinApp::takeInstance(HINSTANCE instance) {
    m_hInstance = instance;
    if (m_nameGiven) return;
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(instance, path, MAX_PATH);
    std::string name = path;
    std::size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    m_appName = name;
}

int CWinApp::run(HINSTANCE instance) {
    // Drives without a medium fail quietly instead of asking the user.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    takeInstance(instance);
    BOOL started = FALSE;
    try {
        started = InitInstance();
    } catch (...) {
        started = FALSE;
    }
    if (started) {
        MSG msg;
        for (;;) {
            if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) winkit::processIdle(*this);
            if (::GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
            if (!winkit::filterMessage(*this, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
    }
    return ExitInstance();
}

void CWinApp::attachModule(HINSTANCE instance) {
    takeInstance(instance);
    try {
        InitInstance();
    } catch (...) {}
}

void CWinApp::detachModule() {
    try {
        ExitInstance();
    } catch (...) {}
}

CWinApp *AfxGetApp() { return theApp; }
HINSTANCE AfxGetInstanceHandle() { return theApp ? theApp->m_hInstance : nullptr; }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }
const char *AfxGetAppName() { return theApp ? theApp->appName() : ""; }

int AfxMessageBox(const char *text, UINT type) {
    HWND owner = ::GetActiveWindow();
    if (owner) owner = ::GetLastActivePopup(owner);
    return ::MessageBoxA(owner, text, AfxGetAppName(), type);
}

namespace winkit {

BOOL filterMessage(CWinApp &app, MSG *msg) {
    try {
        return app.PreTranslateMessage(msg);
    } catch (...) {
        return FALSE;
    }
}

void processIdle(CWinApp &app) {
    try {
        for (LONG count = 0; app.OnIdle(count); ++count) {}
    } catch (...) {}
}

}  // namespace winkit
