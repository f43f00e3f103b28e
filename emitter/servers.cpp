// The server table and the activations of the Global server and the four panels.
#include "emitter/servers.h"

#include "emitter/host_guard.h"
#include "emitter/module.h"
#include "emitter/seam.h"
#include "emitter/texts.h"

#include <cstring>
#include <new>

namespace zelvar {

// Each row gives a server class, a server name and the activation to call; a handler and its panel
// share the name. The row of nulls ends the table, so new servers go before it and the array size
// grows with them.
const ServerRecord serverTable[10] = {
    {"DisplacementHandler", "ZELVAR", activateEmitterHandler},
    {"DisplacementInterface", "ZELVAR", activateEmitterPanel},
    {"DisplacementHandler", "ZELVAR_Collide", activateCollideHandler},
    {"DisplacementInterface", "ZELVAR_Collide", activateCollidePanel},
    {"ShaderHandler", "ZELVAR_AgeShader", activateAgeShader},
    {"ShaderInterface", "ZELVAR_AgeShader", activateAgeShaderPanel},
    {"ItemMotionHandler", "ZELVAR_Motion", activateMotionHandler},
    {"ItemMotionInterface", "ZELVAR_Motion", activateMotionPanel},
    {"Global", "ZELVAR_Server", activateGlobalServer},
    {nullptr, nullptr, nullptr},
};

static void *hostWindow() {
    return moduleState && moduleState->displayInfo ? moduleState->displayInfo->window : nullptr;
}

// Runs a panel; a dialog that cannot be made is reported, and the activation goes on.
static void runPanel(const char *dialog) {
    // The dialog gets no instance argument, so callers must store it in the module values first.
    if (!windowSeam().runDialog(dialog, hostWindow())) reportDialogFailure(windowSeam());
}

// After the panel returns, the emitter is marked for recomputing whether or not the dialog could
// be shown or anything was changed.
int32_t activateEmitterPanel(int32_t version, GlobalFunc *, void *local, void *) {
    return guardedActivation(version, local, [local] {
        editedInstance = local;
        runPanel("XDLG");
        auto *inst = static_cast<EmitterInstance *>(local);
        inst->recompute = 1;
        markForRecompute(inst);
        return AFUNC_OK;
    });
}

// Unlike the emitter panel, this marks before the dialog runs and names no particular emitter.
int32_t activateCollidePanel(int32_t version, GlobalFunc *, void *local, void *) {
    return guardedActivation(version, local, [local] {
        editedInstance = local;
        markForRecompute(nullptr);
        runPanel("CDLG");
        return AFUNC_OK;
    });
}

// Needs the host's display info and refuses with a message box without it. The instance goes into
// editedAgeShader, leaving editedInstance as it was.
int32_t activateAgeShaderPanel(int32_t version, GlobalFunc *, void *local, void *) {
    return guardedActivation(version, local, [local] {
        if (!moduleState || !moduleState->displayInfo) {
            windowSeam().showMessage(textCreateParticleInstance, BoxStyle::PlainError);
            return AFUNC_BADLOCAL;
        }
        editedAgeShader = local;
        runPanel("COLORDLG");
        return AFUNC_OK;
    });
}

// Marks nothing for recomputing.
int32_t activateMotionPanel(int32_t version, GlobalFunc *, void *local, void *) {
    return guardedActivation(version, local, [local] {
        editedInstance = local;
        runPanel("MOTIONDLG");
        return AFUNC_OK;
    });
}

// Here local is a request rather than an instance. A matching name receives the module state
// itself, not a copy, so the caller shares it with the module.
int32_t activateGlobalServer(int32_t version, GlobalFunc *, void *local, void *) {
    return guardedActivation(version, local, [local] {
        auto *request = static_cast<GlobalRequest *>(local);
        if (!request->name || !moduleState) return AFUNC_BADLOCAL;
        // strcmp compares up to and including the terminating NUL: prefixes and longer names differ.
        if (std::strcmp(request->name, "ZELVAR_Server") != 0) return AFUNC_BADLOCAL;
        request->data = moduleState;
        return AFUNC_OK;
    });
}

}  // namespace zelvar
