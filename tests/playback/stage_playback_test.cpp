// QuandraPlay.p through stage, loaded as the host loads it: points, shading and items played
// from QMF files, saved settings, and an emitter scene baked and played back.
#include "tests/playback/qmf_writer.h"
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qmftest::Bytes;
using qmftest::Particle;

// Rows of a stage CSV file as numbers, header dropped.
std::vector<std::vector<double>> csv(const fs::path &file) {
    std::vector<std::vector<double>> rows;
    const std::vector<std::string> lines = stagetest::lines(stagetest::readFile(file));
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<double> v;
        std::stringstream in(lines[i]);
        for (std::string cell; std::getline(in, cell, ',');) v.push_back(std::stod(cell));
        rows.push_back(v);
    }
    return rows;
}

// (frame, object, point) -> the rest of the row.
using Table = std::map<std::tuple<int, int, int>, std::vector<double>>;

Table table(const fs::path &file) {
    Table t;
    for (const auto &r : csv(file)) t[{int(r[0]), int(r[1]), int(r[2])}] = std::vector<double>(r.begin() + 3, r.end());
    return t;
}

std::vector<uint8_t> bytesOf(const Bytes &b) { return std::vector<uint8_t>(b.begin(), b.end()); }

void writeQmf(const fs::path &p, const Bytes &b) { samples::writeFile(p.string(), bytesOf(b)); }

