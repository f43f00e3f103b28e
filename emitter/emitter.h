// The emitter instance and the particle records its path calculation fills in.
#pragma once

#include "emitter/vecmath.h"
#include "host/lwhost.h"

#include <cstdint>

namespace zelvar {

struct PathSegment {
    PathSegment *next = nullptr;  // null at the end of the path
    double startTime = 0;  // seconds of scene time
    Vec3 startPos;  // world units
    Vec3 startVel;  // units per second
    int32_t atRest = 0;  // 1: lies still at startPos from startTime on
    int32_t extra = 0;  // cleared by the path calculation
};

struct Particle {
    int32_t pathDone = 0;
    double birthTime = 0;  // seconds; also the start time of the first segment
    Vec3 velocity;  // at the last evaluate; 0 while unborn
    int32_t lifespan = 0;  // whole frames
    int32_t turbSeed[3] = {0, 0, 0};  // noise-lattice offsets, 0 to 1023
    PathSegment *current = nullptr;
    PathSegment *first = nullptr;
    // A copy of the segment `spanOf` as it was when copied, and the start time of the one after it
    // (infinity at the path's end). The frame's walk over the particles and the displacement read
    // it in particle order instead of chasing each particle's segment through the heap; it is
    // taken again whenever `current` is another segment; whatever builds or edits a path in place
    // drops it (`spanOf` null).
    const PathSegment *spanOf = nullptr;
    double spanEnd = 0;
    PathSegment span;
};

struct EffectsSettings {
    Vec3 wind;
    Vec3 gust;
    Vec3 turb;
    double swirlSpeed = 0;
    double swirlRadius = 0;
    double swirlPhase = 0;  // degrees per particle index
    int32_t gustSeed[3] = {0, 0, 0};
    int32_t freqMin = 1;
    int32_t freqMax = 2;
    float noise[1024] = {};
};

struct EmitterInstance {
    EmitterInstance *next = nullptr;
    LWItemID objectId = nullptr;
    double velocity = 5.0;
    double velocityRandom = 0.5;
    double gravity = 9.8;
    double time = 0;
    double frame = 0;
    int32_t startFrame = 5;
    Vec3 pivot;
    int32_t pointCount = 0;
    int32_t lifespan = 10;
    double lifespanRandom = 0.3;
    double birthrate = 10.0;
    Particle *particles = nullptr;  // pointCount long, owned
    EffectsSettings *effects = nullptr;  // owned; null: no effects
    int32_t recompute = 1;
    int32_t evalIndex = 0;
    int32_t style = 1;  // 1 spherical, 2 radial, 3 directional
    int32_t inheritVelocity = 0;
    int32_t recycle = 0;
    // The item's placement at `time`, worked out by the first evaluate that needs it after each
    // new-time call (the same for every point of the pass).
    Mat4 placement;
    int32_t placementValid = 0;
};

}  // namespace zelvar
