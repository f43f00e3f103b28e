/*
 * Finds a particle's path segment for a time, and gives velocity and effect offset.
 */
#include "emitter/shading/particle_track.h"

#include "emitter/effects.h"
#include "emitter/paths.h"

namespace zelvar {

PathSegment *segmentAt(Particle &particle, double t) {
    PathSegment *s = findSegmentAt(particle, t);
    // Kept for shadeByAge and followParticle, which read it without searching.
    particle.current = s;
    return s;
}

// Only y changes: startVel.y 5, gravity 10 and dt 0.5 give 0.
Vec3 arcVelocity(const PathSegment &s, double dt, double gravity) {
    return {s.startVel.x, s.startVel.y - gravity * dt, s.startVel.z};
}

Vec3 effectsAt(const EmitterInstance &inst, double dt, int index) {
    if (!inst.effects) return {};
    return effectOffset(inst, dt, index);
}

}  // namespace zelvar
