// The emitter through stage and the built module: flights, rebirth, saved settings, repeatability.
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Pos {
    double x, y, z;
};

// frame -> point -> world position, of object 1.
using Track = std::map<int, std::map<int, Pos>>;

// Row 0 is skipped as the header, and rows that do not parse as three integers and three numbers,
// or that belong to another object, are dropped without a message. Indexing a Track with [] adds a
// zero Pos for a missing frame or point, so tests check sizes before they index; afterwards a
// missing row would look like a particle at the origin.
Track readPositions(const std::filesystem::path &csv) {
    Track track;
    std::vector<std::string> rows = stagetest::lines(stagetest::readFile(csv));
    for (size_t i = 1; i < rows.size(); ++i) {
        int frame, object, point;
        Pos p;
        // The count of 6 is tested first, so object is read only when sscanf has filled every
        // variable.
        if (std::sscanf(rows[i].c_str(), "%d,%d,%d,%lf,%lf,%lf", &frame, &object, &point, &p.x, &p.y, &p.z) == 6 &&
            object == 1)
            track[frame][point] = p;
    }
    return track;
}

// Builds the setting lines in the order and number format that SavedSceneKeepsTheSettings compares
// as text. %f writes six decimals, so a velocity of 3.5 becomes "Velocity 3.500000"; another
// format here would break that comparison.
std::vector<std::string> settings(int style, double velocity, double vrandom, double birthrate, int startFrame,
                                  int lifespan, int recycle, const std::vector<std::string> &effects = {}) {
    char buffer[64];
    std::vector<std::string> l = {"Version 1.00", "Gravity 9.800000"};
    std::snprintf(buffer, sizeof buffer, "Velocity %f", velocity);
    l.push_back(buffer);
    std::snprintf(buffer, sizeof buffer, "Vrandom %f", vrandom);
    l.push_back(buffer);
    l.push_back("Lifespan " + std::to_string(lifespan));
    l.push_back("Lrandom 0.000000");
    std::snprintf(buffer, sizeof buffer, "Birthrate %f", birthrate);
    l.push_back(buffer);
    // The start frame is passed as an int but written as a decimal number: 4 becomes "StartFrame
    // 4.000000".
    std::snprintf(buffer, sizeof buffer, "StartFrame %f", static_cast<double>(startFrame));
    l.push_back(buffer);
    l.push_back("Style " + std::to_string(style));
    l.push_back("InheritVelocity 0");
    l.push_back("Recycle " + std::to_string(recycle));
    if (effects.empty()) {
        l.push_back("Effects 0");
    } else {
        // The 1 is a flag and not a count: five effect lines still follow a single "Effects 1".
        l.push_back("Effects 1");
        l.insert(l.end(), effects.begin(), effects.end());
    }
    return l;
}

// Writes a scene of one emitter object with the given points and settings into a fresh folder.
std::filesystem::path writeScene(const std::string &name, const std::vector<samples::Point> &points,
                                 const std::vector<std::string> &lines, int lastFrame,
                                 const std::vector<samples::Key> &motion = {samples::Key{}}) {
    std::filesystem::path dir = stagetest::freshDir(name);
    // The object goes into the same folder as the scene, because the scene names it by its bare
    // file name.
    samples::writeFile((dir / "points.lwo").string(), samples::encodeLwob(samples::pointCloud(points, "Particles")));
    samples::SceneText scene(0, lastFrame);
    // This is the only object loaded, so it is the object 1 that readPositions keeps.
    scene.loadObject("points.lwo").objectMotion(motion).plugin("DisplacementHandler", 1, "ZELVAR", lines);
    scene.camera({samples::lookAt(0, 2, -10, 0, 1, 0)});
    samples::writeFile((dir / "scene.lws").string(), scene.text());
    return dir;
}

