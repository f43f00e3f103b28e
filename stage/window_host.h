// The host's main window and message dispatch: a real (hidden) window in the win32 build, none
// natively.
#pragma once

#include "stage/frame_loop.h"
#include "stage/module_loader.h"

#include <cstdint>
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

private:
    uint32_t lastDispatch_ = 0;
    void *instance_ = nullptr;
    void *window_ = nullptr;
    std::vector<void *> filters_, idlers_;
};

}  // namespace stage
