// Point caches and PLY frames out of a real emitter run, and back: the caches hold what
// --positions writes, a cache turned into a QMF file plays back to the same points through
// QuandraPlay.p, the PLY frames carry the shading, and objects convert through PLY and OBJ.
#include "stage/lwob.h"
#include "stage/mdd.h"
#include "stage/pc2.h"
#include "stage/ply.h"
#include "stage/qmf.h"
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// (frame, object, index) -> the rest of a stage CSV row.
using Table = std::map<std::tuple<int, int, int>, std::vector<double>>;

// Reads a CSV file by position: the first line is skipped as a header, the first three cells
// become the key, and the fourth cell becomes value 0 of the row. A cell that is not a number
// makes std::stod throw, and a row needs at least three cells. If a key occurs twice, the later
// row wins.
Table table(const fs::path &file) {
    Table t;
    const std::vector<std::string> lines = stagetest::lines(stagetest::readFile(file));
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<double> v;
        std::stringstream in(lines[i]);
        for (std::string cell; std::getline(in, cell, ',');) v.push_back(std::stod(cell));
        t[{int(v[0]), int(v[1]), int(v[2])}] = std::vector<double>(v.begin() + 3, v.end());
    }
    return t;
}

std::vector<uint8_t> fileBytes(const fs::path &p) {
    const std::string s = stagetest::readFile(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Runs stage and expects success. A failure is recorded with the program's error text, but the
// test goes on, so later checks may fail as a result.
stagetest::RunResult run(const std::vector<std::string> &args) {
    stagetest::RunResult r = stagetest::runStage(args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    return r;
}

// Single precision of a value the CSV gives to nine digits: the nearest float, or the one beside
// it where the nine digits fell on the other side of a halfway point.
bool sameFloat(float stored, double csv) {
    // The infinities only give nextafter its direction, one step up or one step down.
    const float f = static_cast<float>(csv);
    return stored == f || stored == std::nextafter(f, HUGE_VALF) || stored == std::nextafter(f, -HUGE_VALF);
}

// Values outside 0 to 1 are clamped before the cast, which would otherwise wrap around. Halves
// round away from zero: 0.5 x 255 = 127.5 gives 128.
uint8_t unitByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// A colour byte of a value the CSV gives to nine digits: where v x 255 lies on a halfway point,
// those digits may round to either neighbour.
bool sameByte(uint8_t stored, double v) {
    const double scaled = std::clamp(v, 0.0, 1.0) * 255.0;
    // Nine digits leave an error of about 255 x 5e-10 after scaling, well inside the 1e-6 window.
    // For 0.5 the scaled value is 127.5, so 127 passes as well as 128; for 0.3 it is 76.5, also
    // halfway; away from such points the byte must match exactly.
    const bool halfway = std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-6;
    return stored == unitByte(v) || (halfway && std::abs(int(stored) - int(unitByte(v))) == 1);
}

// The age shader's stored look (as in the playback tests): colours change with age.
std::vector<uint8_t> ageLook() { return {1, 10, 20, 30, 0, 200, 0, 200, 0, 100, 40, 50, 60, 5, 0, 250, 255, 0, 0}; }

// The scene runs from frame 1, so `frames` is both its last frame and its number of frames.
// `count` is the size of the cloud, five rows of six points.
constexpr int frames = 40, count = 30;

// Gives each test a fresh folder with a scene of two objects: a plain ground and a point cloud
// that an emitter moves. The tests run the stage program on that scene, read its output files back
// and compare them with one another. Objects are numbered in load order, and both the table keys
// and the PLY file names depend on that.
class StageCaches : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder's name, so tests running side by side do not write
        // over each other's files.
        dir = stagetest::freshDir(std::string("stage_caches_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Integer division picks the row and the remainder the column: point 7 lies in row 1,
        // column 1, at (-0.10, 1, 0.05).
        for (int i = 0; i < count; ++i) cloud.push_back({0.05f * float(i % 6) - 0.15f, 1.0f, 0.05f * float(i / 6)});
        samples::LwobObject sparks = samples::pointCloud(cloud, "Sparks");
        sparks.surfaces[0].colour(255, 255, 255).shader("ZELVAR_AgeShader", ageLook());
        samples::writeFile((dir / "sparks.lwo").string(), samples::encodeLwob(sparks));
        samples::LwobObject ground;
        ground.points = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
        ground.polygons = {{{0, 3, 2, 1}, 1}};
        ground.surfaces.push_back({"Ground", {}});
        ground.surfaces[0].colour(10, 200, 30);
        samples::writeFile((dir / "ground.lwo").string(), samples::encodeLwob(ground));
        // With the cloud standing off the origin, a file that held object coordinates where world
        // coordinates are due would not match.
        lifted.x = 0.5;  // object and world coordinates differ
        lifted.y = 0.5;
        samples::SceneText scene(1, frames);
        // The ground loads first and becomes object 1, the sparks object 2. Swapping the two would
        // break the lookups and file names in the tests.
        scene.loadObject("ground.lwo").objectMotion({samples::Key{}});
        scene.loadObject("sparks.lwo").objectMotion({lifted});
        scene.plugin("DisplacementHandler", 1, "ZELVAR",
                     {"Version 1.00", "Gravity 9.800000", "Velocity 3.000000", "Vrandom 0.500000", "Lifespan 30",
                      "Lrandom 0.000000", "Birthrate 2.000000", "StartFrame 0.000000", "Style 1", "InheritVelocity 0",
                      "Recycle 1", "Effects 0"});
        scene.camera({samples::lookAt(0, 2, -10, 0, 0.5, 0)});
        samples::writeFile((dir / "fly.lws").string(), scene.text());
    }

    // Plays a QMF file on a cloud of the same points standing at the origin.
    Table playBack(const fs::path &qmf, int lastFrame) {
        // The cloud has one point for each particle in the cache, and the default key leaves it at
        // the origin, so the positions written can be compared directly with the numbers in the
        // file.
        samples::writeFile((dir / "player.lwo").string(), samples::encodeLwob(samples::pointCloud(cloud, "Sparks")));
        // Starts at 0 because a QMF file counts its frames from 0, whereas the emitter's scene
        // starts at 1.
        samples::SceneText back(0, lastFrame);
        back.loadObject("player.lwo").objectMotion({samples::Key{}});
        back.plugin("DisplacementHandler", 1, "Quandrel", {"MotionDataFile " + qmf.string(), "QuandraEnd"});
        back.camera({samples::lookAt(0, 2, -10, 0, 0.5, 0)});
        samples::writeFile((dir / "back.lws").string(), back.text());
        // Named after the QMF file, so playing a second cache keeps the first one's table; the
        // player and its scene are overwritten.
        const fs::path played = dir / (qmf.stem().string() + "_played.csv");
        run({"run", (dir / "back.lws").string(), "--positions", played.string()});
        return table(played);
    }

    fs::path dir;
    std::vector<samples::Point> cloud;
    samples::Key lifted;
};

}  // namespace

TEST_F(StageCaches, CachesHoldWhatPositionsWritesAndPlayBackAsQmf) {
    // Both caches and the positions come from a single run, so differences between them can't stem
    // from separate simulations.
    run({"run", (dir / "fly.lws").string(), "--pc2", (dir / "run.pc2").string(), "--mdd", (dir / "run.mdd").string(),
         "--positions", (dir / "flown.csv").string()});
    const Table flown = table(dir / "flown.csv");
    const stage::PointCache pc2 = stage::parsePc2(fileBytes(dir / "run.pc2"), "run.pc2");
    // MDD files store times in seconds, so the parser needs the frame rate to get frame numbers:
    // at 30 frames a second, 0.5 s is frame 15.
    const stage::PointCache mdd = stage::parseMdd(fileBytes(dir / "run.mdd"), 30.0, "run.mdd");
    // The object the emitter moves (object 2), without naming it, over the scene's frames 1 to 40.
    ASSERT_EQ(uint32_t(count), pc2.pointCount);
    ASSERT_EQ(size_t(frames), pc2.frames.size());
    EXPECT_EQ(1.0, pc2.frames.front());
    EXPECT_EQ(double(frames), pc2.frames.back());
    EXPECT_EQ(pc2.frames, mdd.frames);
    EXPECT_EQ(pc2.points, mdd.points);
    // Mismatches are counted and checked once after the loop, as 40 x 30 x 3 = 3600 separate
    // failures would bury the report.
    int differ = 0, moved = 0;
    for (int f = 1; f <= frames; ++f)
        for (int i = 0; i < count; ++i) {
            const std::vector<double> &p = flown.at({f, 2, i});
            // Points lie frame after frame, and scene frames start at 1: particle 3 of frame 2 is
            // at (2 - 1) x 30 + 3 = 33.
            for (size_t k = 0; k < 3; ++k) differ += !sameFloat(pc2.points[size_t((f - 1) * count + i)][k], p[k]);
            // Counts the particle and frame pairs whose height differs from frame 1. More than 600
            // of the 1200 must do so; otherwise a cache of points at rest would pass the
            // comparison above.
            moved += p[1] != flown.at({1, 2, i})[1];
        }
    EXPECT_EQ(0, differ);
    EXPECT_GT(moved, count * frames / 2) << "the particles should fly";

    for (const char *cache : {"run.pc2", "run.mdd"}) {
        // Puts the extension without its dot into the stem, giving from_runpc2.qmf and
        // from_runmdd.qmf. With the shared stem `run` alone, the second pass would overwrite the
        // files of the first.
        const fs::path qmf = dir /
            (std::string("from_") + fs::path(cache).stem().string() + fs::path(cache).extension().string().substr(1) +
             ".qmf");
        run({"convert", (dir / cache).string(), qmf.string(), "--layout", "1"});
        // 40 frames counted from 0 end at frame 39.
        const Table played = playBack(qmf, frames - 1);
        int wrong = 0;
        for (int f = 0; f < frames; ++f)  // file frame f is scene frame f + 1 of the run
            for (int i = 0; i < count; ++i) {
                // The cloud is the first object in the playback scene, hence 1 here and 2 in the
                // emitter's run.
                const std::vector<double> &p = played.at({f, 1, i});
                // Exact this time: the positions played back started as floats, and nine digits
                // are enough to restore a float.
                for (size_t k = 0; k < 3; ++k) wrong += float(p[k]) != pc2.points[size_t(f * count + i)][k];
                // Closes the circle back to the emitter's own positions. Those were rounded to
                // single precision on the way, so the tolerance grows with the value: at a
                // distance of 3 it is 4e-6.
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(flown.at({f + 1, 2, i})[k], p[k], 1e-6 * (1 + std::fabs(p[k]))) << cache;
            }
        EXPECT_EQ(0, wrong) << cache;
    }
}

TEST_F(StageCaches, PlyFramesCarryWorldPointsShadingAndPolygons) {
    // Positions and shading are written in the same run as the PLY files, so they can serve as the
    // expected values.
    run({"run", (dir / "fly.lws").string(), "--frames", "1-12", "--ply", (dir / "ply").string(), "--positions",
         (dir / "p.csv").string(), "--shading", (dir / "s.csv").string()});
    const Table pos = table(dir / "p.csv"), shade = table(dir / "s.csv");
    int colours = 0;
    // The first, a middle and the last frame of the range stand for the rest.
    for (int f : {1, 6, 12}) {
        char frame[8];
        // Four digits and the closing zero fit the buffer; frame 6 gives `0006` and so the file
        // 2_sparks_0006.ply.
        std::snprintf(frame, sizeof frame, "%04d", f);
        const stage::PlyMesh sparks =
            stage::parsePly(fileBytes(dir / "ply" / ("2_sparks_" + std::string(frame) + ".ply")), "sparks");
        EXPECT_FALSE(sparks.hasFaces);  // a point cloud: vertices alone
        ASSERT_EQ(size_t(count), sparks.vertices.size());
        // Both sizes are asserted because the loop below indexes the two arrays without a check of
        // its own.
        ASSERT_EQ(size_t(count), sparks.colors.size());
        for (int i = 0; i < count; ++i) {
            for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(sameFloat(sparks.vertices[size_t(i)][k], pos.at({f, 2, i})[k]));
            const std::vector<double> &s = shade.at({f, 2, i});
            const std::array<uint8_t, 4> &got = sparks.colors[size_t(i)];
            for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(sameByte(got[k], s[k])) << "frame " << f << " particle " << i;
            // The fourth byte is opacity while the table holds transparency, so it is turned round
            // before comparing: a transparency of 0.25 rounds to 64 and is stored as 255 - 64 =
            // 191.
            EXPECT_TRUE(sameByte(uint8_t(255 - got[3]), s[3])) << "frame " << f << " particle " << i;
            // Counts particles that differ from particle 0 of the same frame. Without this,
            // shading that gave one colour to the whole cloud could still pass.
            colours += got != sparks.colors[0];
        }
        const stage::PlyMesh ground =
            stage::parsePly(fileBytes(dir / "ply" / ("1_ground_" + std::string(frame) + ".ply")), "ground");
        // The corner order has to stay as in SetUp, since it decides which side the polygon faces.
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 3, 2, 1}}), ground.faces);
        // The ground has no shader, so its vertices carry the plain surface colour, fully opaque.
        EXPECT_EQ((std::array<uint8_t, 4>{10, 200, 30, 255}), ground.colors[2]);
    }
    EXPECT_GT(colours, 0) << "the age shader should give the particles different colours";
    // --cache-object keeps the frames to one object.
    run({"run", (dir / "fly.lws").string(), "--frames", "3", "--ply", (dir / "one").string(), "--cache-object", "1"});
    // A default directory_iterator marks the end, so the distance is the number of entries: one
    // object in one frame makes one file.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir / "one"), fs::directory_iterator()));
    EXPECT_TRUE(fs::exists(dir / "one" / "1_ground_0003.ply"));
}