// Each run on the same folder writes the same p.csv, so a caller that needs two results must read
// the first before running again. A non-zero exit is recorded with the program's error text, but
// the positions are still read. Extra arguments go after the run's own.
Track run(const std::filesystem::path &dir, const std::vector<std::string> &extra = {}) {
    std::vector<std::string> args = {"run", (dir / "scene.lws").string(), "--positions", (dir / "p.csv").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    stagetest::RunResult r = stagetest::runStage(args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    return readPositions(dir / "p.csv");
}

}  // namespace

// The lifespan is only 10 frames, so the check at frame 31 also shows that a particle without
// Recycle flies on after its lifespan ends.
TEST(EmitterStage, OneSecondOfFlight) {
    // Born at 1 / (30 x birthrate 1) s = frame 1; a second later it is 5 - 4.9 = 0.1 up.
    std::filesystem::path dir = writeScene("emitter_flight", {{0, 0, 0}}, settings(3, 5, 0, 1, 0, 10, 0), 40);
    Track t = run(dir);
    ASSERT_EQ(41u, t.size());
    EXPECT_EQ(0, t[0][0].y) << "unborn: on its point";
    EXPECT_NEAR(0.1, t[31][0].y, 1e-6);
    // One frame after birth t is 1/30 s, so the height is 5/30 - 4.9/900, about 0.161.
    EXPECT_NEAR(5.0 / 30 - 4.9 / 900, t[2][0].y, 1e-6);
    EXPECT_NEAR(0, t[31][0].x, 1e-9);
}

TEST(EmitterStage, FountainRisesAndFallsThenIsReborn) {
    std::vector<samples::Point> disc;
    // i % 10 and i / 10 lay the 100 points on a 10 by 10 grid with a step of 0.001, all at height
    // 0.25. The patch is so small that the starting place hardly affects the flight.
    for (int i = 0; i < 100; ++i) disc.push_back({0.001f * (i % 10), 0.25f, 0.001f * (i / 10)});
    std::filesystem::path dir = writeScene("emitter_fountain", disc, settings(1, 6, 0.3, 12, 0, 45, 1), 90);
    Track t = run(dir);
    ASSERT_EQ(91u, t.size());
    ASSERT_EQ(100u, t[90].size());
    // Point 0 climbs, turns and falls back before its lifespan of 45 frames ends.
    double peak = 0;
    int peakFrame = 0;
    for (int f = 0; f <= 45; ++f)
        if (t[f][0].y > peak) peak = t[f][0].y, peakFrame = f;
    // Straight up at 6 a particle gains 36 / 19.6, about 1.84, above its start at 0.25 and turns
    // after 0.61 s, near frame 18. The limits lie well below that to leave room for Vrandom 0.3.
    EXPECT_GT(peak, 1.5);
    EXPECT_GT(peakFrame, 10);
    // The first life runs from frame 0.083 to frame 45.083, so a low height at frame 44 is a real
    // fall and not the jump back to the emitter.
    EXPECT_LT(t[44][0].y, peak - 1);
    // Reborn at the emitter after exactly 45 frames from its birth at 1/360 s.
    EXPECT_NEAR(0.25, t[46][0].y, 0.3);
    // At frame 46 the second life is 0.92 of a frame old and has climbed about 0.18 at most speeds
    // near 6; by frame 50 it is almost five frames old and clearly higher.
    EXPECT_GT(t[50][0].y, t[46][0].y);
}

// Vrandom and Lrandom are both 0, so the second arc must equal the first. That is why the
// tolerance can be as tight as 1e-9.
TEST(EmitterStage, RecycledParticleStartsOverAfterItsLifespan) {
    std::filesystem::path dir = writeScene("emitter_recycle", {{0, 0, 0}}, settings(3, 5, 0, 1, 0, 30, 1), 70);
    Track t = run(dir);
    // Born at frame 1, reborn at frame 31: frames 32 and 2 are the same step into an arc.
    EXPECT_NEAR(t[2][0].y, t[32][0].y, 1e-9);
    // 42 - 30 = 12: the comparison holds further up the arc too, not just one step after the
    // birth.
    EXPECT_NEAR(t[12][0].y, t[42][0].y, 1e-9);
    EXPECT_NEAR(t[12][0].y, t[72 - 30][0].y, 1e-9);
}

TEST(EmitterStage, SameSceneSamePositions) {
    std::vector<samples::Point> disc;
    for (int i = 0; i < 200; ++i) disc.push_back({0.01f * (i % 20), 0, 0.01f * (i / 20)});
    // A large Vrandom and all the effect lines are switched on together, so that a random draw
    // that differed between runs would show in the positions.
    std::filesystem::path dir = writeScene(
        "emitter_repeat", disc,
        settings(1, 4, 0.9, 5, 2, 20, 1, {"Wind 0.5 0 0", "Gust 0 1 0", "Turb 1 1 1", "Swirl 1 0.5 10", "Freq 1 8"}),
        40);
    std::string first, second;
    run(dir);
    // The text has to be kept here, because the next run writes to the same path.
    first = stagetest::readFile(dir / "p.csv");
    run(dir);
    second = stagetest::readFile(dir / "p.csv");
    EXPECT_EQ(first, second);
    // 200 points over 41 frames at 10 or more characters a row make at least 82,000 bytes, so two
    // empty or cut-off files cannot pass as equal.
    EXPECT_GT(first.size(), 200u * 41u * 10u);
}

// The first case has a non-zero Lrandom, which settings() cannot produce, and no effects; the
// second has effects with negative values. Both are already in the form the save is expected to
// write, so the comparison needs no parsing.
TEST(EmitterStage, SavedSceneKeepsTheSettings) {
    std::vector<std::vector<std::string>> cases = {
        {"Version 1.00", "Gravity 9.800000", "Velocity 5.000000", "Vrandom 0.500000", "Lifespan 10", "Lrandom 0.300000",
         "Birthrate 10.000000", "StartFrame 5.000000", "Style 1", "InheritVelocity 0", "Recycle 0", "Effects 0"},
        settings(2, 3.5, 0.25, 7, 4, 12, 1,
                 {"Wind -1.000000 2.000000 -3.000000", "Gust -0.500000 0.000000 0.250000",
                  "Turb 0.000000 -4.000000 0.000000", "Swirl -2.000000 1.500000 -45.000000", "Freq 2 16"}),
    };
    for (const std::vector<std::string> &lines : cases) {
        std::filesystem::path dir = writeScene("emitter_save", {{0, 0, 0}, {1, 0, 0}}, lines, 3);
        run(dir, {"--save", (dir / "saved.lws").string()});
        std::vector<std::string> saved = stagetest::lines(stagetest::readFile(dir / "saved.lws"));
        auto header = std::find(saved.begin(), saved.end(), "Plugin DisplacementHandler 1 ZELVAR");
        ASSERT_NE(saved.end(), header);
        std::vector<std::string> block;
        // The block is what lies between the header and EndPlugin. The test for the end of the
        // file keeps the loop inside the vector when EndPlugin is absent.
        for (auto it = header + 1; it != saved.end() && *it != "EndPlugin"; ++it) block.push_back(*it);
        EXPECT_EQ(lines, block);
    }
}

TEST(EmitterStage, MovedObjectCarriesUnbornParticlesOnly) {
    // The object slides along x at 3 units a second; the particle is born at frame 10.
    std::vector<samples::Key> motion(2);
    motion[1].x = 3;
    motion[1].frame = 30;
    // With both keys linear the object moves at an even speed and x is frame / 10: 0.5 at frame 5
    // and 1 at frame 10. A curved path would break the values below.
    motion[0].linear = motion[1].linear = 1;
    // Birthrate 0.1 x 30 gives 3 births a second, hence the first at 1/3 s. The InheritVelocity 0
    // line from settings() means the object's slide is not added to the particle's own speed.
    std::filesystem::path dir = writeScene("emitter_moving", {{0, 0, 0}}, settings(3, 5, 0, 0.1, 0, 10, 0), 30, motion);
    Track t = run(dir);
    EXPECT_NEAR(0.5, t[5][0].x, 1e-6) << "unborn: rides along";
    EXPECT_NEAR(0, t[5][0].y, 1e-9);
    // Born at 1/3 s where the object was at x = 1: it keeps that x while the object moves on.
    EXPECT_NEAR(1, t[20][0].x, 1e-6);
    // The object itself has reached x = 3 by this frame.
    EXPECT_NEAR(1, t[30][0].x, 1e-6);
    EXPECT_GT(t[20][0].y, 0.5);
}

// Runs the ready-made sample scene from the samples folder beside the binaries' folder, so it must
// be in place before the test starts.
TEST(EmitterStage, FountainSampleSpraysUpAndFallsBack) {
    std::filesystem::path scene = stagetest::binDir().parent_path() / "samples" / "fountain.lws";
    ASSERT_TRUE(std::filesystem::exists(scene)) << scene;
    std::filesystem::path dir = stagetest::freshDir("emitter_fountain_sample");
    stagetest::RunResult r = stagetest::runStage({"run", scene.string(), "--positions", (dir / "p.csv").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    Track t = readPositions(dir / "p.csv");
    ASSERT_EQ(91u, t.size());
    ASSERT_EQ(1000u, t[0].size());
    // In its first life (at least 36 frames: lifespan 45, 20 % random) every particle climbs well
    // above the disc and comes back down; those born in the first 1.4 s (12 a frame) have the
    // whole of it inside the scene.
    int rose = 0, fell = 0;
    for (int i = 0; i < 500; ++i) {
        // Rounds (i + 1) / 12 up to the first whole frame at or after the birth: particles 0 to 11
        // give 1, particle 12 gives 2 and particle 499 gives 42.
        int birth = (i + 1 + 11) / 12;
        double top = 0;
        int topFrame = birth;
        // The birth lies less than one frame before this whole frame, so a life of at least 36
        // frames still covers birth + 35. For the last particle that is frame 77, inside the 90 of
        // the scene.
        for (int f = birth; f <= birth + 35; ++f)
            if (t[f][i].y > top) top = t[f][i].y, topFrame = f;
        if (top > 1.0) ++rose;
        for (int f = topFrame + 1; f <= birth + 35; ++f)
            if (t[f][i].y < top - 0.5) {
                // Leaving the loop at the first low frame counts each particle once, so fell can
                // be compared with 500.
                ++fell;
                break;
            }
    }
    EXPECT_EQ(500, rose);
    EXPECT_EQ(500, fell);
}
