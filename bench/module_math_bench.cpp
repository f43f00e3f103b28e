// The emitter's arithmetic timed with plain loops, so that the program builds for Windows as well
// as natively: bouncing paths with roughness through the module's path step, straight frame
// steps against a collision tree, and effect offsets. Comparing two win32 trees configured with
// different code generation (the default SSE2 flags of cmake/mingw-i686.cmake against, say,
// -DCMAKE_CXX_FLAGS=-mfpmath=387) shows what the arithmetic costs under Wine.
#include "emitter/collision/bsp.h"
#include "emitter/collision/collision_handler.h"
#include "emitter/collision/collision_trace.h"
#include "emitter/effects.h"
#include "emitter/emitter_handler.h"
#include "emitter/module.h"
#include "emitter/path_step.h"
#include "tests/collision/meshes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace zelvar;

namespace {

constexpr double framesPerSecond = 30;
constexpr double gravity = 9.8;

struct Launch {
    Vec3 pos, vel;
};

// Particles sprayed upward over the middle of a 100 x 100 terrain.
std::vector<Launch> spray(int count) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> spread(-1, 1), height(6, 10);
    std::vector<Launch> out;
    for (int i = 0; i < count; ++i)
        out.push_back({{50 + 15 * spread(rng), height(rng), 50 + 15 * spread(rng)},
                       {5 * spread(rng), 3 + 3 * spread(rng), 5 * spread(rng)}});
    return out;
}

// Best time of five runs of `work`, each repeated until it took a quarter of a second, in
// nanoseconds per item; `work` returns how many items it did.
void report(const char *name, const std::function<long long()> &work) {
    using clock = std::chrono::steady_clock;
    double best = 0;
    long long items = 0;
    for (int run = 0; run < 5; ++run) {
        long long done = 0;
        const clock::time_point start = clock::now();
        double seconds = 0;
        do {
            done += work();
            seconds = std::chrono::duration<double>(clock::now() - start).count();
        } while (seconds < 0.25);
        const double perItem = seconds * 1e9 / double(done);
        if (run == 0 || perItem < best) best = perItem;
        items = done;
    }
    std::printf("%-44s %10.1f ns per item (%lld items a run)\n", name, best, items);
}

}  // namespace

int main() {
    moduleStartup(nullptr);
    secondsPerFrame = 1 / framesPerSecond;
    auto *collider = static_cast<CollisionInstance *>(collideCreate());
    PolygonList terrain = meshes::HeightBlock(70, 70, 100, 100, 42).polygons(false);
    collider->boundsMin = {0, -1, 0};
    collider->boundsMax = {100, 4, 100};
    collider->tree = buildBsp(terrain);
    collider->reload = 0;
    collider->elasticity = 0.6;
    collider->threshold = 0.5;
    collider->roughness = 0.3;
    rebuildColliderBounds();
    const std::vector<Launch> particles = spray(2000);

    // Whole paths: frame steps, hits, reflections with random directions, rests.
    EmitterInstance emitter;
    emitter.gravity = gravity;
    Particle particle;
    emitter.particles = &particle;
    emitter.pointCount = 1;
    LWDisplacementAccess access{};
    report("bouncing paths with roughness, per segment", [&] {
        long long segments = 0;
        for (const Launch &l : particles) {
            particle.pathDone = 1;
            PathSegment first;
            first.startPos = l.pos;
            first.startVel = l.vel;
            PathSegment *s = &first;
            for (int bounce = 0; bounce < moduleState->maxBounces && !s->atRest; ++bounce) {
                PathSegment *next = nextPathSegment(s, emitter, access);
                if (s != &first) delete s;
                s = next ? next : &first;
                if (!next) break;
                ++segments;
            }
            if (s != &first) delete s;
        }
        return segments;
    });

    // Straight frame steps along the arcs until each first meets the terrain.
    const BspTree &tree = *collider->tree;
    report("frame steps against the tree, per step", [&] {
        long long steps = 0;
        for (const Launch &l : particles) {
            Vec3 from = l.pos;
            for (int k = 1; k < 300; ++k) {
                const double t = k / framesPerSecond;
                const Vec3 to{l.pos.x + l.vel.x * t, l.pos.y + l.vel.y * t - 0.5 * gravity * t * t,
                              l.pos.z + l.vel.z * t};
                CollisionHit hit;
                ++steps;
                if (testSegment(from, to, tree, hit)) break;
                from = to;
            }
        }
        return steps;
    });

    // Wind, gusts, turbulence and swirl of 1,000 particles over 100 frames.
    EmitterInstance blown;
    std::vector<Particle> crowd(1000);
    for (size_t i = 0; i < crowd.size(); ++i)
        for (int c = 0; c < 3; ++c) crowd[i].turbSeed[c] = int32_t((i * 37 + size_t(c) * 101) % 1024);
    blown.particles = crowd.data();
    blown.pointCount = int32_t(crowd.size());
    createEffects(blown);
    blown.effects->wind = {0.3, 0, -0.2};
    blown.effects->gust = {0.4, 0.1, 0.3};
    blown.effects->turb = {0.2, 0.15, 0.25};
    blown.effects->swirlSpeed = 2;
    blown.effects->swirlRadius = 0.15;
    blown.effects->swirlPhase = 0.5;
    blown.effects->freqMin = 2;
    blown.effects->freqMax = 16;
    double sink = 0;
    report("effect offsets, per particle and frame", [&] {
        for (int f = 0; f < 100; ++f)
            for (int i = 0; i < blown.pointCount; ++i) sink += effectOffset(blown, f / framesPerSecond, i).y;
        return 100LL * blown.pointCount;
    });
    blown.particles = nullptr;
    delete blown.effects;
    blown.effects = nullptr;
    collideDestroy(collider);
    moduleShutdown(moduleState);
    return sink == 12345.678 ? 1 : 0;  // keeps the offsets from being optimised away
}
