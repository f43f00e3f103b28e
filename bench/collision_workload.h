// What the collision benchmarks share: a terrain, particles sprayed over it, and whole
// bouncing paths through the module's path step against the terrain as a collision instance.
#pragma once

#include "emitter/collision/bsp.h"
#include "emitter/collision/collision_handler.h"
#include "emitter/module.h"
#include "emitter/path_step.h"
#include "tests/collision/meshes.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace benchwork {

using namespace zelvar;

constexpr double framesPerSecond = 30;
constexpr double gravity = 9.8;

// A height-field ground of about `polygons` triangles over 100 x 100 units, open below: what
// particles fall onto.
inline PolygonList terrain(int polygons) {
    int cells = int(std::sqrt(polygons / 2.0));
    return meshes::HeightBlock(cells, cells, 100, 100, 42).polygons(false);
}

struct Launch {
    Vec3 pos, vel;
};

// Particles sprayed from above the middle of the terrain.
inline std::vector<Launch> launches(int count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> spread(-1, 1), height(8, 12);
    std::vector<Launch> out;
    for (int i = 0; i < count; ++i)
        out.push_back({{50 + 20 * spread(rng), height(rng), 50 + 20 * spread(rng)},
                       {6 * spread(rng), 4 + 3 * spread(rng), 6 * spread(rng)}});
    return out;
}

inline Vec3 arc(const Launch &l, double t) {
    return {l.pos.x + l.vel.x * t, l.pos.y + l.vel.y * t - 0.5 * gravity * t * t, l.pos.z + l.vel.z * t};
}

// Steps each particle frame by frame until its first hit (or 300 frames); counts the steps.
template <class Test>
int64_t firstHits(const std::vector<Launch> &particles, Test test) {
    int64_t steps = 0;
    for (const Launch &l : particles) {
        Vec3 from = l.pos;
        for (int k = 1; k < 300; ++k) {
            Vec3 to = arc(l, k / framesPerSecond);
            ++steps;
            if (test(from, to)) break;
            from = to;
        }
    }
    return steps;
}

// The module started with one collision instance holding a 10,000-polygon terrain; shut down
// again at the end of the scope.
class TerrainCollider {
public:
    explicit TerrainCollider(double roughness = 0) {
        moduleStartup(nullptr);
        secondsPerFrame = 1 / framesPerSecond;
        collider_ = static_cast<CollisionInstance *>(collideCreate());
        PolygonList list = terrain(10000);
        collider_->boundsMin = {0, -1, 0};
        collider_->boundsMax = {100, 4, 100};
        collider_->tree = buildBsp(list);
        collider_->reload = 0;
        collider_->roughness = roughness;
        rebuildColliderBounds();
    }
    ~TerrainCollider() {
        collideDestroy(collider_);
        moduleShutdown(moduleState);
    }
    TerrainCollider(const TerrainCollider &) = delete;
    TerrainCollider &operator=(const TerrainCollider &) = delete;
    const BspTree &tree() const { return *collider_->tree; }

private:
    CollisionInstance *collider_;
};

// Each particle's whole path, bounce after bounce, through nextPathSegment; the segments made.
inline int64_t bouncingPaths(const std::vector<Launch> &particles) {
    EmitterInstance emitter;
    emitter.gravity = gravity;
    Particle particle;
    emitter.particles = &particle;
    emitter.pointCount = 1;
    LWDisplacementAccess access{};
    int64_t segments = 0;
    for (const Launch &l : particles) {
        particle.pathDone = 1;
        PathSegment first;
        first.startPos = l.pos;
        first.startVel = l.vel;
        PathSegment *s = &first;
        for (int bounce = 0; bounce < moduleState->maxBounces && !s->atRest; ++bounce) {
            PathSegment *next = nextPathSegment(s, emitter, access);
            if (s != &first) delete s;
            if (!next) {
                s = &first;
                break;
            }
            s = next;
            ++segments;
        }
        if (s != &first) delete s;
    }
    return segments;
}

}  // namespace benchwork
