/*
 * Lets a test thread wait on windows that another thread owns, by polling conditions until they
 * hold or time runs out. Draining posts a numbered marker behind the input already queued and
 * learns through a temporary hook when the owning thread takes it. Painting drains first, forces
 * the redraw and drains again, while the focus waits may also bring the dialog to the front. The
 * marker counters are atomic because the hook runs on the window's thread and the waiter on its
 * own.
 */
#include "tests/winkit/robot_sync.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace robot {

// The condition is tested before the clock, so it runs at least once even with a zero time-out,
// and a change during the last sleep still counts.
bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

namespace {

// The drain marker: a message of our own, seen by a hook on the dialog's thread as that thread
// takes it from its queue. Posted messages leave a queue in the order they were posted.
UINT markerMessage() {
    static const UINT message = RegisterWindowMessageA("zelvar robot drain marker");
    return message;
}

std::atomic<unsigned> lastTaken{0};
std::atomic<unsigned> nextToken{0};

LRESULT CALLBACK watchQueue(int code, WPARAM removal, LPARAM message) {
    // A peek that leaves the message in the queue also reaches the hook; only a removal shows that
    // it was taken.
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG *m = reinterpret_cast<const MSG *>(message);
        if (m->message == markerMessage()) {
            unsigned token = unsigned(m->wParam), seen = lastTaken;
            // Raises the mark without ever lowering it: a failed exchange reloads seen, so token 5
            // arriving after 7 leaves 7.
            while (token > seen && !lastTaken.compare_exchange_weak(seen, token)) {}
        }
    }
    return CallNextHookEx(nullptr, code, removal, message);
}

HWND focusOfThread(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

bool foregroundIsOurs() {
    HWND front = GetForegroundWindow();
    DWORD process = 0;
    if (front) GetWindowThreadProcessId(front, &process);
    return front && process == GetCurrentProcessId();
}

bool nothingToPaint(HWND window) {
    if (!IsWindow(window)) return true;
    if (GetUpdateRect(window, nullptr, FALSE)) return false;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) return false;
    return true;
}

}  // namespace

bool drain(HWND window, int timeoutMs) {
    if (!IsWindow(window)) return true;
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    // The hook must be in place before the marker is posted, or the thread could take the marker
    // unseen.
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, watchQueue, nullptr, thread);
    if (!hook) return false;
    const unsigned token = ++nextToken;
    // A destroyed window loses its queued marker, so its disappearance has to end the wait too.
    bool taken = PostMessageA(window, markerMessage(), WPARAM(token), 0) &&
        waitUntil([&] { return lastTaken >= token || !IsWindow(window); }, timeoutMs);
    UnhookWindowsHookEx(hook);
    return taken;
}

bool paintNow(HWND window, int timeoutMs) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const bool ours = process == GetCurrentProcessId();  // no hook reaches another process
    if (ours && !drain(window, timeoutMs)) return false;
    // Sent to the window's own thread, which paints before the call returns.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    return waitUntil([&] { return nothingToPaint(window); }, timeoutMs) && (!ours || drain(window, timeoutMs));
}

namespace {

bool waitForFocusWhere(HWND dialog, const std::function<bool(HWND)> &wanted, int timeoutMs) {
    return waitUntil(
        [&] {
            if (wanted(focusOfThread(dialog))) return true;
            // A dialog disabled behind a message box is left alone. The focus is read again on the
            // next poll.
            if (!foregroundIsOurs() && IsWindowVisible(dialog) && IsWindowEnabled(dialog)) SetForegroundWindow(dialog);
            return false;
        },
        timeoutMs);
}

}  // namespace

bool waitForFocus(HWND dialog, HWND control, int timeoutMs) {
    return waitForFocusWhere(
        dialog, [&](HWND focus) { return focus == control; }, timeoutMs);
}

bool waitForKeyboard(HWND dialog, int timeoutMs) {
    return waitForFocusWhere(
        dialog, [&](HWND focus) { return focus && (focus == dialog || IsChild(dialog, focus)); }, timeoutMs);
}

}  // namespace robot
