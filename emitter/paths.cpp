// Particle building, the lazy computing pass and the displacement of each point.
#include "emitter/paths.h"

#include "emitter/collision/collision_handler.h"
#include "emitter/effects.h"
#include "emitter/emitter_handler.h"
#include "emitter/item_frame.h"
#include "emitter/module.h"
#include "emitter/path_step.h"
#include "emitter/random.h"
#include "emitter/seam.h"
#include "emitter/texts.h"
#include "emitter/workers.h"

#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace zelvar {

// Truncation towards zero, clamped to the int range (a huge or infinite lifespan stays finite).
static int32_t truncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

static void dropParticles(EmitterInstance &inst) {
    releasePaths(inst);
    delete[] inst.particles;
    inst.particles = nullptr;
    inst.pointCount = 0;
}

LWError rebuildParticles(EmitterInstance &inst, LWItemID object, int32_t count, const Vec3 &pivot) {
    if (inst.particles) dropParticles(inst);
    inst.recompute = 0;
    inst.objectId = object;
    inst.pointCount = count;
    inst.pivot = pivot;

    inst.particles = new (std::nothrow) Particle[static_cast<size_t>(count)];
    if (!inst.particles) {
        inst.pointCount = 0;
        inst.recompute = 1;
        if (moduleState && moduleState->messages && moduleState->messages->error)
            moduleState->messages->error(textParticleMemory, nullptr);
        return textOutOfMemory;
    }

    reseed(1);
    double t = 0;
    for (int32_t i = 0; i < count; ++i) {
        Particle &p = inst.particles[i];
        t += 1.0 / (inst.birthrate * 30.0);
        auto *segment = new (std::nothrow) PathSegment();
        if (!segment) {
            dropParticles(inst);
            inst.recompute = 1;
            return textOutOfMemory;
        }
        p.first = p.current = segment;
        reseed(static_cast<uint32_t>(i));
        for (int32_t &s : p.turbSeed) s = nextRandom() % 1024;
        segment->atRest = 0;
        segment->next = nullptr;
        p.pathDone = 0;
        p.birthTime = segment->startTime = inst.startFrame * secondsPerFrame + t;
        int r = nextRandom() % 2000;
        double life = inst.lifespan;
        p.lifespan = truncToInt(life + life * ((0.001 * r - 1) * inst.lifespanRandom));
        reseed(1);
    }
    return nullptr;
}

PathSegment *findSegmentAt(const Particle &particle, double t) {
    // Start times never decrease along a path, so a later time can resume from `current`.
    PathSegment *s = particle.current && particle.current->startTime <= t ? particle.current : particle.first;
    // Half-open spans: a time equal to a later segment's start belongs to that segment.
    while (s && s->next && t >= s->next->startTime) s = s->next;
    return s;
}

PathSegment *segmentAt(Particle &particle, double t) {
    PathSegment *s = findSegmentAt(particle, t);
    particle.current = s;
    return s;
}

static void takeSpan(Particle &particle, const PathSegment &s) {
    particle.spanOf = &s;
    particle.span = s;
    particle.spanEnd = s.next ? s.next->startTime : std::numeric_limits<double>::infinity();
}

PathSegment *followTime(Particle &particle, double t) {
    PathSegment *s = particle.current;
    // With the span of `current` at hand, findSegmentAt's choice of where to start and its walk's
    // first test are read from the span: the walk starts at `current` when that starts no later
    // than t (or is the first segment anyway), and goes on while t reaches the next start.
    if (s && particle.spanOf == s && (particle.span.startTime <= t || s == particle.first)) {
        if (!(t >= particle.spanEnd) || !particle.span.next) return s;
        s = particle.span.next;
        while (s->next && t >= s->next->startTime) s = s->next;
        particle.current = s;
    } else {
        s = segmentAt(particle, t);
    }
    if (s) takeSpan(particle, *s);
    return s;
}

Vec3 arcVelocity(const PathSegment &s, double dt, double g) {
    return {s.startVel.x, s.startVel.y - g * dt, s.startVel.z};
}

Vec3 arcPosition(const PathSegment &s, double dt, double g) {
    return {s.startPos.x + s.startVel.x * dt, s.startPos.y + s.startVel.y * dt - 0.5 * g * dt * dt,
            s.startPos.z + s.startVel.z * dt};
}

// Searches on from a particle's first segment, bounce after bounce, as far as a path goes.
static void extendPath(PathSegment *s, const EmitterInstance &inst, const Particle &p,
                       const LWDisplacementAccess &access) {
    PathSegment *next = continuePath(s, inst, p, access);
    if (!next) return;
    s = next;
    int c = 1;
    while (!s->atRest && c <= moduleState->maxBounces && (next = continuePath(s, inst, p, access))) {
        s->extra = 0;
        s = next;
        ++c;
    }
}

namespace {

// Paths being searched on the module's workers: their particles' births were done here, in
// point order, and nothing after a birth draws a random number or asks the host anything.
struct PendingPaths {
    EmitterInstance *inst = nullptr;
    std::vector<int32_t> particles;
};
PendingPaths pending;

// Whether the rest of a path after its birth may be searched off the host's thread: it must
// draw no random numbers (no rebirth, no bounce off a rough object) and ask the host nothing
// (no rebirth), so that its result cannot depend on when it runs.
bool searchElsewhere(const EmitterInstance &inst) {
    if (inst.recycle == 1 || !moduleState->colliders) return false;
    for (const CollisionInstance *c = moduleState->colliders; c; c = c->next)
        if (c->tree && !(c->roughness <= 0)) return false;
    return moduleWorkers().threads() > 1;
}

}  // namespace

