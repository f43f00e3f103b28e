// A frame range gives, frame for frame, what a full run of the scene gives: on the sample scenes
// with the built modules, where particles are born, bounce and carry followers from frame to
// frame, and on a playback scene.
#include "stage/frame_loop.h"
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace stagetest;

namespace {

namespace fs = std::filesystem;

fs::path samplesDir() { return binDir().parent_path() / "samples"; }

// The rows of a CSV file by frame (the first cell), header dropped.
std::map<int, std::vector<std::string>> rowsByFrame(const fs::path &file) {
    std::map<int, std::vector<std::string>> out;
    std::vector<std::string> rows = lines(readFile(file));
    for (size_t i = 1; i < rows.size(); ++i) out[std::stoi(rows[i])].push_back(rows[i]);
    return out;
}

struct Outputs {
    std::map<int, std::vector<std::string>> positions, items, shading;
};

Outputs run(const fs::path &scene, const fs::path &dir, const std::string &frames,
            const std::vector<std::string> &extra) {
    std::vector<std::string> args = {"run",     scene.string(),           "--positions", (dir / "p.csv").string(),
                                     "--items", (dir / "i.csv").string(), "--shading",   (dir / "s.csv").string()};
    if (!frames.empty()) args.insert(args.end(), {"--frames", frames});
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = runStage(args);
    EXPECT_EQ(0, r.exitCode) << scene << " " << frames << ": " << r.err;
    return {rowsByFrame(dir / "p.csv"), rowsByFrame(dir / "i.csv"), rowsByFrame(dir / "s.csv")};
}

// Every frame of each range against the same frame of the full run, row for row.
void expectRangesMatchTheFullRun(const fs::path &scene, const std::vector<std::string> &ranges,
                                 const std::vector<std::string> &extra = {}) {
    const fs::path dir = freshDir("frame-range-" + scene.stem().string());
    const Outputs full = run(scene, dir, "", extra);
    ASSERT_FALSE(full.positions.empty()) << scene;
    for (const std::string &range : ranges) {
        SCOPED_TRACE(scene.filename().string() + " --frames " + range);
        const Outputs part = run(scene, dir, range, extra);
        const size_t dash = range.find('-');
        const int first = std::stoi(range.substr(0, dash)), last = std::stoi(range.substr(dash + 1));
        ASSERT_EQ(size_t(last - first + 1), part.positions.size());
        for (int f = first; f <= last; ++f) {
            EXPECT_EQ(full.positions.at(f), part.positions.at(f)) << "frame " << f;
            EXPECT_EQ(full.items.at(f), part.items.at(f)) << "frame " << f;
            EXPECT_EQ(full.shading.at(f), part.shading.at(f)) << "frame " << f;
        }
    }
}

}  // namespace

TEST(FrameRange, BouncingParticlesAreWhereAFullRunHasThem) {
    // At frame 60 a cold start left every particle on its emitter: the first frame the emitter
    // sees with a collision object present only computes the paths.
    expectRangesMatchTheFullRun(samplesDir() / "bounce.lws", {"60-62", "1-1", "179-179"});
}

TEST(FrameRange, CollidingParticlesAreWhereAFullRunHasThem) {
    expectRangesMatchTheFullRun(samplesDir() / "zelvar" / "collide.lws", {"45-47", "1-1", "150-150"});
}

TEST(FrameRange, FollowersRideWhereAFullRunHasThem) {
    // The followers' items and the age shader's colours as well as the particles; then riders
    // on the bouncing particles of a scene with collision objects.
    expectRangesMatchTheFullRun(samplesDir() / "agefountain.lws", {"30-32", "1-1"});
    expectRangesMatchTheFullRun(samplesDir() / "zelvar" / "star.lws", {"20-21"});
    const fs::path dir = freshDir("frame-range-riders");
    samples::SceneText riders(0, 179);
    for (int i = 0; i < 3; ++i)
        riders.loadObject((samplesDir() / "agerider.lwo").string())
            .objectMotion({samples::Key{}})
            .plugin("ItemMotionHandler", 1, "ZELVAR_Motion",
                    {"Version 1.0", std::to_string(i), "0 0 0", "5 0 0", "Align " + std::to_string(i % 2)});
    samples::writeFile((dir / "riders.lws").string(), riders.text());
    expectRangesMatchTheFullRun(samplesDir() / "bounce.lws", {"90-91", "1-1"},
                                {"--merge", (dir / "riders.lws").string()});
}

TEST(FrameRange, PlaybackPlaysWhatAFullRunPlays) {
    const fs::path dir = freshDir("frame-range-playback");
    RunResult baked = runStage({"run", (samplesDir() / "bounce.lws").string(), "--frames", "0-40", "--bake",
                                (dir / "bounce.qmf").string(), "--layout", "1"});
    ASSERT_EQ(0, baked.exitCode) << baked.err;
    samples::SceneText scene(0, 40);
    scene.loadObject((samplesDir() / "bounce_particles.lwo").string()).objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "Quandrel",
                 {"MotionDataFile " + (dir / "bounce.qmf").string(), "DeadSpot 0 -100 0", "QuandraEnd"});
    scene.camera({samples::lookAt(0, 2, -10, 0, 1, 0)});
    samples::writeFile((dir / "play.lws").string(), scene.text());
    expectRangesMatchTheFullRun(dir / "play.lws", {"20-22", "40-40"});
}

TEST(FramePlan, FramesBeforeTheRangeAreTheScenesOwn) {
    // The scene's frames from its first by its step, below the range and not past the scene's
    // last: a range far beyond the scene costs no more than the scene.
    struct Case {
        int sceneFirst, sceneLast, step, first, last;
        long long before;
        int beforeFirst, beforeLast;
    } cases[] = {
        {0, 179, 1, 60, 62, 60, 0, 59},
        {0, 179, 1, 0, 10, 0, 0, 0},
        {0, 179, 1, -5, 3, 0, 0, 0},
        {1, 30, 1, 1, 1, 0, 0, 0},
        {0, 179, 1, 2000000000, 2000000001, 180, 0, 179},
        {0, 10, 2, 5, 9, 3, 0, 4},
        {0, 10, 2, 6, 9, 3, 0, 4},
        {-10, 10, 5, 2147483647, 2147483647, 5, -10, 10},
    };
    for (const Case &c : cases) {
        stage::SceneDocument doc;
        doc.firstFrame = c.sceneFirst;
        doc.lastFrame = c.sceneLast;
        doc.frameStep = c.step;
        stage::FramePlan plan = stage::planFrames(doc, {c.first, c.last, c.step});
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " step " + std::to_string(c.step));
        EXPECT_EQ(c.before, plan.before.count());
        if (c.before > 0) {
            EXPECT_EQ(c.beforeFirst, plan.before.frame(0));
            EXPECT_EQ(c.beforeLast, plan.before.frame(plan.before.count() - 1));
        }
        EXPECT_EQ(c.first, plan.range.frame(0));
        EXPECT_EQ(c.step, plan.range.step);
    }
}
