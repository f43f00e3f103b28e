// One step of a particle path: birth, the frame-by-frame hit search, bounce, rest or rebirth.
#pragma once

#include "emitter/emitter.h"
#include "host/lwhost.h"

namespace zelvar {

// Extends the path of the particle at `inst.evalIndex` behind `segment` (its newest segment).
// On the particle's first call it also fills in the birth position and velocity of `segment`
// from the emitter point `access`. Returns the new segment, or null when the path ends.
// Throws std::bad_alloc.
PathSegment *nextPathSegment(PathSegment *segment, EmitterInstance &inst, const LWDisplacementAccess &access);

// The two halves of nextPathSegment. beginPath does the birth on the particle's first call (and
// nothing later); false when there is no path to search: the particle flies its one first arc
// (no collision object and no recycling), or there is no such particle.
bool beginPath(PathSegment *segment, EmitterInstance &inst, const LWDisplacementAccess &access);
// continuePath searches on from `segment`, the particle's newest: the frame steps, then a bounce,
// a rest or a rebirth. It reads the collision objects but changes nothing shared; only a rebirth
// (recycling) asks the host for the emitter's place and draws random numbers, as does a bounce
// off an object with roughness. `access` is the emitter point, for a rebirth.
PathSegment *continuePath(PathSegment *segment, const EmitterInstance &inst, const Particle &particle,
                          const LWDisplacementAccess &access);

// Mirror of `direction` at a plane of unit normal `normal`, bent at random by `roughness`
// (none when it is 0 or below, and then no random draw). A unit vector.
Vec3 reflectWithRoughness(const Vec3 &direction, const Vec3 &normal, double roughness);
// A unit vector from two draws of the module generator.
Vec3 randomDirection();

}  // namespace zelvar
