// The panel robot: finds this process's windows, posts the input a user would give, reads pixels.
#include "tests/win32/emitter_panels/panel_robot.h"

#include "emitter/panels/panel_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace robot {

namespace {

// Carries the question into the EnumWindows callback and the answer back. With a caption the
// window is known by its title and controlId is ignored; without one it is known by having that
// control.
struct Search {
    DWORD processId;
    int controlId;
    const std::vector<HWND> *exclude;
    HWND found;
    const char *caption;
};

// Returning TRUE asks for the next window and FALSE ends the search. A window must pass each test
// in turn, so found is set at most once.
BOOL CALLBACK visit(HWND hwnd, LPARAM param) {
    auto &s = *reinterpret_cast<Search *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s.processId || !IsWindowVisible(hwnd)) return TRUE;
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    // "#32770" is the system's window class for dialogs, and message boxes have it too.
    if (std::string(cls) != "#32770") return TRUE;
    if (s.caption) {
        char title[64] = {};
        GetWindowTextA(hwnd, title, sizeof title);
        if (std::string(title) != s.caption) return TRUE;
    } else if (!GetDlgItem(hwnd, s.controlId)) {
        return TRUE;
    }
    if (std::find(s.exclude->begin(), s.exclude->end(), hwnd) != s.exclude->end()) return TRUE;
    s.found = hwnd;
    return FALSE;
}

HWND find(int controlId, const char *caption, const std::vector<HWND> &exclude,
          DWORD processId = GetCurrentProcessId()) {
    Search s{processId, controlId, &exclude, nullptr, caption};
    // The result is ignored because EnumWindows also reports FALSE when the callback stops it. It
    // is done before it returns, so the search can live on the stack.
    EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND waitFor(int controlId, const char *caption, const std::vector<HWND> &exclude, int timeoutMs) {
    HWND found = nullptr;
    // The condition stores what it finds; after a timeout found is still null, and the caller has
    // to check.
    waitUntil([&] { return (found = find(controlId, caption, exclude)) != nullptr; }, timeoutMs);
    return found;
}

// Presses OK on each dialog of this process, hidden ones included, and goes on to the next.
BOOL CALLBACK rescueOne(HWND hwnd, LPARAM) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid == GetCurrentProcessId() && std::string(cls) == "#32770") PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
    return TRUE;
}

// Repeated because closing one dialog can let the test open another. It ends when join() sets the
// flag, or after a minute.
void rescue(const std::atomic<bool> &released) {
    waitUntil(
        [&] {
            EnumWindows(rescueOne, 0);
            return released.load();
        },
        60000);
}

}  // namespace

// Runs the script on its own thread, as the test's thread is usually held inside a modal dialog.
// An exception must not leave the thread, since that would end the whole process, so it becomes a
// test failure.
Robot::Robot(std::function<void()> script)
    : thread_([this, script = std::move(script)] {
          try {
              script();
          } catch (const std::exception &e) {
              ADD_FAILURE() << "robot: " << e.what();
          }
          // After a failure a dialog may still be open with nobody left to close it, and the test
          // would hang. HasFailure also counts failures from outside the script.
          if (::testing::Test::HasFailure()) rescue(released_);
      }) {}

Robot::~Robot() { join(); }

void Robot::join() {
    // Set before the join, or a rescue in progress would keep this thread waiting for its full
    // minute. A second call finds the thread already joined and does nothing more.
    released_ = true;
    if (thread_.joinable()) thread_.join();
}

// Throws when time runs out, so a script need not check for null; Robot reports the message as a
// failure.
HWND waitForPanel(int controlId, std::vector<HWND> exclude, int timeoutMs) {
    HWND h = waitFor(controlId, nullptr, exclude, timeoutMs);
    if (!h) throw std::runtime_error("no panel with control " + std::to_string(controlId) + " appeared");
    return h;
}

// Has a wait of its own because waitFor looks only in the current process.
HWND waitForPanelOf(DWORD processId, int controlId, int timeoutMs, const std::vector<HWND> &exclude) {
    HWND found = nullptr;
    if (waitUntil([&] { return (found = find(controlId, nullptr, exclude, processId)) != nullptr; }, timeoutMs))
        return found;
    throw std::runtime_error("no panel with control " + std::to_string(controlId) + " in process " +
                             std::to_string(processId));
}

// Looks once without waiting, for scripts that ask whether a panel is open right now.
std::optional<HWND> findPanel(int controlId, const std::vector<HWND> &exclude) {
    if (HWND h = find(controlId, nullptr, exclude)) return h;
    return std::nullopt;
}

HWND waitForMessageBox(int timeoutMs) {
    // The control id is unused here: the caption decides.
    HWND h = waitFor(0, "Kelmarin", {}, timeoutMs);
    if (!h) throw std::runtime_error("no message box titled Kelmarin appeared");
    return h;
}

std::string messageBoxText(HWND box) {
    char t[512] = {};
    // The text of a message box is a static with id -1, which is 0xFFFF as a word.
    GetDlgItemTextA(box, 0xFFFF, t, sizeof t);
    return t;
}

