#include "bench/peer_paths.h"
#include "emitter/collision/bsp.h"
#include "emitter/collision/collision_handler.h"
#include "emitter/collision/collision_trace.h"
#include "emitter/module.h"
#include "emitter/path_step.h"
#include "emitter/workers.h"
#include "tests/collision/meshes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace zelvar;

namespace {

constexpr double framesPerSecond = 30;
constexpr double gravity = 9.8;

// A height-field ground of about `polygons` triangles over 100 x 100 units, open below: what
// particles fall onto.
PolygonList terrain(int polygons) {
    int cells = int(std::sqrt(polygons / 2.0));
    return meshes::HeightBlock(cells, cells, 100, 100, 42).polygons(false);
}

struct Launch {
    Vec3 pos, vel;
};

// Particles sprayed from above the middle of the terrain.
std::vector<Launch> launches(int count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> spread(-1, 1), height(8, 12);
    std::vector<Launch> out;
    for (int i = 0; i < count; ++i)
        out.push_back({{50 + 20 * spread(rng), height(rng), 50 + 20 * spread(rng)},
                       {6 * spread(rng), 4 + 3 * spread(rng), 6 * spread(rng)}});
    return out;
}

Vec3 arc(const Launch &l, double t) {
    return {l.pos.x + l.vel.x * t, l.pos.y + l.vel.y * t - 0.5 * gravity * t * t, l.pos.z + l.vel.z * t};
}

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
    moduleStartup(nullptr);
    secondsPerFrame = 1 / framesPerSecond;
    auto *collider = static_cast<CollisionInstance *>(collideCreate());
    PolygonList list = terrain(10000);
    collider->boundsMin = {0, -1, 0};
    collider->boundsMax = {100, 4, 100};
    collider->tree = buildBsp(list);
    collider->reload = 0;
    rebuildColliderBounds();

    std::vector<Launch> particles = launches(int(state.range(0)));
    EmitterInstance emitter;
    emitter.gravity = gravity;
    Particle particle;
    emitter.particles = &particle;
    emitter.pointCount = 1;
    LWDisplacementAccess access{};
    int64_t segments = 0;
    for (auto _ : state) {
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
    }
    state.SetItemsProcessed(segments);
    collideDestroy(collider);
    moduleShutdown(moduleState);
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

// Every segment test the terrain run makes, in its order: items per second are segment tests
// per second on one core.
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

}  // namespace

BENCHMARK_MAIN();
