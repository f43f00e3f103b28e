// How a robot thread waits for the dialogs it drives: only for conditions it can observe (a
// window, a text, a paint, the input it posted having been taken), never for a fixed time.
#pragma once

#include <windows.h>

#include <functional>

namespace robot {

// Polls until `done` holds; false when the time is up first.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Waits until the thread that owns `window` has taken from its queue every message posted to
// it before this call: the input posted so far has been handled (up to any modal loop it
// opened, which is then running). Also true when the window went away meanwhile. Only for
// windows of this process.
bool drain(HWND window, int timeoutMs = 5000);

// Paints the window and its controls now, on their own thread, and waits until nothing of
// them is left to paint; for a window of this process after its posted input has been taken.
bool paintNow(HWND window, int timeoutMs = 5000);

// Waits until `control` has the keyboard focus of its dialog's thread. A Wine without a window
// manager may hand the foreground to its desktop when a message box closes before the X server
// has moved the input focus onto it; the dialog then keeps its focus control but shows no focus.
// The wait gives the dialog the foreground again, as a user's click on it would, and then looks
// at the focus the dialog restores.
bool waitForFocus(HWND dialog, HWND control, int timeoutMs = 5000);
// The same for any control of the dialog, or the dialog itself: keys posted now reach it.
bool waitForKeyboard(HWND dialog, int timeoutMs = 5000);

}  // namespace robot
