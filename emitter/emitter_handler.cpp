// The emitter instance's handler operations and the "ZELVAR" handler activation.
#include "emitter/emitter_handler.h"

#include "emitter/host_guard.h"
#include "emitter/item_frame.h"
#include "emitter/module.h"
#include "emitter/paths.h"
#include "emitter/random.h"
#include "emitter/servers.h"
#include "emitter/settings.h"
#include "emitter/texts.h"

#include <new>

namespace zelvar {

// Carries an emitter instance through the host's displacement-handler calls, from creation to
// destruction. The new-time call stores the time, compares point count, object and pivot with the
// instance, and then either rebuilds the particles or moves the existing ones to that time; the
// evaluate calls that follow take the points one by one through `evalIndex`. Destroy, copy, load
// and new-time call settlePaths() before they touch instance data. The slots may throw, so the
// record holds them behind the guard.
void createEffects(EmitterInstance &inst) {
    if (!inst.effects) inst.effects = new EffectsSettings();
    EffectsSettings &e = *inst.effects;
    // The fixed seed makes the draws below repeat on each call. Their order counts too: gust seeds
    // come first, so an extra draw before the noise loop would change the whole lattice.
    reseed(1);
    e.wind = e.gust = e.turb = Vec3{};
    e.swirlSpeed = e.swirlRadius = e.swirlPhase = 0;
    // Keeps the remainder below 1024: a draw of 2500 gives 452.
    for (int32_t &s : e.gustSeed) s = nextRandom() % 1024;
    e.freqMin = 1;
    e.freqMax = 2;
    // Scales a draw to thousandths around zero: 2500 leaves 500, minus 1000 is -500, stored as
    // -0.5.
    for (float &n : e.noise) n = static_cast<float>((nextRandom() % 2000 - 1000) * 0.001);
}

// Relies on `particles` holding `pointCount` entries. The array itself stays allocated; the caller
// deletes it if it has to go.
void releasePaths(EmitterInstance &inst) {
    settlePaths();
    if (!inst.particles) return;
    for (int32_t i = 0; i < inst.pointCount; ++i) {
        Particle &p = inst.particles[i];
        for (PathSegment *s = p.first; s;) {
            // The link has to be read before the delete, as it lives in the segment being freed.
            PathSegment *next = s->next;
            delete s;
            s = next;
        }
        // With the list heads cleared, a second call finds nothing to free, and no pointer to a
        // deleted segment remains.
        p.first = p.current = nullptr;
        p.spanOf = nullptr;
        p.pathDone = 0;
    }
}

LWInstance emitterCreate() {
    auto *inst = new EmitterInstance();
    registerEmitter(inst);
    return inst;
}

void emitterDestroy(LWInstance instance) {
    auto *inst = static_cast<EmitterInstance *>(instance);
    if (!inst) return;
    // The order matters from here: the instance leaves the registry before anything is freed, so a
    // registry walk can't reach it half destroyed, and the segments go before the array that holds
    // their list heads.
    settlePaths();
    unregisterEmitter(inst);
    releasePaths(*inst);
    delete[] inst->particles;
    delete inst->effects;
    // The module-wide pointer must not outlive the instance it names.
    if (editedInstance == inst) editedInstance = nullptr;
    delete inst;
}

LWError emitterCopy(LWInstance fromInstance, LWInstance toInstance) {
    auto *from = static_cast<const EmitterInstance *>(fromInstance);
    auto *to = static_cast<EmitterInstance *>(toInstance);
    if (!from || !to || from == to) return nullptr;
    settlePaths();
    // The particle count is copied, so particles built for another count would be read past
    // their end; the copy rebuilds at its next new-time call anyway.
    if (to->particles && to->pointCount != from->pointCount) {
        releasePaths(*to);
        delete[] to->particles;
        to->particles = nullptr;
    }
    to->velocity = from->velocity;
    to->velocityRandom = from->velocityRandom;
    to->gravity = from->gravity;
    to->time = from->time;
    to->frame = from->frame;
    to->startFrame = from->startFrame;
    to->pointCount = from->pointCount;
    to->lifespan = from->lifespan;
    to->lifespanRandom = from->lifespanRandom;
    to->birthrate = from->birthrate;
    to->recycle = from->recycle;
    to->evalIndex = from->evalIndex;
    to->style = from->style;
    to->inheritVelocity = from->inheritVelocity;
    // The copied settings don't match the target's existing paths, so its next new-time call has
    // to take the rebuild branch.
    to->recompute = 1;
    to->placementValid = 0;  // worked out for the target's old time
    return nullptr;
}

LWError emitterLoad(LWInstance instance, const LWLoadState *state) {
    auto *inst = static_cast<EmitterInstance *>(instance);
    settlePaths();
    if (inst && state && state->read) loadEmitterSettings(*inst, *state);
    return nullptr;
}

LWError emitterSave(LWInstance instance, const LWSaveState *state) {
    auto *inst = static_cast<const EmitterInstance *>(instance);
    if (inst && state && state->write) saveEmitterSettings(*inst, *state);
    return nullptr;
}

// Time and frame are stored even when the host services are missing; the call then ends without an
// error and leaves the particles alone.
LWError emitterNewTime(LWInstance instance, LWItemID object, int32_t frame, double time) {
    auto *inst = static_cast<EmitterInstance *>(instance);
    if (!inst) return nullptr;
    settlePaths();
    inst->time = time;
    inst->frame = frame;
    inst->evalIndex = 0;
    inst->placementValid = 0;
    if (!moduleState || !moduleState->objectInfo || !moduleState->itemInfo) return nullptr;

    // A missing point query or a negative count is treated as an object with no points.
    int32_t n = moduleState->objectInfo->numPoints ? moduleState->objectInfo->numPoints(object) : 0;
    if (n < 0) n = 0;
    bool rebuild = n != inst->pointCount || object != inst->objectId || abortRequested;
    // The abort request is used up here: it forces this one rebuild and must not force another at
    // the next frame.
    if (rebuild) abortRequested = 0;
    // The pivot is read at time 0 whatever the current time, so only a different pivot at time 0
    // triggers a rebuild, not the passing of frames.
    Vec3 pivot = itemParam(object, LWIP_PIVOT, 0.0);
    if (pivot.x != inst->pivot.x || pivot.y != inst->pivot.y || pivot.z != inst->pivot.z) rebuild = true;
    if (rebuild || forceRecompute) {
        forceRecompute = 0;
        inst->recompute = 1;
    }
    LWError result = nullptr;
    // The flag may also have been set earlier, by a copy or by markForRecompute(), so a rebuild
    // can happen although nothing compared above has changed.
    if (inst->recompute) {
        result = rebuildParticles(*inst, object, n, pivot);
    } else {
        for (int32_t i = 0; i < inst->pointCount; ++i) followTime(inst->particles[i], time);
    }
    // Evaluation has to begin at the first point, whichever branch ran.
    inst->evalIndex = 0;
    return result;
}

void emitterEvaluate(LWInstance instance, LWDisplacementAccess *access) {
    auto *inst = static_cast<EmitterInstance *>(instance);
    if (inst && access) evaluatePoint(*inst, *access);
}

namespace {

// Memory ran out inside a path, which only the path computation of the point at `evalIndex`
// allocates: what was built stays, the point stays where the host put it, and it is counted,
// so that the next call is still for the next point.
struct PointSkipped {
    // `Result` isn't used, but the guard names it in every call to a failure answer, so the
    // parameter has to be there.
    template <typename Result>
    static void answer(LWInstance instance, LWDisplacementAccess *) noexcept {
        if (instance) ++static_cast<EmitterInstance *>(instance)->evalIndex;
    }
};

}  // namespace

// Tells the host that the displacement works in world coordinates.
int32_t emitterFlags(LWInstance) { return LWDMF_WORLD; }

void fillEmitterHandler(DisplacementHandler &handler) {
    fillInstanceSlots<emitterCreate, emitterDestroy, emitterCopy, emitterLoad, emitterSave>(handler);
    handler.newTime = guarded<emitterNewTime>;
    // Evaluate needs its own failure answer: the default one would leave `evalIndex` behind, and
    // each later point would get its predecessor's path.
    handler.evaluate = guarded<emitterEvaluate, PointSkipped>;
    handler.flags = guarded<emitterFlags>;
}

// The guard has already refused a wrong version and a null `local` when the body runs, so the cast
// has a record to work on. The slots are filled before the services are requested, and the result
// of that request becomes the activation's result.
int32_t activateEmitterHandler(int32_t version, GlobalFunc *global, void *local, void *) {
    return guardedActivation(version, local, [global, local] {
        fillEmitterHandler(*static_cast<DisplacementHandler *>(local));
        return acquireHostServices(global);
    });
}

}  // namespace zelvar
