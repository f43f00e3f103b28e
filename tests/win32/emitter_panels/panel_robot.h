// A robot that drives the module's panels from a second thread as a user would, and the
// screenshots and pixel reads the panel tests check.
#pragma once

#include "tests/winkit/robot_sync.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace robot {

// Runs `script` on its own thread while the test's thread runs a modal panel. If the script
// fails or throws, every open panel and box of this process is sent "Continue" until the test's
// thread is back from its modal call (join), so that the loop ends and the test can report.
class Robot {
public:
    explicit Robot(std::function<void()> script);
    ~Robot();
    void join();

private:
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// The visible dialog of this process that has a control with `controlId` and is not one of
// `exclude`; waits up to `timeoutMs`.
HWND waitForPanel(int controlId, std::vector<HWND> exclude = {}, int timeoutMs = 5000);
// The same for a dialog of another process (a stage.exe the test started).
HWND waitForPanelOf(DWORD processId, int controlId, int timeoutMs = 15000, const std::vector<HWND> &exclude = {});
// Same, but returns at once: none when there is no such dialog now.
std::optional<HWND> findPanel(int controlId, const std::vector<HWND> &exclude = {});
// A message box titled "Kelmarin".
HWND waitForMessageBox(int timeoutMs = 5000);
std::string messageBoxText(HWND box);
void dismissMessageBox(HWND box);
bool waitUntilClosed(HWND window, int timeoutMs = 5000);

// Window-pixel point of a layout point (pixels of the panel's background picture).
POINT layoutPoint(HWND dlg, SIZE layout, double x, double y);
void click(HWND dlg, POINT client, WPARAM keys = 0);
void mouseDown(HWND dlg, POINT client, WPARAM keys = 0);
void mouseUp(HWND dlg, POINT client);
void clickLayout(HWND dlg, SIZE layout, double x, double y, WPARAM keys = 0);
void type(HWND dlg, int id, const char *text);
// A double click on the entry of list box `id` that reads `entry`, as the mouse gives it (also in
// a panel of another process).
void doubleClickListItem(HWND dlg, int id, const std::string &entry);
std::string text(HWND dlg, int id);
// A click on the owner-drawn "Continue" button (control 1), press and release together.
void pressContinue(HWND dlg);
// Escape as typed into the panel's focused control.
void pressEscape(HWND dlg);

// 0x00RRGGBB of a client pixel.
uint32_t pixel(HWND window, POINT client);
// Waits until the pixel is `rgb`; false after the timeout.
bool waitForPixel(HWND window, POINT client, uint32_t rgb, int timeoutMs = 2000);
// 0x00RRGGBB of a pixel of a bitmap resource of the module.
uint32_t resourcePixel(const char *bitmapName, int x, int y);

// Writes the window as <build>/screens/<name>.bmp (24 bits) for the PNG step.
void saveScreenshot(HWND window, const std::string &name);
// Whether no other window of the window's process has the keyboard: the window is the foreground
// window, or none of its process is. (Wine without a window manager may hand the foreground to its
// desktop when focus events arrive late; then no panel has the keyboard, which is no panel's fault.)
bool noOtherPanelHasTheKeyboard(HWND window);
// Whether the screen shows the window as it painted itself (nothing else over it).
bool screenShows(HWND window);
// Writes what the screen shows where the windows stand, over one another as a user sees them.
void saveScreenArea(const std::vector<HWND> &windows, const std::string &name);

// A stage.exe of the build, started with `arguments` (after the program name); its panels are
// driven with the functions above. Killed when it is let go still running.
class StageProcess {
public:
    explicit StageProcess(const std::string &arguments);
    ~StageProcess();
    StageProcess(const StageProcess &) = delete;
    StageProcess &operator=(const StageProcess &) = delete;
    DWORD id() const { return info_.dwProcessId; }
    // Its exit code once it has ended; 255 when it could not be started or did not end in time
    // (it is killed then).
    DWORD wait(int timeoutMs = 60000);
    void kill();

private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

// Waits until the panel has taken the input posted to it, then repaints it and its controls
// and waits for that paint.
void settle(HWND window);

}  // namespace robot
