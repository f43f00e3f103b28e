// Activation functions of the module's nine servers, in the order of the server table.
#pragma once

#include "host/lwhost.h"

namespace zelvar {

int32_t activateEmitterHandler(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateEmitterPanel(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateCollideHandler(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateCollidePanel(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateAgeShader(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateAgeShaderPanel(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateMotionHandler(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateMotionPanel(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateGlobalServer(int32_t version, GlobalFunc *global, void *local, void *serverData);

// The frame that the handler and panel activations share: a version other than the host's and
// a missing local record are refused, and no exception leaves for the host.
template <typename Body>
int32_t guardedActivation(int32_t version, void *local, Body body) {
    try {
        if (version != HANDLER_VERSION) return AFUNC_BADVERSION;
        if (!local) return AFUNC_BADLOCAL;
        return body();
    } catch (...) {
        return AFUNC_BADLOCAL;
    }
}

}  // namespace zelvar
