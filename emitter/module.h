// The record every server of the module shares, the module-wide values, and the registry of
// emitter instances.
#pragma once

#include "emitter/emitter.h"
#include "host/lwhost.h"

#include <cstdint>

namespace zelvar {

struct CollisionInstance;  // emitter/collision/collision_handler.h
struct SceneSettings;  // emitter/scene/scene_settings.h

struct ModuleState {
    const LWObjectInfo *objectInfo = nullptr;
    const LWItemInfo *itemInfo = nullptr;
    const LWMessageFuncs *messages = nullptr;
    const HostDisplayInfo *displayInfo = nullptr;  // its window is the parent of every panel
    FileRequestFunc *fileRequest = nullptr;
    const LWSceneInfo *sceneInfo = nullptr;
    void *progressWindow = nullptr;  // the open progress window, if any
    uint16_t maxBounces = 100;  // follow-on segments per particle
    uint16_t maxFrames = 1000;  // frame steps searched per segment
    EmitterInstance *emitters = nullptr;
    CollisionInstance *colliders = nullptr;
    Vec3 boundsMin = emptyBoxMin;  // union of all collision objects' boxes
    Vec3 boundsMax = emptyBoxMax;
    void *moduleHandle = nullptr;  // source of dialogs, bitmaps and strings
    int32_t followerCount = 0;
    int32_t sceneObjectCount = 0;
    SceneSettings *sceneSettings = nullptr;
};

// The one module-wide pointer; null before startup and after shutdown.
extern ModuleState *moduleState;

extern double secondsPerFrame;
extern int abortRequested;
extern int forceRecompute;
extern void *editedInstance;  // instance whose emitter, collision or motion panel is open
extern void *editedAgeShader;  // instance whose age-shader panel is open

#if defined(_WIN32)
// SetPixelV on systems that have it, else SetPixel; both take (HDC, x, y, COLORREF) and return
// a 32-bit value the colour panel ignores. Chosen at startup by chooseDrawingCalls().
typedef uint32_t(__stdcall *SetPixelFunc)(void *dc, int x, int y, uint32_t colour);
extern SetPixelFunc setPixelFn;
#endif

// Startup: creates the module record with its start values (`moduleHandle` = the loaded
// module's handle, null natively) and returns it; a second call returns the same record.
ModuleState *moduleStartup(void *moduleHandle);
// Shutdown: releases the scene-builder settings and the record.
void moduleShutdown(ModuleState *state);

// The emitter-instance registry: create appends at the tail, destroy unlinks.
void registerEmitter(EmitterInstance *inst);
void unregisterEmitter(EmitterInstance *inst);

EmitterInstance *findEmitter(LWItemID item);
// With an instance: sets its recompute if it is on the list. With null: every instance.
void markForRecompute(EmitterInstance *inst);

// Asks the host for the six services once per loaded module and sets secondsPerFrame;
// AFUNC_OK or AFUNC_BADGLOBAL. A failed attempt keeps none of the services, so the next
// activation asks again instead of running with some of them missing.
int32_t acquireHostServices(GlobalFunc *global);

// The module's nine servers in table order, ended by a null class name.
extern const ServerRecord serverTable[10];

}  // namespace zelvar
