// Path segments: birth by spray pattern, the frame-step hit search, bounces and rebirth.
#include "emitter/path_step.h"

#include "emitter/collision/collision_polygon.h"
#include "emitter/collision/collision_search.h"
#include "emitter/item_frame.h"
#include "emitter/module.h"
#include "emitter/paths.h"
#include "emitter/random.h"

#include <cmath>

namespace zelvar {

Vec3 randomDirection() {
    double a = std::fmod(static_cast<double>(nextRandom()), 6.283185);
    double x = std::sin(a);
    double y = std::cos(a);
    double b = std::fmod(static_cast<double>(nextRandom()), 6.283185);
    double f = std::sin(y);
    x = std::sin(b) * f;
    double z = std::cos(b) * f;
    return normalise({x, y, z});
}

Vec3 reflectWithRoughness(const Vec3 &direction, const Vec3 &normal, double roughness) {
    Vec3 d = normalise(direction);
    Vec3 r = normalise(subtract(d, scale(normal, 2 * dot(normal, d))));
    if (roughness <= 0) return r;
    Vec3 q = randomDirection();
    Vec3 p = cross(r, q);
    double k = dot(normal, r);
    double s = randomFraction() * roughness * std::fabs(k);
    return normalise(add(r, scale(subtract(p, r), s)));
}

// Start position and velocity of a segment that begins at the emitter at time t; the emitter's
// own velocity, when inherited, is its displacement over `inheritSpan` seconds before t.
static void emit(PathSegment &segment, const EmitterInstance &inst, const LWDisplacementAccess &access, double t,
                 double inheritSpan) {
    const ItemFrame frame = itemFrameAt(inst.objectId, t);
    const Vec3 &w = frame.position;
    Vec3 inherited;
    if (inst.inheritVelocity == 1) inherited = subtract(w, itemParam(inst.objectId, LWIP_W_POSITION, t - inheritSpan));

    Mat4 m = placementMatrix(frame, subtract(w, inst.pivot));
    Vec3 birth = toVec3(access.objectPos);
    segment.startPos = transformPoint(birth, m);

    Vec3 direction;
    switch (inst.style) {
        case 2: {
            Vec3 u = normalise({birth.x - inst.pivot.x, 0, birth.z - inst.pivot.z});
            direction = normalise(transformPoint(u, m));
            break;
        }
        case 3: direction = normalise(frame.up); break;
        default:  // 1, and any unknown style, sprays outward from the item's centre
            direction = normalise(subtract(segment.startPos, w));
            break;
    }
    double speed = inst.velocity + randomFraction() * inst.velocityRandom * inst.velocity;
    segment.startVel = scale(direction, speed);
    if (inst.inheritVelocity == 1) segment.startVel = add(segment.startVel, inherited);
}

PathSegment *nextPathSegment(PathSegment *segment, EmitterInstance &inst, const LWDisplacementAccess &access) {
    if (!segment || !moduleState || !inst.particles || inst.evalIndex < 0 || inst.evalIndex >= inst.pointCount)
        return nullptr;
    Particle &particle = inst.particles[inst.evalIndex];
    const double h = secondsPerFrame;
    const double g = inst.gravity;
    const bool recycling = inst.recycle == 1;

    if (!particle.pathDone) {
        emit(*segment, inst, access, segment->startTime, 1.0);
        if (!moduleState->colliders && !recycling) {
            segment->atRest = 0;
            return nullptr;
        }
        particle.pathDone = 1;
    }

    // The planes' tolerance: a particle this close to the union box still counts as in it.
    const double floorY = moduleState->boundsMin.y - EPSILON;
    const double ceilingY = moduleState->boundsMax.y - EPSILON;
    bool search = moduleState->colliders != nullptr;
    if (g > 0 && segment->startPos.y < floorY) search = false;
    if (g < 0 && segment->startPos.y > ceilingY) search = false;

    Vec3 from = segment->startPos;
    for (int k = 1; search && k < moduleState->maxFrames && (!recycling || k < particle.lifespan); ++k) {
        Vec3 to = arcPosition(*segment, k * h, g);
        if (auto hit = searchColliders(from, to)) {
            double stepLength = length(subtract(to, from));
            double along = stepLength > 0 ? hit->distance / stepLength : 0;
            double dt = (k - 1) * h + along * h;
            auto *next = new PathSegment();
            next->startTime = segment->startTime + dt;
            next->startPos = hit->point;
            Vec3 u = {segment->startVel.x, segment->startVel.y - g * dt, segment->startVel.z};
            double s = length(u);
            if (s > hit->threshold) {
                // A standstill (possible only with a negative threshold) has no direction to mirror.
                Vec3 reflected =
                    s > 0 ? reflectWithRoughness(scale(u, 1 / s), hit->planeNormal, hit->roughness) : Vec3{};
                next->startVel = setLength(reflected, s * hit->elasticity);
                next->atRest = 0;
            } else {
                next->atRest = 1;
            }
            segment->next = next;
            return next;
        }
        if (g > 0 && to.y < floorY) break;
        if (g < 0 && to.y > ceilingY) break;
        from = to;
    }

    if (recycling) {
        auto *next = new PathSegment();
        // A lifespan below 0 (a random share above 1) would place the rebirth before the
        // segment it follows; it counts as 0 so that start times never decrease along a path.
        next->startTime = segment->startTime + (particle.lifespan > 0 ? particle.lifespan : 0) * h;
        emit(*next, inst, access, next->startTime, h);
        next->atRest = 0;
        segment->next = next;
        return next;
    }
    segment->atRest = 0;
    segment->next = nullptr;
    return nullptr;
}

}  // namespace zelvar
