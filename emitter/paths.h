// Building an emitter's particles, computing their paths lazily, and placing them.
#pragma once

#include "emitter/emitter.h"
#include "host/lwhost.h"

namespace zelvar {

// Rebuilds the particles of an instance for an object of `count` points with the given pivot:
// birth times, lifespans, noise offsets and one first segment each. Null, or the host error
// text when memory runs out (the instance then has no particles and keeps `recompute`).
LWError rebuildParticles(EmitterInstance &inst, LWItemID object, int32_t count, const Vec3 &pivot);

// The segment of the particle's path that holds time t: the last one whose start time is not
// after t (the first one when t is before every start). Walks on from `current` when that
// starts no later than t, else from `first`.
PathSegment *findSegmentAt(const Particle &particle, double t);

// The same, and also stored as the particle's `current`; null when it has no path.
PathSegment *segmentAt(Particle &particle, double t);

// The same for a frame's walk over the particles: also takes the segment's span (Particle), and
// when `current` holds t by the span it was taken from, answers without reading the path.
PathSegment *followTime(Particle &particle, double t);

// True when the particle sits still at the start of s from then on (s ends the path at rest).
inline bool restsAt(const PathSegment &s) { return !s.next && s.atRest; }

// Position and velocity on a segment at dt seconds after its start, under gravity g along -y.
Vec3 arcPosition(const PathSegment &s, double dt, double g);
Vec3 arcVelocity(const PathSegment &s, double dt, double g);

// Paths of the computing pass may be searched on the module's workers while the host goes on
// with the next points. settlePaths waits for them (and rethrows what failed there); every
// operation that reads particles' paths or changes collision objects calls it first. It is done
// by the pass's last point.
void settlePaths();
bool pathsPending(const EmitterInstance &inst);

// The evaluate operation: computing pass for the point at `evalIndex`, then the displacement.
void evaluatePoint(EmitterInstance &inst, LWDisplacementAccess &access);

// World position of a particle at time t, with its effect offset; updates its `current`.
// Before its birth and at rest: the start of its segment. An index outside the particle
// array gives (0, 0, 0).
Vec3 particlePositionAt(EmitterInstance &inst, int index, double t);

}  // namespace zelvar
