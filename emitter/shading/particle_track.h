// Where a particle is at a given time, read from its path without changing the path: shared by
// the follower and the scene writer.
#pragma once

#include "emitter/emitter.h"

namespace zelvar {

// Sets the particle's `current` to the segment holding t; null when the particle has no path.
PathSegment *segmentAt(Particle &particle, double t);

// True when the particle sits still at the start of s from then on (s ends the path at rest).
inline bool restsAt(const PathSegment &s) { return !s.next && s.atRest; }

// The velocity on s, dt seconds after its start, under `gravity` along -y.
Vec3 arcVelocity(const PathSegment &s, double dt, double gravity);

// The displayed offset of wind, gust, turbulence and swirl (zero without effects).
Vec3 effectsAt(const EmitterInstance &inst, double dt, int index);

}  // namespace zelvar