void dismissMessageBox(HWND box) {
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    waitUntilClosed(box);
}

bool waitUntilClosed(HWND window, int timeoutMs) {
    // A hidden window counts as closed too.
    return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

// Scales each axis by the window's real size and cuts off the fraction. With a layout of 350 by
// 202 and a window of 700 by 404, (240, 2) becomes (480, 4). The point counts from the window's
// corner, which is also the client corner only in a window without a frame.
POINT layoutPoint(HWND dlg, SIZE layout, double x, double y) {
    RECT r{};
    GetWindowRect(dlg, &r);
    return {LONG(x * (r.right - r.left) / layout.cx), LONG(y * (r.bottom - r.top) / layout.cy)};
}

void mouseDown(HWND dlg, POINT p, WPARAM keys) {
    // The move comes first so that the panel knows the cursor's place before the press. Posting
    // returns at once, without waiting for the panel.
    PostMessageA(dlg, WM_MOUSEMOVE, keys, MAKELPARAM(p.x, p.y));
    PostMessageA(dlg, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
}

void mouseUp(HWND dlg, POINT p) { PostMessageA(dlg, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y)); }

void click(HWND dlg, POINT p, WPARAM keys) {
    mouseDown(dlg, p, keys);
    mouseUp(dlg, p);
}

void clickLayout(HWND dlg, SIZE layout, double x, double y, WPARAM keys) {
    click(dlg, layoutPoint(dlg, layout, x, y), keys);
}

// Replaces the whole text in one step, with no key messages.
void type(HWND dlg, int id, const char *t) { SetDlgItemTextA(dlg, id, t); }

void doubleClickListItem(HWND dlg, int id, const std::string &entry) {
    HWND list = GetDlgItem(dlg, id);
    // Starting at -1 searches the whole list from the top. The entire entry must match, though not
    // its case.
    const LRESULT index = SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(entry.c_str()));
    if (index == LB_ERR) throw std::runtime_error("no list entry " + entry);
    // Scrolls the entry into view first, since the rectangle asked for next depends on the scroll
    // position.
    SendMessageA(list, LB_SETTOPINDEX, WPARAM(index), 0);
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    // The first click selects the entry; it is made a selection here outright. Posted as a press
    // and a release, a mouse move the system reports between them (a window shown under the real
    // cursor) would drag the selection to whatever entry lies under the cursor. The second press
    // then tells the list's owner of the double click on what is selected.
    SendMessageA(list, LB_SETCURSEL, WPARAM(index), 0);
    const LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
}

std::string text(HWND dlg, int id) {
    char t[256] = {};
    GetDlgItemTextA(dlg, id, t, sizeof t);
    return t;
}

// Posted, because a send would hold the script until the panel had dealt with the click.
void pressContinue(HWND dlg) { PostMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0); }

