// The progress window of the scene writer, seen through a recording window-system seam.
#include "emitter/scene/scene_settings.h"
#include "emitter/scene/scene_writer.h"
#include "emitter/seam.h"
#include "tests/scene/scene_files.h"
#include "tests/shading/fake_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct ProgressLog {
    std::vector<std::string> opened;
    std::vector<std::pair<int, int>> reports;
    int closed = 0;
};
ProgressLog progressLog;
int windowTag = 0;

class RecordingSeam : public zelvar::WindowSeam {
public:
    RecordingSeam() { zelvar::setWindowSeam(this); }
    ~RecordingSeam() override { zelvar::setWindowSeam(nullptr); }
    void showMessage(const char *, zelvar::BoxStyle) override {}
    void beep() override {}
    void *openProgress(void *, const char *caption) override {
        progressLog.opened.emplace_back(caption);
        return &windowTag;
    }
    void reportProgress(void *window, int done, int total) override {
        if (window == &windowTag) progressLog.reports.emplace_back(done, total);
    }
    void closeProgress(void *window) override {
        if (window == &windowTag) ++progressLog.closed;
    }
    bool runDialog(const char *, void *) override { return false; }
    void chooseDrawingCalls() override {}
};

}  // namespace

namespace zelvar {

namespace {

using testing::FakeHost;
using testing::HandEmitter;

TEST(SceneProgress, KeyframeScenesReportThinnedAndCloseThePlugInKindOpensNone) {
    struct Case {
        int particles;
        int pluginScene;
        std::vector<std::pair<int, int>> reports;
    };
    std::vector<std::pair<int, int>> every, even;
    for (int i = 0; i < 5; ++i) every.emplace_back(i, 5);
    for (int i = 0; i < 300; i += 2) even.emplace_back(i, 300);  // 300 / 128 = 2
    const Case cases[] = {{5, 0, every}, {300, 0, even}, {5, 1, {}}};

    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.particles << " particles, plug-in scene " << c.pluginScene);
        RecordingSeam seam;
        FakeHost host;
#ifdef _WIN32
        host.state.moduleHandle = GetModuleHandleA(nullptr);  // the test holds the string table
#endif
        const std::filesystem::path dir = scenetest::freshFolder("scene_progress");
        host.objectFile = (dir / "cloud.lwo").string();
        scenetest::writeCloud(host.objectFile, c.particles);
        int objectTag = 0;
        auto emitter = std::make_unique<HandEmitter>(host.state, c.particles, &objectTag);
        for (int i = 0; i < c.particles; ++i) emitter->segment(i, 0.1, {double(i), 0, 0}, {0, 1, 0});
        editedInstance = &emitter->inst;
        SceneSettings &settings = ensureSceneSettings(host.state);
        addSceneObject(host.state, "dot.lwo");
        settings.particleQuantity = c.particles;
        settings.endFrame = 2;
        settings.pluginScene = c.pluginScene;
        progressLog = {};

        writeScene((dir / "out.lws").string().c_str());

        EXPECT_EQ(c.particles, static_cast<int>(scenetest::parseItems(scenetest::readText(dir / "out.lws")).size()));
        const bool keyframes = c.pluginScene == 0;
        EXPECT_EQ(keyframes ? std::vector<std::string>{"Building scene"} : std::vector<std::string>{},
                  progressLog.opened);
        EXPECT_EQ(c.reports, progressLog.reports);
        EXPECT_EQ(keyframes ? 1 : 0, progressLog.closed);
        EXPECT_EQ(nullptr, host.state.progressWindow);
        releaseSceneSettings(host.state);
    }
}

}  // namespace
}  // namespace zelvar
