/*
 * Traces one straight piece through the tree of each collider in the module's linked list, stops
 * at the first hit and copies out its surface data with that collider's elasticity, threshold and
 * roughness.
 */
#include "emitter/collision/collision_search.h"

#include "emitter/collision/collision_handler.h"
#include "emitter/collision/collision_trace.h"
#include "emitter/module.h"

namespace zelvar {

std::optional<CollisionHitResult> searchColliders(const Vec3 &from, const Vec3 &to) {
    if (!moduleState) return std::nullopt;
    CollisionHit hit;
    hit.bestDistance = farAway;
    for (const CollisionInstance *inst = moduleState->colliders; inst; inst = inst->next) {
        // A collider without a tree is skipped, since testSegment takes the tree by reference.
        if (!inst->tree || !testSegment(from, to, *inst->tree, hit)) continue;
        CollisionHitResult result;
        result.point = hit.point;
        result.planeNormal = normalOf(hit.plane);
        result.planeD = hit.plane.d;
        result.distance = hit.distance;
        result.elasticity = inst->elasticity;
        result.threshold = inst->threshold;
        result.roughness = inst->roughness;
        return result;
    }
    return std::nullopt;
}

}  // namespace zelvar
