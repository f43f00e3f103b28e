// Point and segment queries against a solid BSP tree.
#pragma once

#include "emitter/collision/bsp.h"

namespace zelvar {

// The state of one collision search. bestDistance is reset by the caller before each frame
// step and carries over between the trees tested in that step; only a hit lowers it.
struct CollisionHit {
    Vec3 from;  // start of the current test; distances are measured from it
    Vec3 point;  // the hit point
    Plane plane;  // the surface's plane at the hit point
    double distance = 0;  // from `from` to `point`
    double bestDistance = farAway;
    bool reachedInside = false;  // the current trace passed through an 'i' leaf
    bool reachedOutside = false;  // ... through an 'o' leaf
    bool crossingRecorded = false;  // the current trace recorded a surface crossing
    const BspTree *tree = nullptr;
};

// The queries keep their own stacks and may be called from several threads at once.

// 1 outside, -1 inside, 0 on the surface; with 0, the surface's plane goes to *surfacePlane.
int classifyPoint(const Vec3 &p, const BspTree &tree, Plane *surfacePlane = nullptr);

// Whether the piece from-to meets the surface; on a hit, hit point, plane and distance are set.
// A piece that ends on the surface hits there unless it passed through the solid; one that
// starts on the surface and ends inside hits at its start.
bool testSegment(const Vec3 &from, const Vec3 &to, const BspTree &tree, CollisionHit &hit);

}  // namespace zelvar
