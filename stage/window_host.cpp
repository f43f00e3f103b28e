#include "stage/window_host.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstring>
#endif

namespace stage {

#ifdef _WIN32

static LRESULT CALLBACK mainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

typedef BOOL(WINAPI *FilterFn)(MSG *);
typedef void(WINAPI *IdleFn)(void);

// The exports may be stdcall or cdecl; a frame pointer restores the stack either way.
__attribute__((noinline, optimize("no-omit-frame-pointer"))) static BOOL callFilter(void *fn, MSG *msg) {
    return reinterpret_cast<FilterFn>(fn)(msg);
}
__attribute__((noinline, optimize("no-omit-frame-pointer"))) static void callIdle(void *fn) {
    reinterpret_cast<IdleFn>(fn)();
}

WindowHost::WindowHost() {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = mainWindowProc;
    wc.hInstance = inst;
    wc.lpszClassName = "StageHostWindow";
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&wc);
    // The hidden main window covers the work area: panels centre over it, so they open whole
    // in the middle of the screen.
    RECT area{0, 0, 640, 480};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    HWND w = CreateWindowA("StageHostWindow", "stage", WS_OVERLAPPEDWINDOW, area.left, area.top, area.right - area.left,
                           area.bottom - area.top, nullptr, nullptr, inst, nullptr);
    instance_ = inst;
    window_ = w;
}

WindowHost::~WindowHost() {
    answerMessageBoxes({});
    if (window_) DestroyWindow(static_cast<HWND>(window_));
}

namespace {

std::function<void(const std::string &, const std::string &)> boxSeen;
std::vector<HWND> boxesAnswered;

// A message box: a dialog whose text is the static of id 0xFFFF, holding nothing but statics
// and the standard buttons (every one of them, the unused ones hidden).
bool isMessageBox(HWND w) {
    char name[16] = "";
    GetClassNameA(w, name, sizeof name);
    if (std::strcmp(name, "#32770") != 0 || !GetDlgItem(w, 0xFFFF)) return false;
    bool button = false;
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        GetClassNameA(c, name, sizeof name);
        const int id = GetDlgCtrlID(c);
        if (_stricmp(name, "Button") == 0 && id >= IDOK && id <= 11)  // IDOK to IDCONTINUE
            button = true;
        else if (_stricmp(name, "Static") != 0)
            return false;
    }
    return button;
}

// A box is answered when it is activated (its text may not be set yet then) and read when it
// goes.
LRESULT CALLBACK boxHook(int code, WPARAM wp, LPARAM lp) {
    HWND w = reinterpret_cast<HWND>(wp);
    const auto known = std::find(boxesAnswered.begin(), boxesAnswered.end(), w);
    if (code == HCBT_ACTIVATE && boxSeen && known == boxesAnswered.end() && isMessageBox(w)) {
        boxesAnswered.push_back(w);
        const LRESULT def = SendMessageA(w, DM_GETDEFID, 0, 0);
        const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
        return 1;  // not activated: an answered box takes the focus from no other window
    }
    if (code == HCBT_DESTROYWND && known != boxesAnswered.end()) {
        boxesAnswered.erase(known);
        char title[256] = "", text[2048] = "";
        GetWindowTextA(w, title, sizeof title);
        GetDlgItemTextA(w, 0xFFFF, text, sizeof text);
        if (boxSeen) boxSeen(title, text);
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

void WindowHost::answerMessageBoxes(std::function<void(const std::string &, const std::string &)> seen) {
    boxSeen = std::move(seen);
    if (boxSeen && !boxHook_)
        boxHook_ = SetWindowsHookExA(WH_CBT, boxHook, nullptr, GetCurrentThreadId());
    else if (!boxSeen && boxHook_) {
        UnhookWindowsHookEx(static_cast<HHOOK>(boxHook_));
        boxHook_ = nullptr;
        boxesAnswered.clear();
    }
}

void WindowHost::watchModules(const std::vector<LoadedModule *> &modules) {
    filters_.clear();
    idlers_.clear();
    for (LoadedModule *m : modules) {
        void *f = m->symbol("FilterDllMsg");
        if (!f) f = m->symbol("FilterDllMsg@4");
        void *i = m->symbol("ProcessDllIdle");
        if (!i) i = m->symbol("ProcessDllIdle@0");
        if (f) filters_.push_back(f);
        if (i) idlers_.push_back(i);
    }
}

void WindowHost::dispatch() {
    if (GetTickCount() - lastDispatch_ < 10) return;
    dispatchNow();
}

void WindowHost::dispatchNow() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        bool handled = false;
        for (void *f : filters_)
            if (callFilter(f, &msg)) {
                handled = true;
                break;
            }
        if (handled) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    for (void *i : idlers_) callIdle(i);
    lastDispatch_ = GetTickCount();
}

#else

WindowHost::WindowHost() = default;
WindowHost::~WindowHost() = default;
void WindowHost::watchModules(const std::vector<LoadedModule *> &) {}
void WindowHost::dispatch() {}
void WindowHost::dispatchNow() {}
void WindowHost::answerMessageBoxes(std::function<void(const std::string &, const std::string &)>) {}

#endif

}  // namespace stage
