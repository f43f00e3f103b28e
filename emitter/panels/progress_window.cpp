// The progress window. It lives on the host's thread and only sets a flag when Abort is pressed.
// A long computation may run in one call of the host, which then dispatches nothing: so the
// window paints itself when it opens, and at each progress step it takes the input and paint
// waiting for itself (never anything else of the host's queue) before it draws the bar.
#include "emitter/panels/progress_window.h"

#include "emitter/module.h"
#include "emitter/panels/panel_ids.h"
#include "emitter/panels/panel_kit.h"

#include <algorithm>
#include <cstring>

namespace zelvar::panels {

namespace {

const char *caption = nullptr;  // the open window's caption, the caller's string
Bitmap monitor;

SIZE windowSize(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    drawBitmap(dc, monitor, client);
    if (caption) {
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        TextOutA(dc, 10, 4, caption, int(std::strlen(caption)));
        SelectObject(dc, oldFont);
    }
    EndPaint(hwnd, &ps);
}

// Straight onto the window: the bar is not kept, a repaint shows the empty track again.
void drawProgress(HWND hwnd, int done, int total) {
    const RECT bar = progressBar(windowSize(hwnd), done, total);
    HDC dc = GetDC(hwnd);
    FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hwnd, dc);
}

INT_PTR CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        switch (msg) {
            case WM_INITDIALOG:
                centreOn(hwnd, GetWindow(hwnd, GW_OWNER));
                monitor = Bitmap("IDB_MONITOR");
                return TRUE;
            case WM_ERASEBKGND: return TRUE;
            case WM_PAINT: paint(hwnd); return TRUE;
            case WM_SIZE:
                InvalidateRect(hwnd, nullptr, FALSE);  // the picture stretches with the window
                return FALSE;
            case WM_COMMAND:
                if (LOWORD(wParam) == IDC_ABORT) abortRequested = 1;
                return TRUE;  // no Escape: the caller decides when to stop
            case WM_USER: drawProgress(hwnd, int(wParam), int(lParam)); return TRUE;
            case WM_DESTROY: monitor.reset(); return FALSE;
            default: return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}

}  // namespace

RECT progressBar(SIZE window, int done, int total) {
    const double sx = double(window.cx) / progressLayout.cx, sy = double(window.cy) / progressLayout.cy;
    // A total of 0 or less has no share to show; done is kept inside the track.
    const double share = total > 0 ? std::clamp(double(done) / total, 0.0, 1.0) : 0.0;
    return {int(16 * sx), int(28 * sy), int(sx * (16 + 298 * share)), int(41 * sy)};
}

HWND openProgressWindow(HWND parent, const char *text) {
    caption = text;
    HWND window = CreateDialogParamA(resourceModule(), "PROGRESS", parent, ProgressProc, 0);
    if (window) RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return window;
}

void stepProgress(HWND window, int done, int total) {
    MSG msg;
    // Messages for the Abort button are the window's own too; asked for apart so that the
    // answer does not rest on whether a filter takes in child windows.
    for (HWND own : {window, GetDlgItem(window, IDC_ABORT)})
        while (own && PeekMessageA(&msg, own, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(window, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
    SendMessageA(window, WM_USER, WPARAM(done), LPARAM(total));
}

}  // namespace zelvar::panels
