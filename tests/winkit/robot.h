// A second thread that drives this process's dialogs as a user would: it waits for windows,
// types into edits, clicks, presses keys, reads and dismisses message boxes, and keeps pictures.
#pragma once

#include "tests/winkit/robot_sync.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace robot {

// A visible top-level dialog of this process with that caption (not `other`); null on time-out.
HWND waitForDialog(const char *caption, HWND other = nullptr, int timeoutMs = 5000);
// A message box titled `title`; its text, then dismissed with OK. Empty when none came.
std::string takeMessageBox(const char *title, int timeoutMs = 5000);
// Whether a message box titled `title` appears within the time.
bool messageBoxAppears(const char *title, int timeoutMs);

void setText(HWND dialog, int id, const char *text);
std::string text(HWND dialog, int id);
std::string windowText(HWND wnd);
// A click on a button, posted so that whatever it opens does not block us. Press and release
// arrive together: a loss of the mouse capture between them (a focus change) cannot eat it.
void click(HWND control);
void click(HWND dialog, int id);
// Key down and up posted to the dialog's focus control, once the dialog has the keyboard.
void press(HWND dialog, UINT virtualKey);
HWND focusOf(HWND dialog);
// The selection of an edit: start and end.
std::pair<int, int> selection(HWND edit);

// The whole window, non-client area included: 0x00RRGGBB words, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
};
Picture capture(HWND wnd);
// A COLORREF as a picture word.
inline uint32_t word(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Window colour at a client point, from a DC of the window.
COLORREF pixel(HWND wnd, int x, int y);
// The whole window as a PNG under the build's screens folder; returns the PNG's Unix path
// (empty when it could not be written).
std::string screenshot(HWND wnd, const std::string &name);

}  // namespace robot
