// The module record, the module values, the emitter registry and the host services.
#include "emitter/module.h"

#include "emitter/scene/scene_settings.h"
#include "emitter/seam.h"

#include <new>

namespace zelvar {

// Holds the one record the module's servers share, the list of emitter instances hanging from it,
// and the host services. Startup creates the record, the first successful activation fills in the
// services, and shutdown frees it. The registry functions do nothing while there is no record.
ModuleState *moduleState = nullptr;

double secondsPerFrame = 1.0 / 30.0;
int abortRequested = 0;
int forceRecompute = 0;
void *editedInstance = nullptr;
void *editedAgeShader = nullptr;

#if defined(_WIN32)
SetPixelFunc setPixelFn = nullptr;
#endif

// The drawing calls are chosen through the window seam, which therefore has to be set before this
// runs. Returns null if memory runs out.
ModuleState *moduleStartup(void *moduleHandle) {
    if (moduleState) return moduleState;
    windowSeam().chooseDrawingCalls();
    auto *state = new (std::nothrow) ModuleState();
    if (!state) return nullptr;
    state->moduleHandle = moduleHandle;
    moduleState = state;
    return state;
}

void moduleShutdown(ModuleState *state) {
    if (!state) return;
    releaseSceneSettings(*state);
    // Cleared before the delete so that the global never points to a freed record.
    if (state == moduleState) moduleState = nullptr;
    delete state;
}

// Returns the first match in creation order if several instances have the same object.
EmitterInstance *findEmitter(LWItemID item) {
    if (!moduleState) return nullptr;
    for (EmitterInstance *e = moduleState->emitters; e; e = e->next)
        if (e->objectId == item) return e;
    return nullptr;
}

void markForRecompute(EmitterInstance *inst) {
    if (!moduleState) return;
    for (EmitterInstance *e = moduleState->emitters; e; e = e->next)
        if (!inst || e == inst) e->recompute = 1;
}

void registerEmitter(EmitterInstance *inst) {
    if (!moduleState || !inst) return;
    inst->next = nullptr;
    // `link` is the address of the pointer to change, so an empty list and the tail of a long one
    // are handled alike.
    EmitterInstance **link = &moduleState->emitters;
    while (*link) link = &(*link)->next;
    *link = inst;
}

void unregisterEmitter(EmitterInstance *inst) {
    if (!moduleState || !inst) return;
    for (EmitterInstance **link = &moduleState->emitters; *link; link = &(*link)->next)
        if (*link == inst) {
            *link = inst->next;
            // The removed instance keeps no pointer into the list.
            inst->next = nullptr;
            return;
        }
}

int32_t acquireHostServices(GlobalFunc *global) {
    if (!moduleState) return AFUNC_BADGLOBAL;
    // `messages` doubles as the mark that all six services are present, since they are stored
    // together below.
    if (moduleState->messages) return AFUNC_OK;
    if (!global) return AFUNC_BADGLOBAL;
    auto *messages = static_cast<const LWMessageFuncs *>(global(LWMESSAGES_NAME, 0));
    if (!messages) return AFUNC_BADGLOBAL;
    auto *objectInfo = static_cast<const LWObjectInfo *>(global(LWOBJECTINFO_NAME, 0));
    if (!objectInfo) return AFUNC_BADGLOBAL;
    auto *displayInfo = static_cast<const HostDisplayInfo *>(global(HOSTDISPLAYINFO_NAME, 0));
    if (!displayInfo) return AFUNC_BADGLOBAL;
    auto *itemInfo = static_cast<const LWItemInfo *>(global(LWITEMINFO_NAME, 0));
    if (!itemInfo) return AFUNC_BADGLOBAL;
    auto *fileRequest = reinterpret_cast<FileRequestFunc *>(global(LWFILEREQ_NAME, 0));
    if (!fileRequest) return AFUNC_BADGLOBAL;
    auto *sceneInfo = static_cast<const LWSceneInfo *>(global(LWSCENEINFO_NAME, 0));
    if (!sceneInfo) return AFUNC_BADGLOBAL;

    moduleState->messages = messages;
    moduleState->objectInfo = objectInfo;
    moduleState->displayInfo = displayInfo;
    moduleState->itemInfo = itemInfo;
    moduleState->fileRequest = fileRequest;
    moduleState->sceneInfo = sceneInfo;
    // A rate of 0 or below has no frame duration; the host's default of 30 stands in for it.
    double fps = sceneInfo->framesPerSecond;
    // At 25 frames per second this gives 0.04.
    secondsPerFrame = fps > 0 ? 1.0 / fps : 1.0 / 30.0;
    return AFUNC_OK;
}

}  // namespace zelvar