TEST_F(StageCaches, ABakedQmfBecomesACacheOfItsRecords) {
    run({"run", (dir / "fly.lws").string(), "--frames", "1-5", "--bake", (dir / "b.qmf").string()});
    run({"convert", (dir / "b.qmf").string(), (dir / "b.pc2").string()});
    const stage::QmfFile q = stage::parseQmf(fileBytes(dir / "b.qmf"), "b.qmf");
    const stage::PointCache c = stage::parsePc2(fileBytes(dir / "b.pc2"), "b.pc2");
    // The loops below index the cache by the QMF file's sizes, so both must agree before going on.
    ASSERT_EQ(q.particleCount, c.pointCount);
    ASSERT_EQ(q.frames.size(), c.frames.size());
    EXPECT_EQ(0.0, c.frames.front());  // a QMF file numbers its frames from 0
    for (size_t f = 0; f < q.frames.size(); ++f)
        for (size_t i = 0; i < q.particleCount; ++i) {
            const stage::QmfRecord &r = q.frames[f][i];
            // Both files store single floats, so the coordinates must match exactly without
            // passing through decimal text.
            EXPECT_EQ((std::array<float, 3>{r.x, r.y, r.z}), c.points[f * q.particleCount + i]);
        }
}

TEST_F(StageCaches, ObjectsConvertThroughPlyAndObjAndBack) {
    const stage::LwobObject original = stage::readLwob(dir / "ground.lwo");
    for (const char *via : {"ply", "obj"}) {
        // The format is part of both names, so each pass reads back its own result and not one
        // left by the other.
        const fs::path mid = dir / (std::string("ground.") + via), back = dir / (std::string("back_") + via + ".lwo");
        run({"convert", (dir / "ground.lwo").string(), mid.string()});
        run({"convert", mid.string(), back.string()});
        const stage::LwobObject o = stage::readLwob(back);
        // The corners are whole numbers, which survive decimal text exactly, so plain equality
        // holds for either format.
        EXPECT_EQ(original.points, o.points) << via;
        ASSERT_EQ(1u, o.polygons.size()) << via;
        EXPECT_EQ(original.polygons[0].points, o.polygons[0].points) << via;
        // Compares the resulting colours instead of whole surfaces; names and other settings may
        // change on the way.
        EXPECT_EQ(stage::surfaceColor(&original.surfaces[0]), stage::surfaceColor(&o.surfaces[0])) << via;
    }
    // An OBJ file keeps its colours in a separate material file, which is expected beside it under
    // the same stem.
    EXPECT_TRUE(fs::exists(dir / "ground.mtl"));
}

