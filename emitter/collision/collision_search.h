// The hit search of one frame step of a particle path against every collision object.
#pragma once

#include "emitter/vecmath.h"

#include <optional>

namespace zelvar {

struct CollisionHitResult {
    Vec3 point;  // where the straight piece first meets the surface
    Vec3 planeNormal;  // unit normal of the surface's plane at the hit
    double planeD = 0;  // plane offset: dot(planeNormal, p) + planeD = 0 on the plane
    double distance = 0;  // from `from` to the hit point
    double elasticity = 0;  // of the collision instance that reported the hit
    double threshold = 0;
    double roughness = 0;
};

// Tests the piece from-to against each collision instance of the module in list order; the
// first instance that reports a hit wins, even when another one's hit is nearer.
std::optional<CollisionHitResult> searchColliders(const Vec3 &from, const Vec3 &to);

}  // namespace zelvar