void settlePaths() {
    if (!pending.inst) return;
    EmitterInstance &inst = *pending.inst;
    pending.inst = nullptr;
    std::vector<int32_t> done;
    done.swap(pending.particles);
    moduleWorkers().wait();
    for (int32_t i : done) {
        Particle &p = inst.particles[i];
        p.spanOf = nullptr;
        p.current = findSegmentAt(p, inst.time);
    }
}

bool pathsPending(const EmitterInstance &inst) { return pending.inst == &inst; }

// The first evaluate of a point after a rebuild works out the particle's whole path. Returns
// false when the point must stay where the host put it for this call.
static bool computePath(EmitterInstance &inst, LWDisplacementAccess &access) {
    const int32_t i = inst.evalIndex;
    Particle &p = inst.particles[i];
    if (p.pathDone) {
        if (pathsPending(inst)) settlePaths();
        return true;
    }

    if (i == 0) {
        if (moduleState->progressWindow) windowSeam().closeProgress(moduleState->progressWindow);
        void *parent = moduleState->displayInfo ? moduleState->displayInfo->window : nullptr;
        moduleState->progressWindow = windowSeam().openProgress(parent, captionPaths);
    }
    if (!abortRequested) {
        PathSegment *s = p.current ? p.current : p.first;
        p.spanOf = nullptr;  // the path is built from here on
        if (beginPath(s, inst, access)) {
            if (searchElsewhere(inst)) {
                if (pending.inst != &inst) settlePaths();
                pending.inst = &inst;
                pending.particles.push_back(i);
                moduleWorkers().submit([s, &inst, &p] { extendPath(s, inst, p, LWDisplacementAccess{}); });
            } else {
                extendPath(s, inst, p, access);
            }
        }
        p.pathDone = 1;
        // The new-time call that rebuilt the particles could only point `current` at the first
        // segment; the displacement of this very call needs the one that holds the time.
        if (!pathsPending(inst)) p.current = findSegmentAt(p, inst.time);
    }
    const int32_t done = i + 1;
    inst.evalIndex = done;
    // The window closes on the last point with every path found.
    if (done == inst.pointCount) settlePaths();
    if (moduleState->progressWindow) {
        int32_t stride = inst.pointCount / 128;
        if (inst.pointCount <= 128 || (done % stride == 0 && done < inst.pointCount - 1))
            windowSeam().reportProgress(moduleState->progressWindow, done, inst.pointCount);
        if (done == inst.pointCount) {
            windowSeam().closeProgress(moduleState->progressWindow);
            moduleState->progressWindow = nullptr;
        }
    }
    if (moduleState->colliders || abortRequested) return false;
    inst.evalIndex = i;
    return true;
}

void evaluatePoint(EmitterInstance &inst, LWDisplacementAccess &access) {
    if (!moduleState || !inst.particles || inst.evalIndex < 0 || inst.evalIndex >= inst.pointCount) return;
    if (!computePath(inst, access)) return;

    const int32_t i = inst.evalIndex;
    Particle &p = inst.particles[i];
    const PathSegment *current = p.current ? p.current : p.first;
    inst.evalIndex = i + 1;
    if (!current) return;
    if (p.spanOf != current) takeSpan(p, *current);
    const PathSegment *s = &p.span;
    const double t = inst.time;
    if (!(t >= s->startTime)) {
        p.velocity = {};  // unborn: rides on its emitter point
        return;
    }
    if (restsAt(*s)) {
        access.pos[0] = s->startPos.x;
        access.pos[1] = s->startPos.y;
        access.pos[2] = s->startPos.z;
        return;
    }
    if (!inst.placementValid) {
        const ItemFrame frame = itemFrameAt(inst.objectId, t);
        inst.placement = placementMatrix(frame, subtract(frame.position, inst.pivot));
        inst.placementValid = 1;
    }
    Vec3 placed = transformPoint(toVec3(access.objectPos), inst.placement);
    const double dt = t - s->startTime;
    // Without effects the offset is zero, and it is still added (as ever, a -0 comes out 0);
    // only the call is saved, which cost as much as the rest of this point's arithmetic.
    const Vec3 offset = inst.effects ? effectOffset(inst, dt, i) : Vec3{};
    Vec3 d = add(subtract(toVec3(access.pos), placed), offset);
    Vec3 arc = arcPosition(*s, dt, inst.gravity);
    access.pos[0] = arc.x + d.x;
    access.pos[1] = arc.y + d.y;
    access.pos[2] = arc.z + d.z;
    p.velocity = arcVelocity(*s, dt, inst.gravity);
}

Vec3 particlePositionAt(EmitterInstance &inst, int index, double t) {
    if (!inst.particles || index < 0 || index >= inst.pointCount) return {};
    const PathSegment *s = segmentAt(inst.particles[index], t);
    if (!s) return {};
    if (t >= s->startTime && !restsAt(*s)) {
        double dt = t - s->startTime;
        return add(arcPosition(*s, dt, inst.gravity), effectOffset(inst, dt, index));
    }
    return s->startPos;
}

}  // namespace zelvar
