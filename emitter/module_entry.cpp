// The module's exported descriptor and its startup and shutdown.
#include "emitter/host_guard.h"
#include "emitter/module.h"
#include "emitter/seam.h"
#include "host/lwhost.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Starts and stops the module for the host through the exported descriptor. Startup finds the
// module's handle, sets the window seam and creates the module record; the host hands that record
// back to the stop function as its server data.
void *startModule() {
    void *handle = nullptr;
#if defined(_WIN32)
    handle = GetModuleHandleA("zelvar.p");
    if (!handle) {
        // Loaded under another file name: the module that holds this code.
        HMODULE self = nullptr;
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCSTR>(&startModule), &self))
            handle = self;
    }
#endif
    // Must come before moduleStartup(), which already calls through the seam.
    zelvar::setWindowSeam(&zelvar::platformSeam());
    return zelvar::moduleStartup(handle);
}

void stopModule(void *serverData) {
    zelvar::moduleShutdown(static_cast<zelvar::ModuleState *>(serverData));
    zelvar::setWindowSeam(nullptr);
}

}  // namespace

extern "C" {
// With the guard in place, an exception during startup gives the host a null record.
MOD_EXPORT ModuleDescriptor _mod_descrip = {
    MOD_SYNC_WORD,
    MOD_DESCRIPTOR_VERSION,
    MOD_MACHINE_CODE,
    zelvar::guarded<startModule>,
    zelvar::guarded<stopModule>,
    zelvar::serverTable,
};
}
