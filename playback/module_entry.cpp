// The descriptor the host reads from QuandraPlay.p: six servers, all named "Quandrel".
#include "host/lwhost.h"
#include "playback/module.h"
#include "playback/seam.h"

namespace {

// The window seam is installed before the library exists, so it is in place for any file the
// library reads.
void *startup() {
    quandra::setWindowSeam(&quandra::platformSeam());
    return quandra::moduleStartup();
}

// Reverse of startup: the library is deleted while the seam is still installed.
void shutdown(void *serverData) {
    quandra::moduleShutdown(serverData);
    quandra::setWindowSeam(nullptr);
}

// The table carries no count; the all-null row marks its end.
const ServerRecord serverTable[] = {
    {"DisplacementHandler", "Quandrel", quandra::displacementActivate},
    {"DisplacementInterface", "Quandrel", quandra::displacementInterfaceActivate},
    {"ShaderHandler", "Quandrel", quandra::shaderActivate},
    {"ShaderInterface", "Quandrel", quandra::shaderInterfaceActivate},
    {"ItemMotionHandler", "Quandrel", quandra::itemMotionActivate},
    {"ItemMotionInterface", "Quandrel", quandra::itemMotionInterfaceActivate},
    {nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" {
// C linkage keeps the symbol name unmangled, so it can be looked up by name.
MOD_EXPORT ModuleDescriptor _mod_descrip = {
    MOD_SYNC_WORD, MOD_DESCRIPTOR_VERSION, MOD_MACHINE_CODE, startup, shutdown, serverTable,
};
}
