#include "bench/collision_workload.h"
#include "emitter/collision/collision_trace.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace zelvar;
using namespace benchwork;

namespace {

// The nearest crossing of from-to with any polygon, tested one by one.
bool bruteForceHit(const PolygonList &list, const Vec3 &from, const Vec3 &to) {
    Vec3 d{to.x - from.x, to.y - from.y, to.z - from.z};
    double best = 2;
    for (const CollisionPolygon &p : list)
        for (size_t i = 1; i + 1 < p.vertexCount(); ++i)
            if (auto h = meshes::hitTriangle(from, d, p.vertices[0], p.vertices[i], p.vertices[i + 1]))
                if (h->t <= 1 && h->t < best) best = h->t;
    return best <= 1;
}

void BM_BuildTree(benchmark::State &state) {
    PolygonList source = terrain(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        PolygonList list = source;
        state.ResumeTiming();
        auto tree = buildBsp(list);
        benchmark::DoNotOptimize(tree.get());
        state.PauseTiming();
        state.counters["nodes"] = double(tree->partitions.size());
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["polygons"] = double(source.size());
}
BENCHMARK(BM_BuildTree)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SegmentTestsTree(benchmark::State &state) {
    PolygonList list = terrain(10000);
    auto tree = buildBsp(list);
    std::vector<Launch> particles = launches(int(state.range(0)));
    int64_t steps = 0;
    for (auto _ : state) {
        steps += firstHits(particles, [&](const Vec3 &from, const Vec3 &to) {
            CollisionHit hit;
            return testSegment(from, to, *tree, hit);
        });
    }
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_SegmentTestsTree)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same particles' first hits searched over all 10,000 polygons; fewer particles, since
// each step costs as much as a pass over the polygons. Compare items per second.
void BM_SegmentTestsBruteForce(benchmark::State &state) {
    PolygonList list = terrain(10000);
    std::vector<Launch> particles = launches(10000);
    particles.resize(size_t(state.range(0)));
    int64_t steps = 0;
    for (auto _ : state)
        steps += firstHits(particles, [&](const Vec3 &from, const Vec3 &to) { return bruteForceHit(list, from, to); });
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_SegmentTestsBruteForce)->Arg(100)->Unit(benchmark::kMillisecond);

// Whole bouncing paths of 10,000 particles through the module's path step against a
// 10,000-polygon terrain loaded as a collision instance.
void BM_PathsThroughPathStep(benchmark::State &state) {
    TerrainCollider terrainCollider;
    std::vector<Launch> particles = launches(int(state.range(0)));
    int64_t segments = 0;
    for (auto _ : state) segments += bouncingPaths(particles);
    state.SetItemsProcessed(segments);
}
BENCHMARK(BM_PathsThroughPathStep)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
