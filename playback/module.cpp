/*
 * Ties the host to one MotionLibrary for the module's life. Start-up creates it, the host hands it
 * back as serverData to each activation, and the activation stores it for its handler class before
 * filling in the host's record. Shutdown clears those stored pointers and deletes the library. A
 * scoped hand-off separately lends the host's window to the reading progress.
 */
#include "playback/module.h"

#include "playback/displacement.h"
#include "playback/item_motion.h"
#include "playback/motion_library.h"
#include "playback/seam.h"
#include "playback/shader.h"

#include <new>

namespace quandra {

GlobalFunc *hostGlobal = nullptr;
MotionLibrary *displacementLibrary = nullptr;
MotionLibrary *shaderLibrary = nullptr;
MotionLibrary *itemMotionLibrary = nullptr;
int windowAvailable = 0;
void *progressParent = nullptr;

// Running out of memory gives the host a null pointer instead of an exception.
void *moduleStartup() { return new (std::nothrow) MotionLibrary(); }

void moduleShutdown(void *serverData) {
    MotionLibrary *library = static_cast<MotionLibrary *>(serverData);
    // Only pointers to this library are cleared, before the delete, so none is left dangling and
    // one to another library survives.
    for (MotionLibrary **copy : {&displacementLibrary, &shaderLibrary, &itemMotionLibrary})
        if (*copy == library) *copy = nullptr;
    delete library;
}

int32_t displacementActivate(int32_t version, GlobalFunc *global, void *local, void *serverData) {
    // Checked first, so a refused version leaves the module's values and the host's record
    // untouched.
    if (version != HANDLER_VERSION) return AFUNC_BADVERSION;
    hostGlobal = global;
    displacementLibrary = static_cast<MotionLibrary *>(serverData);
    fillDisplacementHandler(*static_cast<DisplacementHandler *>(local));
    return AFUNC_OK;
}

int32_t shaderActivate(int32_t version, GlobalFunc *global, void *local, void *serverData) {
    if (version != HANDLER_VERSION) return AFUNC_BADVERSION;
    hostGlobal = global;
    shaderLibrary = static_cast<MotionLibrary *>(serverData);
    fillShaderHandler(*static_cast<ShaderHandler *>(local));
    return AFUNC_OK;
}

int32_t itemMotionActivate(int32_t version, GlobalFunc *global, void *local, void *serverData) {
    if (version != HANDLER_VERSION) return AFUNC_BADVERSION;
    hostGlobal = global;
    itemMotionLibrary = static_cast<MotionLibrary *>(serverData);
    fillItemMotionHandler(*static_cast<ItemMotionHandler *>(local));
    return AFUNC_OK;
}

void *hostService(const char *name) { return hostGlobal != nullptr ? hostGlobal(name, 0) : nullptr; }

HostWindowHandOff::HostWindowHandOff() {
    const auto *display = static_cast<const HostDisplayInfo *>(hostService(HOSTDISPLAYINFO_NAME));
    // A host that shows no window (a console host) gets the progress on the console.
    if (display != nullptr && display->window != nullptr) wrapper_ = windowSeam().wrapHostWindow(display->window);
    if (wrapper_ != nullptr) {
        progressParent = wrapper_;
        windowAvailable = 1;
    } else {
        windowAvailable = 0;
    }
}

HostWindowHandOff::~HostWindowHandOff() {
    if (wrapper_ != nullptr) {
        // The parent is cleared before its wrapper goes, so it never points at a released one.
        // Without a wrapper there is nothing to undo.
        progressParent = nullptr;
        windowSeam().unwrapHostWindow(wrapper_);
        windowAvailable = 0;
    }
}

}  // namespace quandra
