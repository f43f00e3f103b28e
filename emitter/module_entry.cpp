// The module's exported descriptor and its startup and shutdown.
#include "emitter/module.h"

#include "emitter/seam.h"

#include "host/lwhost.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

void *startup() {
    try {
        void *handle = nullptr;
#if defined(_WIN32)
        handle = GetModuleHandleA("zelvar.p");
        if (!handle) {
            // Loaded under another file name: the module that holds this code.
            HMODULE self = nullptr;
            if (GetModuleHandleExA(
                    GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                    reinterpret_cast<LPCSTR>(&startup), &self))
                handle = self;
        }
#endif
        zelvar::setWindowSeam(&zelvar::platformSeam());
        return zelvar::moduleStartup(handle);
    } catch (...) {
        return nullptr;
    }
}

void shutdown(void *serverData) {
    try {
        zelvar::moduleShutdown(static_cast<zelvar::ModuleState *>(serverData));
    } catch (...) {}
    zelvar::setWindowSeam(nullptr);
}

}  // namespace

extern "C" {
MOD_EXPORT ModuleDescriptor _mod_descrip = {
    MOD_SYNC_WORD, MOD_DESCRIPTOR_VERSION, MOD_MACHINE_CODE, startup, shutdown, zelvar::serverTable,
};
}