// The shader's object data: the keyword, the path, its zero, and a pad to an even length.
std::vector<uint8_t> shaderData(const fs::path &qmf) {
    std::string text = "MotionDataFile " + qmf.string();
    text.push_back('\0');
    if (text.size() % 2) text.push_back('\0');
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<samples::Point> points(int n) {
    std::vector<samples::Point> p;
    for (int i = 0; i < n; ++i) p.push_back({float(i), 0.0f, 0.0f});
    return p;
}

// A null item at (7, 8, 9) by its keys, moved by the playback item motion of `qmf`.
void addRider(samples::SceneText &scene, const fs::path &qmf, const std::vector<std::string> &settings) {
    samples::Key home;
    home.x = 7;
    home.y = 8;
    home.z = 9;
    scene.addNullObject("Rider").objectMotion({home});
    std::vector<std::string> lines = {"MotionDataFile " + qmf.string()};
    lines.insert(lines.end(), settings.begin(), settings.end());
    lines.push_back("QuandraEnd");
    scene.plugin("ItemMotionHandler", 1, "Quandrel", lines);
}

stagetest::RunResult run(const std::vector<std::string> &args) {
    stagetest::RunResult r = stagetest::runStage(args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    return r;
}

class StagePlayback : public ::testing::Test {
protected:
    void SetUp() override {
        dir = stagetest::freshDir(std::string("stage_playback_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    fs::path dir;
};

// Three particles over four frames: particle j at (10 f, j, 0), particle 1 dead in frame 2.
Bytes smallFile() {
    std::vector<std::vector<Particle>> frames;
    for (int f = 0; f < 4; ++f) {
        std::vector<Particle> ps;
        for (int j = 0; j < 3; ++j)
            ps.push_back(
                {float(10 * f), float(j), 0, 0x80FF0000u | uint32_t(f * 40), uint8_t(f == 2 && j == 1 ? 0 : 1)});
        frames.push_back(ps);
    }
    return qmftest::layout0File(frames);
}

}  // namespace

TEST_F(StagePlayback, PointsFollowTheFileAndTheRestGoToTheDeadSpot) {
    writeQmf(dir / "small.qmf", smallFile());
    samples::writeFile((dir / "five.lwo").string(), samples::encodeLwob(samples::pointCloud(points(5), "Dots")));
    samples::SceneText scene(0, 5);
    scene.loadObject("five.lwo").objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "Quandrel",
                 {"MotionDataFile " + (dir / "small.qmf").string(), "LastFrame 0", "DeadSpot 0 -100 0", "QuandraEnd"});
    scene.camera({samples::lookAt(0, 0, -10, 0, 0, 0)});
    samples::writeFile((dir / "s.lws").string(), scene.text());
    run({"run", (dir / "s.lws").string(), "--positions", (dir / "p.csv").string(), "--save",
         (dir / "saved.lws").string()});
    const Table t = table(dir / "p.csv");
    const std::vector<double> dead{0, -100, 0};
    EXPECT_EQ((std::vector<double>{10, 0, 0}), t.at({1, 1, 0}));
    EXPECT_EQ((std::vector<double>{10, 2, 0}), t.at({1, 1, 2}));
    EXPECT_EQ(dead, t.at({1, 1, 3}));  // more points than particles
    EXPECT_EQ(dead, t.at({1, 1, 4}));
    EXPECT_EQ(dead, t.at({2, 1, 1}));  // dead in frame 2
    EXPECT_EQ((std::vector<double>{30, 1, 0}), t.at({5, 1, 1}));  // past the file: its last frame held

    const std::vector<std::string> saved = stagetest::lines(stagetest::readFile(dir / "saved.lws"));
    const std::vector<std::string> block = {"Plugin DisplacementHandler 1 Quandrel",
                                            "MotionDataFile " + (dir / "small.qmf").string(),
                                            "Usage 0 3 0",
                                            "FirstFrame 0",
                                            "LastFrame 0",
                                            "DeadSpot 0.000000 -100.000000 0.000000",
                                            "QuandraEnd",
                                            "EndPlugin"};
    auto at = std::find(saved.begin(), saved.end(), block[0]);
    ASSERT_NE(saved.end(), at);
    ASSERT_GE(size_t(saved.end() - at), block.size());
    EXPECT_EQ(block, std::vector<std::string>(at, at + std::ptrdiff_t(block.size())));
}

TEST_F(StagePlayback, FramesOutsideTheWindowAndTheCameraDeadSpot) {
    writeQmf(dir / "small.qmf", smallFile());
    samples::writeFile((dir / "three.lwo").string(), samples::encodeLwob(samples::pointCloud(points(3), "Dots")));
    samples::SceneText scene(0, 6);
    scene.loadObject("three.lwo").objectMotion({samples::Key{}});
    // Before the file: "Usage" ignored. Played from scene frame 2; dead points behind the camera.
    scene.plugin("DisplacementHandler", 1, "Quandrel",
                 {"Usage 1 1 9", "MotionDataFile " + (dir / "small.qmf").string(), "FirstFrame 2", "LastFrame 4",
                  "DeadBehindCamera 1", "QuandraEnd"});
    samples::Key eye;  // at (0, 0, -10) looking along +z
    eye.z = -10;
    scene.camera({eye});
    samples::writeFile((dir / "s.lws").string(), scene.text());
    run({"run", (dir / "s.lws").string(), "--positions", (dir / "p.csv").string()});
    const Table t = table(dir / "p.csv");
    const std::vector<double> behind{0, 0, -11};
    for (int frame : {0, 1, 5, 6})
        for (int point = 0; point < 3; ++point)
            EXPECT_EQ(behind, t.at({frame, 1, point})) << "frame " << frame << " point " << point;
    EXPECT_EQ((std::vector<double>{0, 2, 0}), t.at({2, 1, 2}));  // scene frame 2 shows file frame 0
    EXPECT_EQ(behind, t.at({4, 1, 1}));  // file frame 2: particle 1 dead
    EXPECT_EQ((std::vector<double>{20, 0, 0}), t.at({4, 1, 0}));
}

TEST_F(StagePlayback, ShaderColoursPolygonsFromTheFile) {
    // Particle 0: red 255, green 0, blue 128, transparency 0; particle 1 pure blue at half transparency.
    writeQmf(dir / "c.qmf",
             qmftest::layout0File({{Particle{0, 0, 0, 0x008000FFu, 1}, Particle{1, 0, 0, 0x80FF0000u, 1}}}));
    samples::LwobObject object = samples::pointCloud(points(3), "Dots");
    object.surfaces[0].colour(10, 20, 30).shader("Quandrel", shaderData(dir / "c.qmf"));
    samples::writeFile((dir / "c.lwo").string(), samples::encodeLwob(object));
    samples::SceneText scene(0, 1);
    scene.loadObject("c.lwo").objectMotion({samples::Key{}});
    scene.camera({samples::lookAt(0, 0, -10, 0, 0, 0)});
    samples::writeFile((dir / "s.lws").string(), scene.text());
    run({"run", (dir / "s.lws").string(), "--shading", (dir / "sh.csv").string()});
    const Table t = table(dir / "sh.csv");
    EXPECT_EQ((std::vector<double>{0.99609375, 0, 0.5, 0}), t.at({0, 1, 0}));
    EXPECT_EQ((std::vector<double>{0, 0, 0.99609375, 0.5}), t.at({1, 1, 1}));
    // Polygon 2 has no particle: the surface's own colour.
    EXPECT_NEAR(10.0 / 255, t.at({0, 1, 2})[0], 1e-6);
}

// The object's surface shader plays the same file as its displacement. The host loads the
// object, its surface shaders included, at the LoadObject line, before the object's plug-in
// blocks: the displacement's usage window, loaded after the shader attached the file, is the
// one that plays and the one saved.
TEST_F(StagePlayback, SurfaceShaderLoadsBeforeTheObjectsBlocksAndKeepsTheirWindow) {
    std::vector<std::vector<Particle>> frames;
    for (int f = 0; f < 10; ++f) frames.push_back({Particle{float(f), 0, 0, 0x00000010u * uint32_t(f), 1}});
    writeQmf(dir / "w.qmf", qmftest::layout0File(frames));
    samples::LwobObject object = samples::pointCloud(points(1), "Dots");
    object.surfaces[0].colour(255, 255, 255).shader("Quandrel", shaderData(dir / "w.qmf"));
    samples::writeFile((dir / "dot.lwo").string(), samples::encodeLwob(object));
    samples::SceneText scene(0, 9);
    scene.loadObject("dot.lwo").objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "Quandrel",
                 {"MotionDataFile " + (dir / "w.qmf").string(), "Usage 2 5 1", "QuandraEnd"});
    scene.camera({samples::lookAt(0, 0, -10, 0, 0, 0)});
    samples::writeFile((dir / "s.lws").string(), scene.text());
    run({"run", (dir / "s.lws").string(), "--positions", (dir / "p.csv").string(), "--shading",
         (dir / "sh.csv").string(), "--save", (dir / "saved.lws").string()});
    const Table points = table(dir / "p.csv"), shading = table(dir / "sh.csv");
    const int shown[] = {2, 3, 4, 5, 2, 3, 4, 5, 5, 5};  // the window twice, then its last frame held
    for (int f = 0; f < 10; ++f) {
        EXPECT_EQ(double(shown[f]), points.at({f, 1, 0})[0]) << "scene frame " << f;
        EXPECT_EQ(16.0 * shown[f] / 256.0, shading.at({f, 1, 0})[0]) << "scene frame " << f;
    }
    const std::vector<std::string> saved = stagetest::lines(stagetest::readFile(dir / "saved.lws"));
    EXPECT_NE(saved.end(), std::find(saved.begin(), saved.end(), "Usage 2 5 1"));
    EXPECT_EQ(saved.end(), std::find(saved.begin(), saved.end(), "Usage 0 9 0"));
}

TEST_F(StagePlayback, ItemRidesOnAParticleAndTurnsAlongItsPath) {
    std::vector<std::vector<Particle>> frames;
    for (int f = 0; f < 6; ++f)
        frames.push_back({Particle{0, 0, 0, 0, 1}, Particle{float(f), 2, 0, 0, uint8_t(f == 4 ? 0 : 1)}});
    writeQmf(dir / "path.qmf", qmftest::layout0File(frames));
    samples::SceneText scene(0, 5);
    addRider(scene, dir / "path.qmf", {"MotionIndex 1", "PathAlignment 1"});
    scene.camera({samples::lookAt(0, 0, -10, 0, 0, 0)});
    samples::writeFile((dir / "s.lws").string(), scene.text());
    run({"run", (dir / "s.lws").string(), "--items", (dir / "i.csv").string()});
    std::map<std::pair<int, int>, std::vector<double>> items;
    for (const auto &r : csv(dir / "i.csv"))
        items[{int(r[0]), int(r[1])}] = std::vector<double>(r.begin() + 2, r.end());
    const std::vector<double> &f2 = items.at({2, 1});
    EXPECT_EQ(2.0, f2[0]);
    EXPECT_EQ(2.0, f2[1]);
    EXPECT_EQ(0.0, f2[2]);
    EXPECT_NEAR(90.0, f2[3], 1e-6);  // heading along +x, in degrees
    EXPECT_NEAR(0.0, f2[4], 1e-6);
    const std::vector<double> &f4 = items.at({4, 1});  // dead: its own keys
    EXPECT_EQ(7.0, f4[0]);
    EXPECT_EQ(8.0, f4[1]);
    EXPECT_EQ(9.0, f4[2]);
}

// The file's last frame plays at the end of its window: at 30 frames a second scene frame 31
// is a hair past file frame 31 (and scene frame 62 at 60 a second, played at the file's 30),
// with no frame after it to blend with. The points show that frame, not the dead spot, and an
// item riding a particle alive in it stays on the particle.
TEST_F(StagePlayback, LastFrameOfTheFilePlaysForPointsAndRiders) {
    std::vector<std::vector<Particle>> frames;
    for (int f = 0; f < 32; ++f)
        frames.push_back({Particle{float(f), 0, 0, 0, 1}, Particle{float(f), 1, 0, 0, uint8_t(f == 0 ? 0 : 1)}});
    writeQmf(dir / "path.qmf", qmftest::layout0File(frames));
    samples::writeFile((dir / "two.lwo").string(), samples::encodeLwob(samples::pointCloud(points(2), "Dots")));
    for (const auto &[fps, last] : {std::pair{30.0, 31}, std::pair{60.0, 62}}) {
        samples::SceneText scene(0, last, fps);
        scene.loadObject("two.lwo").objectMotion({samples::Key{}});
        scene.plugin("DisplacementHandler", 1, "Quandrel",
                     {"MotionDataFile " + (dir / "path.qmf").string(), "DeadSpot 0 -100 0", "QuandraEnd"});
        addRider(scene, dir / "path.qmf", {"MotionIndex 1"});
        scene.camera({samples::lookAt(0, 0, -10, 0, 0, 0)});
        samples::writeFile((dir / "s.lws").string(), scene.text());
        run({"run", (dir / "s.lws").string(), "--frames", std::to_string(last) + "-" + std::to_string(last),
             "--positions", (dir / "p.csv").string(), "--items", (dir / "i.csv").string()});
        const Table t = table(dir / "p.csv");
        EXPECT_EQ((std::vector<double>{31, 0, 0}), t.at({last, 1, 0})) << fps;
        EXPECT_EQ((std::vector<double>{31, 1, 0}), t.at({last, 1, 1})) << fps;
        std::vector<double> rider;
        for (const auto &r : csv(dir / "i.csv"))
            if (int(r[0]) == last && int(r[1]) == 2) rider.assign(r.begin() + 2, r.begin() + 5);
        EXPECT_EQ((std::vector<double>{31, 1, 0}), rider) << fps;
    }
}

namespace {

// The age shader's stored look: version, rest, start, end and final colours, their
// transparencies, then bounce use and decay.
std::vector<uint8_t> ageLook() { return {1, 10, 20, 30, 0, 200, 0, 200, 0, 100, 40, 50, 60, 5, 0, 250, 255, 0, 0}; }

uint32_t be32(const std::string &b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
        uint32_t(uint8_t(b[at + 3]));
}

// The colour words of a baked file, frame by frame, particle by particle (unlisted layout-1
// particles keep their word of the frame before).
std::vector<std::vector<uint32_t>> bakedColours(const fs::path &file) {
    const std::string b = stagetest::readFile(file);
    std::vector<std::vector<uint32_t>> frames;
    uint32_t count = 0;
    int layout = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = be32(b, at + 4);
        const size_t data = at + 8;
        if (id == "HEAD") {
            count = be32(b, data);
            layout = uint8_t(b[data + 4]);
        } else if (id == "FRAM") {
            std::vector<uint32_t> words = frames.empty() ? std::vector<uint32_t>(count) : frames.back();
            if (layout == 0)
                for (uint32_t i = 0; i < count; ++i) words[i] = be32(b, data + 17 * i + 12);
            else
                for (uint32_t r = 0; r < size / 19; ++r)
                    words[uint32_t(uint8_t(b[data + 19 * r])) << 8 | uint8_t(b[data + 19 * r + 1])] =
                        be32(b, data + 19 * r + 14);
            frames.push_back(words);
        }
        at = data + size + (size & 1);
    }
    return frames;
}

}  // namespace

TEST_F(StagePlayback, BakedBouncingEmitterPlaysBackWhereItFlew) {
    const int frames = 45, count = 40;
    std::vector<samples::Point> cloud;
    for (int i = 0; i < count; ++i) cloud.push_back({0.05f * float(i % 8) - 0.2f, 1.0f, 0.05f * float(i / 8) - 0.1f});
    samples::LwobObject emitterObject = samples::pointCloud(cloud, "Sparks");
    emitterObject.surfaces[0].colour(255, 255, 255).shader("ZELVAR_AgeShader", ageLook());
    samples::writeFile((dir / "sparks.lwo").string(), samples::encodeLwob(emitterObject));
    samples::writeFile((dir / "ground.lwo").string(), samples::encodeLwob(samples::box(-5, -1, -5, 5, 0, 5, "Ground")));

    samples::Key lifted;  // the emitter stands off the origin, so object and world coordinates differ
    lifted.x = 0.5;
    lifted.y = 0.5;
    samples::SceneText scene(0, frames);
    scene.loadObject("ground.lwo").objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "ZELVAR_Collide",
                 {"Threshold 0.050000", "Elasticity 0.600000", "Roughness 0.000000"});
    scene.loadObject("sparks.lwo").objectMotion({lifted});
    scene.plugin(
        "DisplacementHandler", 1, "ZELVAR",
        {"Version 1.00", "Gravity 9.800000", "Velocity 3.000000", "Vrandom 0.500000", "Lifespan 30", "Lrandom 0.000000",
         "Birthrate 2.000000", "StartFrame 0.000000", "Style 1", "InheritVelocity 0", "Recycle 1", "Effects 0"});
    scene.camera({samples::lookAt(0, 2, -10, 0, 0.5, 0)});
    samples::writeFile((dir / "fly.lws").string(), scene.text());

    for (int layout : {0, 1}) {
        const fs::path qmf = dir / ("baked" + std::to_string(layout) + ".qmf");
        run({"run", (dir / "fly.lws").string(), "--bake", qmf.string(), "--layout", std::to_string(layout),
             "--bake-object", "2", "--positions", (dir / "flown.csv").string(), "--shading",
             (dir / "flown_shading.csv").string()});

        samples::LwobObject player = samples::pointCloud(cloud, "Sparks");
        player.surfaces[0].colour(255, 255, 255).shader("Quandrel", shaderData(qmf));
        samples::writeFile((dir / "player.lwo").string(), samples::encodeLwob(player));
        samples::SceneText back(0, frames);
        back.loadObject("player.lwo").objectMotion({lifted});
        back.plugin("DisplacementHandler", 1, "Quandrel", {"MotionDataFile " + qmf.string(), "QuandraEnd"});
        back.camera({samples::lookAt(0, 2, -10, 0, 0.5, 0)});
        samples::writeFile((dir / "back.lws").string(), back.text());
        run({"run", (dir / "back.lws").string(), "--positions", (dir / "played.csv").string(), "--shading",
             (dir / "played_shading.csv").string()});

        const Table flown = table(dir / "flown.csv"), played = table(dir / "played.csv");
        const Table flownShade = table(dir / "flown_shading.csv"), playedShade = table(dir / "played_shading.csv");
        const std::vector<std::vector<uint32_t>> baked = bakedColours(qmf);
        ASSERT_EQ(size_t(frames + 1), baked.size()) << layout;
        int compared = 0, bounced = 0;
        for (int f = 0; f <= frames; ++f)
            for (int i = 0; i < count; ++i) {
                const std::vector<double> &a = flown.at({f, 2, i});
                const std::vector<double> &b = played.at({f, 1, i});
                for (int k = 0; k < 3; ++k)  // single precision in the file
                    EXPECT_NEAR(a[size_t(k)], b[size_t(k)], 1e-6 * (1 + std::fabs(a[size_t(k)])))
                        << "layout " << layout << " frame " << f << " point " << i << " axis " << k;
                const std::vector<double> &sa = flownShade.at({f, 2, i});
                const std::vector<double> &sb = playedShade.at({f, 1, i});
                for (int k = 0; k < 4; ++k) {  // stored as bytes, given back as byte / 256
                    const uint32_t byte = (baked[size_t(f)][size_t(i)] >> (8 * k)) & 0xFF;
                    EXPECT_NEAR(sa[size_t(k)] * 255, double(byte), 0.5 + 1e-6)
                        << "layout " << layout << " frame " << f << " polygon " << i << " channel " << k;
                    EXPECT_EQ(byte / 256.0, sb[size_t(k)])
                        << "layout " << layout << " frame " << f << " polygon " << i << " channel " << k;
                }
                bounced += a[1] < 0.05 && f > 5;
                ++compared;
            }
        EXPECT_EQ((frames + 1) * count, compared);
        EXPECT_GT(bounced, 0) << "the scene should reach the ground";
    }
}
