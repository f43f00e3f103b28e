// The host's main window and message dispatch: a real (hidden) window in the win32 build, none
// natively.
#pragma once

#include "stage/frame_loop.h"
#include "stage/module_loader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stage {

class WindowHost : public MessagePump {
public:
    WindowHost();
    ~WindowHost() override;
    WindowHost(const WindowHost &) = delete;
    WindowHost &operator=(const WindowHost &) = delete;

    void *instance() const { return instance_; }
    void *window() const { return window_; }
    // Modules whose FilterDllMsg and ProcessDllIdle take part in dispatching.
    void watchModules(const std::vector<LoadedModule *> &modules);
    // Dispatches every waiting message, each through the modules' FilterDllMsg first; calls
    // ProcessDllIdle when the queue is empty. Between evaluate calls at most every 10 ms: a
    // look at the queue costs far more than most evaluate calls.
    void dispatch() override;
    void dispatchNow() override;
    // For batch runs: every message box shown on stage's thread is handed to `seen` (title and
    // text) and answered with its default button, so that a run never waits for a user. Without
    // it (an empty function), boxes are the user's to answer. The win32 build only: natively the
    // modules have no boxes.
    void answerMessageBoxes(std::function<void(const std::string &title, const std::string &text)> seen);

private:
    uint32_t lastDispatch_ = 0;
    void *instance_ = nullptr;
    void *window_ = nullptr;
    std::vector<void *> filters_, idlers_;
    void *boxHook_ = nullptr;
};

}  // namespace stage
