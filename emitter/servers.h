// Activation functions of the module's nine servers, in the order of the server table.
#pragma once

#include "host/lwhost.h"

namespace zelvar {

// The nine activations share one signature because serverTable holds them in the same column.
int32_t activateEmitterHandler(int32_t version, GlobalFunc *global, void *local, void *serverData);
// The panel activations treat local as the instance to edit and keep it in the module values while
// their dialog runs.
int32_t activateEmitterPanel(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateCollideHandler(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateCollidePanel(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateAgeShader(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateAgeShaderPanel(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateMotionHandler(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t activateMotionPanel(int32_t version, GlobalFunc *global, void *local, void *serverData);
// Expects local to point to a GlobalRequest, whose data field it fills on success.
int32_t activateGlobalServer(int32_t version, GlobalFunc *global, void *local, void *serverData);

}  // namespace zelvar
