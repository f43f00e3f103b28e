// The emitter's arithmetic timed with plain loops, so that the program builds for Windows as well
// as natively: bouncing paths with roughness through the module's path step, straight frame
// steps against a collision tree, and effect offsets. Comparing two win32 trees configured with
// different code generation (the default SSE2 flags of cmake/mingw-i686.cmake against, say,
// -DCMAKE_CXX_FLAGS=-mfpmath=387) shows what the arithmetic costs under Wine.
#include "bench/collision_workload.h"
#include "emitter/collision/collision_trace.h"
#include "emitter/effects.h"
#include "emitter/emitter_handler.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zelvar;
using namespace benchwork;

namespace {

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
    // Whole paths: frame steps, hits, reflections with random directions, rests.
    TerrainCollider terrainCollider(0.3);
    const std::vector<Launch> particles = launches(2000);
    report("bouncing paths with roughness, per segment", [&] { return bouncingPaths(particles); });

    // Straight frame steps along the arcs until each first meets the terrain.
    report("frame steps against the tree, per step", [&] {
        return firstHits(particles, [&](const Vec3 &from, const Vec3 &to) {
            CollisionHit hit;
            return testSegment(from, to, terrainCollider.tree(), hit);
        });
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
    delete blown.effects;
    return sink == 12345.678 ? 1 : 0;  // keeps the offsets from being optimised away
}
