#include "bench/collision_workload.h"
#include "bench/peer_paths.h"
#include "emitter/collision/bsp_internal.h"
#include "emitter/collision/collision_trace.h"
#include "emitter/workers.h"

#include <benchmark/benchmark.h>

#include <memory>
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

// The peer comparison's terrains (10,000 and 100,000 triangles) as the run reads them.
peer::TerrainSize peerTerrain(int64_t triangles) { return triangles >= 100000 ? peer::terrain100k : peer::terrain10k; }

// range(1): threads, 0 for as many as ZELVAR_THREADS allows.
void BM_PeerTreeBuild(benchmark::State &state) {
    const PolygonList source = peer::terrainPolygons(peerTerrain(state.range(0)));
    Workers workers(state.range(1) ? unsigned(state.range(1)) : configuredThreads());
    state.counters["threads"] = workers.threads();
    for (auto _ : state) {
        state.PauseTiming();
        PolygonList list = source;
        state.ResumeTiming();
        auto tree = buildBsp(list, &workers);
        benchmark::DoNotOptimize(tree.get());
        state.PauseTiming();
        state.counters["nodes"] = double(tree->partitions.size());
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PeerTreeBuild)
    ->ArgsProduct({{10000, 100000}, {1, 0}})
    ->ArgNames({"triangles", "threads"})
    ->Unit(benchmark::kMillisecond);

// The query index alone (the packed splits, the shortcut grid and the cell trees' table) of
// the peer terrains' trees, built again and again from the same tree.
void BM_PeerIndexBuild(benchmark::State &state) {
    PolygonList list = peer::terrainPolygons(peerTerrain(state.range(0)));
    auto tree = buildBsp(list);
    Workers workers(state.range(1) ? unsigned(state.range(1)) : configuredThreads());
    state.counters["threads"] = workers.threads();
    state.counters["cells"] = double(tree->index->shortcuts.cells.size());
    for (auto _ : state) {
        // A fresh index, whose memory is new to the process as it is in a run.
        state.PauseTiming();
        tree->index = std::make_unique<BspIndex>();
        state.ResumeTiming();
        buildIndex(*tree, &workers);
        benchmark::DoNotOptimize(tree->index->shortcuts.cells.data());
    }
}
BENCHMARK(BM_PeerIndexBuild)
    ->ArgsProduct({{10000, 100000}, {1, 0}})
    ->ArgNames({"triangles", "threads"})
    ->Unit(benchmark::kMillisecond);

// Every segment test the terrain run makes, in its order: items per second are segment tests
// per second on one core, with the search structures made on first need made already.
void BM_PeerSegmentTests(benchmark::State &state) {
    PolygonList list = peer::terrainPolygons(peerTerrain(state.range(0)));
    auto tree = buildBsp(list);
    const std::vector<peer::Segment> segments = peer::runSegments(*tree);
    int64_t hits = 0;
    for (auto _ : state)
        for (const peer::Segment &s : segments) {
            CollisionHit hit;
            hits += testSegment(s.from, s.to, *tree, hit);
        }
    benchmark::DoNotOptimize(hits);
    state.counters["segments"] = double(segments.size());
    state.SetItemsProcessed(int64_t(state.iterations() * segments.size()));
}
BENCHMARK(BM_PeerSegmentTests)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same tests on a tree fresh from the builder, as a run makes them: the search structures
// made on first need are made in the timed part.
void BM_PeerSegmentTestsFirstPass(benchmark::State &state) {
    const PolygonList source = peer::terrainPolygons(peerTerrain(state.range(0)));
    PolygonList list = source;
    const std::vector<peer::Segment> segments = peer::runSegments(*buildBsp(list));
    int64_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list = source;
        auto tree = buildBsp(list);
        state.ResumeTiming();
        for (const peer::Segment &s : segments) {
            CollisionHit hit;
            hits += testSegment(s.from, s.to, *tree, hit);
        }
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(hits);
    state.counters["segments"] = double(segments.size());
    state.SetItemsProcessed(int64_t(state.iterations() * segments.size()));
}
BENCHMARK(BM_PeerSegmentTestsFirstPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
