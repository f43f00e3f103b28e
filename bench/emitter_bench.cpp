// One frame of computed particles (new time plus one evaluate per point) and the computing
// pass after a rebuild, for 1k to 100k particles, against a minimal in-process host.
#include "emitter/emitter_handler.h"
#include "emitter/module.h"
#include "emitter/servers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace zelvar;

namespace {

int32_t pointCount = 0;
int objectTag = 0;

int32_t numPoints(LWItemID) { return pointCount; }
const char *fileName(LWItemID) { return "bench.lwo"; }
const LWObjectInfo objectInfo{fileName, numPoints, numPoints};

void param(LWItemID, int32_t code, double, double out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (code == LWIP_RIGHT) out[0] = 1;
    if (code == LWIP_UP) out[1] = 1;
    if (code == LWIP_FORWARD) out[2] = 1;
}
LWItemID first(int32_t, LWItemID) { return nullptr; }
LWItemID next(LWItemID) { return nullptr; }
const char *name(LWItemID) { return "bench"; }
const LWItemInfo itemInfo{first, next, name, param};
void message(const char *, const char *) {}
const LWMessageFuncs messages{message, message};
HostDisplayInfo display{nullptr, nullptr};
int32_t fileRequest(const char *, char *, char *, char *, int32_t) { return 0; }
LWSceneInfo sceneInfo{30, 0, 300, 1};

void *global(const char *service, int32_t) {
    if (!std::strcmp(service, LWOBJECTINFO_NAME)) return const_cast<LWObjectInfo *>(&objectInfo);
    if (!std::strcmp(service, LWITEMINFO_NAME)) return const_cast<LWItemInfo *>(&itemInfo);
    if (!std::strcmp(service, LWMESSAGES_NAME)) return const_cast<LWMessageFuncs *>(&messages);
    if (!std::strcmp(service, HOSTDISPLAYINFO_NAME)) return &display;
    if (!std::strcmp(service, LWFILEREQ_NAME)) return reinterpret_cast<void *>(&fileRequest);
    if (!std::strcmp(service, LWSCENEINFO_NAME)) return &sceneInfo;
    return nullptr;
}

// A fountain emitter over a disc of n points, its module started and its host services taken.
struct Fountain {
    DisplacementHandler h{};
    EmitterInstance *inst = nullptr;
    std::vector<LWDisplacementAccess> points;

    explicit Fountain(int n, int recycle = 1) {
        moduleStartup(nullptr);
        activateEmitterHandler(HANDLER_VERSION, global, &h, moduleState);
        inst = static_cast<EmitterInstance *>(h.create());
        inst->velocity = 6;
        inst->velocityRandom = 0.3;
        inst->lifespan = 45;
        // Every particle is born within the first frame, so each frame moves all of them.
        inst->birthrate = n;
        inst->startFrame = 0;
        inst->recycle = recycle;
        pointCount = n;
        for (int i = 0; i < n; ++i) {
            double r = 0.1 * std::sqrt((i + 0.5) / n), a = i * 2.39996;
            LWDisplacementAccess p{{r * std::cos(a), 0.25, r * std::sin(a)}, {}};
            points.push_back(p);
        }
    }
    ~Fountain() {
        h.destroy(inst);
        moduleShutdown(moduleState);
    }
    void frame(double t) {
        h.newTime(inst, &objectTag, static_cast<int32_t>(t * 30), t);
        for (LWDisplacementAccess &p : points) {
            std::memcpy(p.pos, p.objectPos, sizeof p.pos);
            h.evaluate(inst, &p);
        }
    }
};

// range(1): 1 recycles (102 segments a particle, 80 bytes each: 0.8 GB at 100k), 0 flies one arc.
void BM_EmitterFrame(benchmark::State &state) {
    Fountain f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    f.frame(0);  // computes the paths
    int frame = 1;
    for (auto _ : state) {
        f.frame((frame % 300) / 30.0);
        ++frame;
        benchmark::DoNotOptimize(f.points.back().pos[1]);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EmitterFrame)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 0}})
    ->ArgNames({"particles", "recycle"})
    ->Unit(benchmark::kMicrosecond);

void BM_EmitterComputePaths(benchmark::State &state) {
    Fountain f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        f.inst->recompute = 1;
        f.frame(1.0);
        benchmark::DoNotOptimize(f.points.back().pos[1]);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// A recycling particle holds maxBounces + 2 = 102 segments: 100k particles would take 0.7 GB.
BENCHMARK(BM_EmitterComputePaths)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
