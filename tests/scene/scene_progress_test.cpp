// The progress window of the scene writer, seen through the recording window-system seam.
#include "emitter/scene/scene_settings.h"
#include "emitter/scene/scene_writer.h"
#include "emitter/seam.h"
#include "tests/emitter/emitter_host.h"
#include "tests/scene/scene_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelvar {

namespace {

using emittertest::EmitterHost;
using emittertest::HandEmitter;

// Runs the writer three times with a fresh host: few keyframe particles, many, and a plug-in
// scene. Each report is a pair of particle index and total.
TEST(SceneProgress, KeyframeScenesReportThinnedAndCloseThePlugInKindOpensNone) {
    struct Case {
        int particles;
        int pluginScene;
        std::vector<std::pair<int, int>> reports;
    };
    std::vector<std::pair<int, int>> every, even;
    for (int i = 0; i < 5; ++i) every.emplace_back(i, 5);
    // The whole-number step thins 300 particles to 150 reports, the last one (298, 300). With 5
    // particles the division gives 0, yet each particle is still reported.
    for (int i = 0; i < 300; i += 2) even.emplace_back(i, 300);  // 300 / 128 = 2
    const Case cases[] = {{5, 0, every}, {300, 0, even}, {5, 1, {}}};

    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.particles << " particles, plug-in scene " << c.pluginScene);
        EmitterHost host;
#ifdef _WIN32
        host.state.moduleHandle = GetModuleHandleA(nullptr);  // the test holds the string table
#endif
        const std::filesystem::path dir = scenetest::freshFolder("scene_progress");
        host.others.file = (dir / "cloud.lwo").string();
        scenetest::writeCloud(host.others.file, c.particles);
        int objectTag = 0;
        auto emitter = std::make_unique<HandEmitter>(host.state, c.particles, &objectTag);
        // Every particle gets one arc starting at 0.1 s, so its path exists and the keyframe
        // writer has positions to write.
        for (int i = 0; i < c.particles; ++i) emitter->segment(i, 0.1, {double(i), 0, 0}, {0, 1, 0});
        // The writer takes no emitter argument; it works on the instance this global points at, so
        // it must be set before writeScene.
        editedInstance = &emitter->inst;
        SceneSettings &settings = ensureSceneSettings(host.state);
        addSceneObject(host.state, "dot.lwo");
        settings.particleQuantity = c.particles;
        // A short range keeps the keyframe file small; the reports count particles, not frames.
        settings.endFrame = 2;
        settings.pluginScene = c.pluginScene;

        writeScene((dir / "out.lws").string().c_str());

        // One item per particle shows that the scene was really written, also in the case that
        // opens no window.
        EXPECT_EQ(c.particles, static_cast<int>(scenetest::parseItems(scenetest::readText(dir / "out.lws")).size()));
        const bool keyframes = c.pluginScene == 0;
        // This has to stop the test on a mismatch, because progress[0] is read next.
        ASSERT_EQ(keyframes ? 1u : 0u, host.seam.progress.size());
        if (keyframes) {
            EXPECT_EQ("Building scene", host.seam.progress[0].caption);
            EXPECT_EQ(c.reports, host.seam.progress[0].reports);
            EXPECT_TRUE(host.seam.progress[0].closed);
        }
        // Checked for both kinds of scene: no window handle may stay behind in the shared state
        // once writeScene returns.
        EXPECT_EQ(nullptr, host.state.progressWindow);
        releaseSceneSettings(host.state);
    }
}

}  // namespace
}  // namespace zelvar
