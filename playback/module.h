// The playback module's frame: module-wide values, start-up, shutdown and the handler activations.
#pragma once

#include "host/lwhost.h"

#include <cstdint>

namespace quandra {

class MotionLibrary;

// Every activation stores the global function it is given; the latest one wins.
extern GlobalFunc *hostGlobal;
// Start-up's library as each handler class last received it; new instances of the class use it.
extern MotionLibrary *displacementLibrary;
extern MotionLibrary *shaderLibrary;
extern MotionLibrary *itemMotionLibrary;
// 1 while a settings load or an open panel owns the reading; progressParent then owns the dialog.
extern int windowAvailable;
extern void *progressParent;

void *moduleStartup();
void moduleShutdown(void *serverData);

int32_t displacementActivate(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t shaderActivate(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t itemMotionActivate(int32_t version, GlobalFunc *global, void *local, void *serverData);

// For a settings load: the host's main window owns the reading progress while this lives, or
// the console gets it when the host shows none.
class HostWindowHandOff {
public:
    HostWindowHandOff();
    ~HostWindowHandOff();
    HostWindowHandOff(const HostWindowHandOff &) = delete;
    HostWindowHandOff &operator=(const HostWindowHandOff &) = delete;

private:
    void *wrapper_ = nullptr;
};

// The host's service of that name, or null when there is no host function or no service.
void *hostService(const char *name);

}  // namespace quandra
