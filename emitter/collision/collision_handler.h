// Collision instances: the "ZELVAR_Collide" displacement handler that turns a scene object
// into something particles bounce off.
#pragma once

#include "emitter/collision/bsp.h"
#include "emitter/vecmath.h"
#include "host/lwhost.h"

#include <cstdint>
#include <memory>

namespace zelvar {

struct CollisionInstance {
    CollisionInstance *next = nullptr;  // on moduleState->colliders, in creation order
    int32_t reload = 1;  // 1: read the object and rebuild the tree at the next new time
    LWItemID objectItem = nullptr;  // stored at every new-time call
    double elasticity = 0.5;  // speed factor at a bounce
    double threshold = 1.0;  // impact speeds at or below it make the particle rest
    double roughness = 0.0;  // random disturbance of the reflected direction
    Vec3 boundsMin = emptyBoxMin;  // the object's box; empty until the first load
    Vec3 boundsMax = emptyBoxMax;
    std::unique_ptr<BspTree> tree;  // null until the first successful load
};

// Stores the item; when the instance asks for a reload, reads the object into a new tree.
// Returns null or the error text for the host.
LWError loadCollisionObject(CollisionInstance *inst, LWItemID item);

// moduleState's boundsMin and boundsMax become the union of every collider's box.
void rebuildColliderBounds();

// The handler slots, as the host calls them.
LWInstance collideCreate();
void collideDestroy(LWInstance inst);
LWError collideCopy(LWInstance from, LWInstance to);
LWError collideLoad(LWInstance inst, const LWLoadState *state);
LWError collideSave(LWInstance inst, const LWSaveState *state);
LWError collideNewTime(LWInstance inst, LWItemID object, int32_t frame, double time);
void collideEvaluate(LWInstance inst, LWDisplacementAccess *access);
int32_t collideFlags(LWInstance inst);

}  // namespace zelvar
