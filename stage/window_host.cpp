#include "stage/window_host.h"

#ifdef _WIN32
#include <windows.h>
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
    HWND w =
        CreateWindowA("StageHostWindow", "stage", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr, nullptr, inst, nullptr);
    instance_ = inst;
    window_ = w;
}

WindowHost::~WindowHost() {
    if (window_) DestroyWindow(static_cast<HWND>(window_));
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

#endif

}  // namespace stage