TEST_F(StageCaches, MistakesEndWithAnErrorNamingTheFile) {
    const std::string scene = (dir / "fly.lws").string();
    // Each case is one command line with its full error text. In the first, neither file exists,
    // so the mismatch must be found from the extensions before a file is opened. In the second the
    // input is good and the output's extension is unknown. The last asks for object 7 in a scene
    // of two.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"convert", (dir / "a.pc2").string(), (dir / "a.obj").string()},
         "stage convert: " + (dir / "a.pc2").string() + " and " + (dir / "a.obj").string() +
             " are not both point caches (.qmf, .pc2, .mdd) or both objects (.lwo, .ply, .obj)\n"},
        {{"convert", (dir / "ground.lwo").string(), (dir / "g.stl").string()},
         "stage: " + (dir / "g.stl").string() +
             ": stage converts .qmf, .pc2 and .mdd point caches and .lwo, .ply and .obj objects; the extension tells "
             "which\n"},
        {{"convert", (dir / "missing.ply").string(), (dir / "m.lwo").string()},
         "stage: " + (dir / "missing.ply").string() + ": cannot open the file: No such file or directory\n"},
        {{"run", scene, "--pc2", (dir / "x.pc2").string(), "--cache-object", "7"},
         "stage: " + scene + ": --cache-object 7 is not an object with points\n"},
    };
    for (const auto &c : cases) {
        // Calls runStage directly, because `run` expects exit code 0 and these commands must end
        // with 1.
        const stagetest::RunResult r = stagetest::runStage(c.args);
        EXPECT_EQ(1, r.exitCode) << c.args[0];
        EXPECT_EQ(c.message, r.err);
    }
    // The refused run must not leave a cache file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "x.pc2"));
}
