// One frame of stage's loop through the emitter module: its new time, one evaluate per point of
// an emitter object of n points that stands still, and the placement of a still object of n
// points that an output reads (reads = 1) or that nothing reads (reads = 0).
#include "stage/frame_loop.h"
#include "stage/lwob.h"
#include "stage/module_loader.h"
#include "stage/plugin_config.h"
#include "stage/services.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// A square grid of about n points, 0.1 apart.
stage::LwobObject grid(int n) {
    stage::LwobObject o;
    const int side = static_cast<int>(std::ceil(std::sqrt(n)));
    for (int i = 0; i < n; ++i) o.points.push_back({0.1f * float(i % side), 0.0f, 0.1f * float(i / side)});
    return o;
}

fs::path writeScene(int n) {
    const fs::path dir = fs::temp_directory_path() / ("stage-frame-loop-bench-" + std::to_string(n));
    fs::create_directories(dir);
    stage::writeLwob(dir / "emitter.lwo", grid(n));
    stage::writeLwob(dir / "still.lwo", grid(n));
    const std::string motion = "ObjectMotion (unnamed)\n  9\n  1\n  0 5 0 0 0 0 1 1 1 0 0 0 0 0\nEndBehavior 1\n";
    std::ofstream(dir / "s.lws") << "LWSC\n1\n\nFirstFrame 1\nLastFrame 300\nFrameStep 1\nFramesPerSecond 30\n\n"
                                 << "LoadObject emitter.lwo\n"
                                 << motion
                                 << "Plugin DisplacementHandler 1 ZELVAR\nVersion 1.00\nGravity 9.8\nVelocity 5\n"
                                    "Vrandom 0.5\nLifespan 200\nLrandom 0\nBirthrate 333.333333\nStartFrame 1\n"
                                    "Style 3\nInheritVelocity 0\nRecycle 0\nEffects 0\nEndPlugin\n"
                                 << "LoadObject still.lwo\n"
                                 << motion << "\nShowCamera 1 7\nCameraMotion (unnamed)\n  9\n  1\n"
                                 << "  0 18 -38 0 25 0 1 1 1 0 0 0 0 0\nZoomFactor 3.2\n";
    return dir / "s.lws";
}

struct NoPump : stage::MessagePump {};

// Reads every object's points, or says it reads none.
class PointReader : public stage::FrameSink {
public:
    explicit PointReader(bool reads) : reads_(reads) {}
    void frame(stage::SceneRuntime &, const stage::FrameResult &r) override {
        for (const stage::ObjectFrame &o : r.objects)
            if (!o.world.empty()) benchmark::DoNotOptimize(o.world.back());
    }
    bool readsPoints(const stage::ItemState &) const override { return reads_; }

private:
    bool reads_;
};

void frameLoop(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    stage::SceneRuntime scene(writeScene(n));
    stage::HostServices services;
    services.setScene(&scene);
    stage::PluginRegistry registry(stage::readPluginConfig(STAGE_BENCH_CONFIG));
    std::string problems;
    stage::PluginHost plugins(registry, services, scene,
                              [&problems](const stage::HandlerInstance &, const char *slot, const char *text) {
                                  problems += std::string(slot) + ": " + text + "\n";
                              });
    plugins.createAll();
    NoPump pump;
    PointReader reader(state.range(1) != 0);
    auto play = [&](int frame) {
        stage::FramePlan plan;
        plan.before = {1, 0, 1};
        plan.range = {frame, frame, 1};
        stage::runFrames(scene, plugins, plan, {&reader}, pump);
    };
    play(1);  // every path is computed at the first frame
    if (!problems.empty()) throw std::runtime_error(problems);
    int frame = 1;
    for (auto _ : state) play(frame = frame % 300 + 1);
    state.SetItemsProcessed(state.iterations() * n);
    services.setScene(nullptr);
}
BENCHMARK(frameLoop)->ArgsProduct({{10000, 50000}, {0, 1}})->ArgNames({"n", "reads"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