void pressEscape(HWND dlg) {
    waitForKeyboard(dlg);
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is set. It is used because GetFocus knows only the
    // calling thread's focus.
    info.cbSize = sizeof info;
    HWND target = dlg;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(dlg, nullptr), &info) && info.hwndFocus &&
        (info.hwndFocus == dlg || IsChild(dlg, info.hwndFocus)))
        target = info.hwndFocus;
    // The key goes to the focused control, as a real one would, or to the panel if the focus is
    // elsewhere. The last argument holds repeat count 1 and scan code 1; the release adds the two
    // top bits for a key that was down and is going up.
    PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageA(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

// A COLORREF has red in its low byte, so pure red 0x0000FF is returned as 0xFF0000. A point
// outside the visible area reads as CLR_INVALID, which comes out as 0xFFFFFF, the same as white.
uint32_t pixel(HWND window, POINT p) {
    HDC dc = GetDC(window);
    const COLORREF c = GetPixel(dc, p.x, p.y);
    ReleaseDC(window, dc);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

bool waitForPixel(HWND window, POINT p, uint32_t rgb, int timeoutMs) {
    return waitUntil([&] { return pixel(window, p) == rgb; }, timeoutMs);
}

uint32_t resourcePixel(const char *bitmapName, int x, int y) {
    HBITMAP bm = static_cast<HBITMAP>(
        LoadImageA(zelvar::panels::resourceModule(), bitmapName, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bm) throw std::runtime_error(std::string("no bitmap ") + bitmapName);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bm);
    const COLORREF c = GetPixel(mem, x, y);
    // A bitmap cannot be deleted while a DC has it selected, so the old one goes back first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

static RECT windowRectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

static std::string screensFolder() {
    const char *bin = std::getenv("ZELVAR_BIN");
    std::string dir = bin ? std::string(bin) + "/../screens" : "screens";
    // Fails harmlessly if the folder is already there.
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

namespace {

// The pixels of a whole window, from a DC of the window or from the screen where it stands.
std::vector<uint32_t> grab(HDC source, int left, int top, int w, int h) {
    BITMAPINFO info{};
    // The negative height puts the top row first, so pixel (x, y) is at y * w + x. Rows of 32-bit
    // pixels need no padding.
    info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, source, left, top, SRCCOPY);
    // GDI may still hold the copy in its batch; flushing makes sure that the bits are there to
    // read.
    GdiFlush();
    std::vector<uint32_t> out(static_cast<const uint32_t *>(bits), static_cast<const uint32_t *>(bits) + size_t(w) * h);
    // The top byte carries no colour and may differ between sources, which would spoil
    // comparisons.
    for (uint32_t &p : out) p &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return out;
}

// Writes what `source` shows from (left, top) on, w by h pixels, as <build>/screens/<name>.bmp.
void saveFrom(HDC source, int left, int top, int w, int h, const std::string &name) {
    const std::vector<uint32_t> px = grab(source, left, top, w, h);
    // BMP rows are padded to four bytes: 326 pixels take 978 bytes and a stride of 980.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<unsigned char> rows(size_t(stride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = px[size_t(y) * w + x];
            unsigned char *d = &rows[size_t(h - 1 - y) * stride + x * 3];  // bottom-up
            // BMP stores blue, green, red.
            d[0] = c & 255;
            d[1] = (c >> 8) & 255;
            d[2] = (c >> 16) & 255;
        }

    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = DWORD(rows.size());
    file.bfType = 0x4D42;
    // A 24-bit bitmap needs no palette, so the pixels start right after the headers, at 14 + 40 =
    // 54.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + DWORD(rows.size());
    const std::string path = screensFolder() + "/" + name + ".bmp";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(&file, sizeof file, 1, f);
    std::fwrite(&header, sizeof header, 1, f);
    std::fwrite(rows.data(), 1, rows.size(), f);
    std::fclose(f);
}

}  // namespace

void saveScreenshot(HWND window, const std::string &name) {
    const RECT r = windowRectOf(window);
    // The window DC covers the frame as well, so (0, 0) is the window's own corner.
    HDC source = GetWindowDC(window);
    saveFrom(source, 0, 0, r.right - r.left, r.bottom - r.top, name);
    ReleaseDC(window, source);
}

void saveScreenArea(const std::vector<HWND> &windows, const std::string &name) {
    RECT area{};
    for (HWND w : windows) {
        const RECT r = windowRectOf(w), sofar = area;
        // UnionRect ignores an empty rectangle, so the empty start does not pull the area towards
        // (0, 0).
        UnionRect(&area, &sofar, &r);
    }
    HDC screen = GetDC(nullptr);
    saveFrom(screen, area.left, area.top, area.right - area.left, area.bottom - area.top, name);
    ReleaseDC(nullptr, screen);
}

// False only when another window of the same process is in front. With no foreground window
// frontProcess stays 0, which differs from a real process id, so the answer is true.
bool noOtherPanelHasTheKeyboard(HWND window) {
    HWND front = GetForegroundWindow();
    if (front == window) return true;
    DWORD frontProcess = 0, process = 0;
    if (front) GetWindowThreadProcessId(front, &frontProcess);
    GetWindowThreadProcessId(window, &process);
    return frontProcess != process;
}

// Compares the window's own picture with the screen at its place; a window covered by another one
// differs there.
bool screenShows(HWND window) {
    const RECT r = windowRectOf(window);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC own = GetWindowDC(window), screen = GetDC(nullptr);
    const std::vector<uint32_t> mine = grab(own, 0, 0, w, h), shown = grab(screen, r.left, r.top, w, h);
    ReleaseDC(nullptr, screen);
    ReleaseDC(window, own);
    size_t same = 0;
    for (size_t i = 0; i < mine.size(); ++i) same += mine[i] == shown[i];
    // Two percent may differ: of the 24776 pixels of a 326 by 76 window, up to 495.
    return same * 100 >= mine.size() * 98;
}

void settle(HWND window) {
    // Adds a failure but does not throw, so the script goes on and can still close the panel.
    if (!paintNow(window)) ADD_FAILURE() << "the panel did not take its input and repaint";
}

StageProcess::StageProcess(const std::string &arguments) {
    const char *bin = std::getenv("ZELVAR_BIN");
    // The quotes keep a path with spaces together. CreateProcessA wants a writable command line,
    // hence data() on a local string.
    std::string command = "\"" + std::string(bin ? bin : ".") + "\\stage.exe\" " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_);
}

StageProcess::~StageProcess() {
    if (!started_) return;
    // A wait of zero only asks whether the process has ended; one still running is stopped so that
    // it does not outlive the test.
    if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

// Returns the exit code, or 255 if the process did not start, was killed for running too long, or
// its code could not be read.
DWORD StageProcess::wait(int timeoutMs) {
    if (!started_) return 255;
    if (WaitForSingleObject(info_.hProcess, DWORD(timeoutMs)) != WAIT_OBJECT_0) {
        kill();
        return 255;
    }
    DWORD code = 255;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

void StageProcess::kill() {
    // The handles stay open for the destructor, so wait() can still be called afterwards.
    if (started_) TerminateProcess(info_.hProcess, 1);
}

}  // namespace robot
