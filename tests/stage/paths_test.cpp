// Relative paths with the built modules: those in plug-in settings mean what they mean next to
// the scene (or in --content DIR), those on the command line what they mean in the shell.
#include "tests/playback/qmf_writer.h"
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stagetest;

namespace {

namespace fs = std::filesystem;

// Two particles over three frames, particle j at (10 + f, j, 0).
void writeMotion(const fs::path &file) {
    std::vector<std::vector<qmftest::Particle>> frames;
    for (int f = 0; f < 3; ++f) frames.push_back({{float(10 + f), 0, 0, 0, 1}, {float(10 + f), 1, 0, 0, 1}});
    const qmftest::Bytes b = qmftest::layout0File(frames);
    fs::create_directories(file.parent_path());
    samples::writeFile(file.string(), std::vector<uint8_t>(b.begin(), b.end()));
}

// A scene of two points played from `motion`, as written in its settings.
void writeScene(const fs::path &file, const std::string &motion) {
    fs::create_directories(file.parent_path());
    samples::writeFile((file.parent_path() / "two.lwo").string(),
                       samples::encodeLwob(samples::pointCloud({{0, 0, 0}, {1, 0, 0}}, "Dots")));
    samples::SceneText scene(0, 2);
    scene.loadObject("two.lwo").objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "Quandrel", {"MotionDataFile " + motion, "DeadSpot 0 -100 0", "QuandraEnd"});
    scene.camera({samples::lookAt(0, 0, -10, 0, 0, 0)});
    samples::writeFile(file.string(), scene.text());
}

std::vector<std::string> rows(const fs::path &csv) {
    std::vector<std::string> all = lines(readFile(csv));
    return std::vector<std::string>(all.begin() + (all.empty() ? 0 : 1), all.end());
}

const std::vector<std::string> played = {"0,1,0,10,0,0", "0,1,1,10,1,0", "1,1,0,11,0,0",
                                         "1,1,1,11,1,0", "2,1,0,12,0,0", "2,1,1,12,1,0"};

}  // namespace

TEST(StagePaths, ARelativeMotionFileIsFoundNextToTheSceneFromAnyFolder) {
    const fs::path dir = freshDir("paths-motion");
    writeMotion(dir / "scenes" / "motion" / "m.qmf");
    writeScene(dir / "scenes" / "s.lws", "motion/m.qmf");
    fs::create_directories(dir / "shell");
    // Run from a folder of its own, with relative paths on the command line.
    RunResult r = runStage({"run", "../scenes/s.lws", "--positions", "p.csv"}, {}, dir / "shell");
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(played, rows(dir / "shell" / "p.csv")) << "the output is the shell's, the motion file the scene's";
    EXPECT_FALSE(fs::exists(dir / "scenes" / "p.csv"));
    EXPECT_NE(std::string::npos, r.out.find("; wrote p.csv\n")) << r.out;
}

TEST(StagePaths, ContentFolderIsWherePluginsLookForTheirFiles) {
    const fs::path dir = freshDir("paths-content");
    writeMotion(dir / "content" / "m.qmf");
    writeScene(dir / "scenes" / "s.lws", "m.qmf");
    RunResult r = runStage({"run", "scenes/s.lws", "--content", "content", "--positions", "p.csv"}, {}, dir);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(played, rows(dir / "p.csv"));
    // Without it the file is looked for beside the scene, and the message names it.
    RunResult missing = runStage({"run", "scenes/s.lws", "--positions", "p.csv"}, {}, dir);
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_NE(std::string::npos,
              missing.err.find(boxProblem("QUANDREL.DLL") + "Can not gain read access to .QMF file. -- m.qmf"))
        << missing.err;
    RunResult noFolder = runStage({"run", "scenes/s.lws", "--content", "nowhere"}, {}, dir);
    EXPECT_EQ(1, noFolder.exitCode);
    EXPECT_NE(std::string::npos, noFolder.err.find("nowhere: cannot work in this folder: ")) << noFolder.err;
}
