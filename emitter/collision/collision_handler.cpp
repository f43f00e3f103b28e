/*
 * Turns a scene object into something particles collide with, through the slots the host calls on
 * a displacement handler. Instances form a linked list on moduleState, and the union of their
 * boxes is kept beside it. Copying or loading an instance only takes over its settings and
 * requests a reload; the object file is read and its tree built at the next new-time call. Changes
 * to a tree, box or setting end with markForRecompute.
 */
#include "emitter/collision/collision_handler.h"

#include "emitter/collision/collision_reader.h"
#include "emitter/host_guard.h"
#include "emitter/module.h"
#include "emitter/servers.h"
#include "emitter/texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zelvar {

namespace {

CollisionInstance *asInstance(LWInstance inst) { return static_cast<CollisionInstance *>(inst); }

// Reads one settings line and converts the text behind its keyword; a missing line keeps the
// value, a line too short for its keyword gives 0.
void readSetting(const LWLoadState *state, size_t keywordLength, double &value) {
    // Zero-filled, so text that the host leaves unterminated still ends in a null.
    char line[256] = {};
    int32_t got = state->read(state->readData, line, sizeof line);
    if (got < 0) return;
    line[sizeof line - 1] = '\0';
    // With keywordLength 10, "Threshold 2.5" has 13 characters and the conversion starts at "2.5".
    // The keyword itself is not compared.
    value = std::strlen(line) > keywordLength ? std::strtod(line + keywordLength, nullptr) : 0.0;
}

void writeSetting(const LWSaveState *state, const char *format, double value) {
    char line[128];
    int length = std::snprintf(line, sizeof line, format, value);
    // snprintf returns the length the full text would have had. A threshold of 1e200 needs 218
    // characters, so the length is cut to the 127 that line really holds.
    if (length >= int(sizeof line)) length = int(sizeof line) - 1;
    state->write(state->writeData, line, length);
}

}  // namespace

void rebuildColliderBounds() {
    Vec3 lo = emptyBoxMin, hi = emptyBoxMax;
    for (const CollisionInstance *c = moduleState->colliders; c; c = c->next) {
        lo = minimum(lo, c->boundsMin);
        hi = maximum(hi, c->boundsMax);
    }
    moduleState->boundsMin = lo;
    moduleState->boundsMax = hi;
}

LWError loadCollisionObject(CollisionInstance *inst, LWItemID item) {
    inst->objectItem = item;
    if (inst->reload != 1) return nullptr;
    // Cleared before the read, so a failed load is not tried again at each new time, only after
    // collideCopy or collideLoad sets it.
    inst->reload = 0;

    const char *name = moduleState->objectInfo ? moduleState->objectInfo->filename(item) : nullptr;
    if (!name) return textOutOfMemory;
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(name, "rb"), std::fclose);
    if (!file) {
        if (moduleState->messages) moduleState->messages->error(textCannotOpenFile, "");
        return textOutOfMemory;
    }
    // The new box and tree replace the old ones only together, once both exist: a failed read
    // or build (memory running out included) leaves the instance as it was.
    std::vector<CollisionPolygon> polygons;
    CollisionBounds box;
    int read = readCollisionObject(file.get(), item, polygons, box);
    file.reset();
    if (!read) return textBadPolygon;

    std::unique_ptr<BspTree> tree = buildBsp(polygons);
    freeBsp(inst->tree);
    inst->tree = std::move(tree);
    inst->boundsMin = box.min;
    inst->boundsMax = box.max;
    // Must follow the two box assignments, which it reads through the list.
    rebuildColliderBounds();
    markForRecompute(nullptr);
    return nullptr;
}

LWInstance collideCreate() {
    if (!moduleState) return nullptr;
    auto *inst = new (std::nothrow) CollisionInstance;
    if (!inst) {
        if (moduleState->messages) moduleState->messages->error(textOutOfMemory, "");
        return nullptr;
    }
    // Walks the links rather than the instances, so an empty list needs no case of its own. The
    // merged box needs no update, as a new instance's box is empty.
    CollisionInstance **tail = &moduleState->colliders;
    while (*tail) tail = &(*tail)->next;
    *tail = inst;
    return inst;
}

void collideDestroy(LWInstance instance) {
    CollisionInstance *inst = asInstance(instance);
    if (!inst || !moduleState) return;
    // Removing the first instance rewrites moduleState->colliders itself through the same link
    // pointer.
    for (CollisionInstance **link = &moduleState->colliders; *link; link = &(*link)->next) {
        if (*link == inst) {
            *link = inst->next;
            break;
        }
    }
    // Otherwise editedInstance would point at freed memory.
    if (editedInstance == inst) editedInstance = nullptr;
    delete inst;
    // Works only after the unlinking above, or the removed box would still count.
    rebuildColliderBounds();
    markForRecompute(nullptr);
}

LWError collideCopy(LWInstance from, LWInstance to) {
    const CollisionInstance *source = asInstance(from);
    CollisionInstance *target = asInstance(to);
    target->elasticity = source->elasticity;
    target->threshold = source->threshold;
    target->roughness = source->roughness;
    // The tree and box are not copied; the target reads its own object at its next new time.
    target->reload = 1;
    markForRecompute(nullptr);
    return nullptr;
}

LWError collideLoad(LWInstance instance, const LWLoadState *state) {
    CollisionInstance *inst = asInstance(instance);
    char skipped[256];
    state->read(state->readData, skipped, sizeof skipped);  // the host's line before ours
    // The three reads must keep the order in which collideSave writes, because lines are told
    // apart by position alone.
    readSetting(state, std::strlen("Threshold "), inst->threshold);
    readSetting(state, std::strlen("Elasticity "), inst->elasticity);
    readSetting(state, std::strlen("Roughness "), inst->roughness);
    inst->reload = 1;
    freeBsp(inst->tree);
    markForRecompute(nullptr);
    return nullptr;
}

LWError collideSave(LWInstance instance, const LWSaveState *state) {
    const CollisionInstance *inst = asInstance(instance);
    writeSetting(state, "Threshold %f", inst->threshold);
    writeSetting(state, "Elasticity %f", inst->elasticity);
    writeSetting(state, "Roughness %f", inst->roughness);
    return nullptr;
}

// Frame and time are ignored: without a pending reload the tree stays as last built, even if the
// object moves.
LWError collideNewTime(LWInstance instance, LWItemID object, int32_t, double) {
    return loadCollisionObject(asInstance(instance), object);
}

// Leaves every point where it is; the instance only supplies collision data.
void collideEvaluate(LWInstance, LWDisplacementAccess *) {}

int32_t collideFlags(LWInstance) { return LWDMF_WORLD; }

int32_t activateCollideHandler(int32_t version, GlobalFunc *global, void *local, void *) {
    return guardedActivation(version, local, [global, local] {
        auto &handler = *static_cast<DisplacementHandler *>(local);
        fillInstanceSlots<collideCreate, collideDestroy, collideCopy, collideLoad, collideSave>(handler);
        handler.newTime = guarded<collideNewTime>;
        handler.evaluate = guarded<collideEvaluate>;
        handler.flags = guarded<collideFlags>;
        return acquireHostServices(global);
    });
}

}  // namespace zelvar
