// Chains of nested items: the time to read a scene (with its ParentObject loop check) and to
// place every item once should grow linearly with the length of the chain.
#include "stage/lwsc.h"
#include "stage/scene_runtime.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// `count` nulls, each parented to the one before, half a unit along x and pitched a degree.
std::string chainScene(int count) {
    std::string s = "LWSC\n1\n\nFirstFrame 1\nLastFrame 1\nFrameStep 1\nFramesPerSecond 30\n\n";
    for (int k = 1; k <= count; ++k) {
        s += "AddNullObject n" + std::to_string(k) +
            "\nObjectMotion (unnamed)\n  9\n  1\n  0.5 0 0 0 1 0 1 1 1 0 0 0 0 0\n";
        if (k > 1) s += "ParentObject " + std::to_string(k - 1) + "\n";
    }
    return s;
}

void readChain(benchmark::State &state) {
    const std::string text = chainScene(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(stage::parseScene(text, "chain.lws"));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(readChain)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// Every item's world placement at one time, as the items output asks for them.
void placeChain(benchmark::State &state) {
    stage::SceneRuntime scene(stage::parseScene(chainScene(int(state.range(0))), "chain.lws"), "");
    double t = 0;
    for (auto _ : state) {
        scene.setCurrentTime(t += 1.0 / 30);
        for (const stage::ItemState &item : scene.items()) benchmark::DoNotOptimize(scene.worldPlacement(item, t));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(placeChain)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
