// The emitter module's scene builder without windows: stage panel ... --server ZELVAR plays the
// frames asked for, the native module answers the scene panel from a settings file the host
// names through File Request and writes the scene with its own writer; the scene then plays
// with its items on the particles.
#include "stage/lwsc.h"
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace stagetest;

namespace {

namespace fs = std::filesystem;

fs::path samplesDir() { return binDir().parent_path() / "samples"; }

using Row = std::vector<double>;

// (frame, second column) -> the numbers after them.
std::map<std::pair<int, int>, Row> table(const fs::path &csv) {
    std::map<std::pair<int, int>, Row> t;
    std::vector<std::string> all = lines(readFile(csv));
    for (size_t i = 1; i < all.size(); ++i) {
        std::vector<double> v;
        std::stringstream in(all[i]);
        for (std::string cell; std::getline(in, cell, ',');) v.push_back(std::stod(cell));
        t[{int(v[0]), int(v[1])}] = Row(v.begin() + 2, v.end());
    }
    return t;
}

// The particles of bounce.lws (object 3): frame -> point -> x, y, z.
std::map<int, std::map<int, Row>> particles(const fs::path &dir) {
    RunResult r = runStage({"run", (samplesDir() / "bounce.lws").string(), "--frames", "0-40", "--positions",
                            (dir / "particles.csv").string()});
    EXPECT_EQ(0, r.exitCode) << r.err;
    std::map<int, std::map<int, Row>> out;
    std::vector<std::string> all = lines(readFile(dir / "particles.csv"));
    for (size_t i = 1; i < all.size(); ++i) {
        int f, o, p;
        double x, y, z;
        if (std::sscanf(all[i].c_str(), "%d,%d,%d,%lf,%lf,%lf", &f, &o, &p, &x, &y, &z) == 6 && o == 3)
            out[f][p] = {x, y, z};
    }
    return out;
}

// An angle difference in degrees brought into -180 to 180.
double angleBetween(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// Opens the emitter's panel (item 3 of bounce.lws) with the frames played and the builder's
// settings; the scene goes to `scene`.
RunResult build(const fs::path &dir, const std::string &settings, const fs::path &scene) {
    samples::writeFile((dir / "builder.txt").string(), settings);
    return runStage({"panel", (samplesDir() / "bounce.lws").string(), "--item", "3", "--server", "ZELVAR", "--frames",
                     "0-40", "--answer", (dir / "builder.txt").string(), "--answer", scene.string()});
}

void writeObjects(const fs::path &dir) {
    samples::writeFile((dir / "dot.lwo").string(), samples::encodeLwob(samples::pointCloud({{0, 0, 0}}, "Dot")));
    samples::writeFile((dir / "pair.lwo").string(),
                       samples::encodeLwob(samples::pointCloud({{0, 0, 0}, {0.1f, 0, 0}}, "Pair")));
}

}  // namespace

TEST(HeadlessSceneBuilder, KeyframeSceneCarriesItsItemsAlongTheParticles) {
    const fs::path dir = freshDir("scene-builder-keys");
    writeObjects(dir);
    RunResult r = build(dir,
                        "# the scene panel and the object list\n"
                        "start frame 0\nend frame 40\nparticle qty 5\nH 0 360\nP 0\nB 5\nsize small\n"
                        "end behaviour stop\nmake plugin scene 0\nobject dot.lwo\nobject sub/pair.lwo\n",
                        dir / "keys.lws");
    ASSERT_EQ(0, r.exitCode) << r.err;
    ASSERT_TRUE(fs::exists(dir / "keys.lws")) << r.err;
    // The module's own writer: its header, its parent null, five items cycling over the objects.
    stage::SceneDocument doc = stage::readScene(dir / "keys.lws");
    ASSERT_EQ(8u, doc.items.size());  // parent null, 5 particles, light, camera
    EXPECT_EQ("Zelvar_parent", doc.items[0].name);
    const char *objects[] = {"dot.lwo", "pair.lwo", "dot.lwo", "pair.lwo", "dot.lwo"};
    for (int i = 0; i < 5; ++i) {
        const stage::SceneItem &it = doc.items[size_t(1 + i)];
        EXPECT_EQ(objects[i], it.name) << i;
        EXPECT_EQ(1, it.parent);
        EXPECT_EQ(1, it.lineSize);  // "small"
        ASSERT_EQ(41u, it.motion.keys.size()) << i;
        // Bank 5 degrees a frame from its phase; heading a random rate in 0 to 360.
        const auto &k = it.motion.keys;
        EXPECT_NEAR(5.0 * 40, k[40].value[stage::CB] - k[0].value[stage::CB], 1e-6);
        const double rate = (k[40].value[stage::CH] - k[0].value[stage::CH]) / 40;
        EXPECT_GE(rate, 0.0);
        EXPECT_LT(rate, 360.0);
    }
    // Played back, every item is where its particle is, frame by frame.
    const auto flight = particles(dir);
    RunResult played = runStage({"run", (dir / "keys.lws").string(), "--items", (dir / "items.csv").string()});
    ASSERT_EQ(0, played.exitCode) << played.err;
    const auto items = table(dir / "items.csv");
    for (int f = 1; f <= 30; ++f)  // the written scene plays frames 1 to 30
        for (int i = 0; i < 5; ++i) {
            const Row &want = flight.at(f).at(i), &got = items.at({f, 2 + i});
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(want[size_t(c)], got[size_t(c)], 2e-6) << f << " " << i << " " << c;
        }
}

TEST(HeadlessSceneBuilder, PluginSceneFollowsTheParticlesWhenMergedWithTheEmitter) {
    const fs::path dir = freshDir("scene-builder-plugin");
    writeObjects(dir);
    RunResult r =
        build(dir, "particle qty 4\nmake plugin scene 1\nalign to path 0\nB 12\nobject dot.lwo\n", dir / "plugin.lws");
    ASSERT_EQ(0, r.exitCode) << r.err;
    stage::SceneDocument doc = stage::readScene(dir / "plugin.lws");
    ASSERT_EQ(7u, doc.items.size());
    for (int i = 0; i < 4; ++i) {
        const stage::SceneItem &it = doc.items[size_t(1 + i)];
        ASSERT_EQ(1u, it.plugins.size()) << i;
        EXPECT_EQ("ZELVAR_Motion", it.plugins[0].server);
        ASSERT_EQ(5u, it.plugins[0].lines.size());
        EXPECT_EQ(std::to_string(i), it.plugins[0].lines[1]);
        EXPECT_EQ("0 0 12", it.plugins[0].lines[3]);  // the rates
    }
    const auto flight = particles(dir);
    RunResult played =
        runStage({"run", (samplesDir() / "bounce.lws").string(), "--merge", (dir / "plugin.lws").string(), "--frames",
                  "0-40", "--items", (dir / "items.csv").string()});
    ASSERT_EQ(0, played.exitCode) << played.err;
    const auto items = table(dir / "items.csv");
    // Items 1 to 3 are bounce's objects, 4 the merged parent null, 5 to 8 the followers.
    for (int f = 1; f <= 40; ++f)
        for (int i = 0; i < 4; ++i) {
            const Row &want = flight.at(f).at(i), &got = items.at({f, 5 + i});
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(want[size_t(c)], got[size_t(c)], 1e-6) << f << " " << i << " " << c;
            EXPECT_NEAR(0.0, angleBetween(12.0 * f / 30.0 * 180 / 3.14159265358979323846, got[5]), 1e-4)
                << "bank 12 radians a second: " << f << " " << i;
        }
}

TEST(HeadlessSceneBuilder, SettingsThatCannotBeAppliedWriteNothingAndSaySo) {
    const fs::path dir = freshDir("scene-builder-errors");
    struct Case {
        const char *settings;
        const char *message;
    } cases[] = {
        {"start frame 0\nend fram 40\n", "builder.txt:2: \"end fram 40\" is no setting of the scene panel"},
        {"particle qty many\n", "builder.txt:1: particle qty \"many\" is not a whole number from 0"},
        {"size huge\n", "builder.txt:1: size \"huge\" is none of the panel's choices"},
        {"object notes.txt\n", "builder.txt:1: object \"notes.txt\" is not an object file"},
        {"start frame 0\n", "error message: Select objects for scene first."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        RunResult r = build(dir, c.settings, dir / "never.lws");
        EXPECT_EQ(1, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_FALSE(fs::exists(dir / "never.lws"));
    }
    // A plug-in scene only for the first emitter: the followers follow that one.
    samples::SceneText two(0, 10);
    for (int i = 0; i < 2; ++i)
        two.loadObject((samplesDir() / "bounce_particles.lwo").string())
            .objectMotion({samples::Key{}})
            .plugin("DisplacementHandler", 1, "ZELVAR",
                    {"Version 1.00", "Gravity 9.800000", "Velocity 2.500000", "Vrandom 0.400000", "Lifespan 400",
                     "Lrandom 0.000000", "Birthrate 8.000000", "StartFrame 0.000000", "Style 1", "InheritVelocity 0",
                     "Recycle 0", "Effects 0"});
    samples::writeFile((dir / "two.lws").string(), two.text());
    samples::writeFile((dir / "builder.txt").string(), "make plugin scene 1\nobject dot.lwo\n");
    RunResult second =
        runStage({"panel", (dir / "two.lws").string(), "--item", "2", "--server", "ZELVAR", "--frames", "0-2",
                  "--answer", (dir / "builder.txt").string(), "--answer", (dir / "never.lws").string()});
    EXPECT_EQ(1, second.exitCode);
    EXPECT_NE(std::string::npos,
              second.err.find("builder.txt:1: Motion plugins can only follow the first object instance"))
        << second.err;
    EXPECT_FALSE(fs::exists(dir / "never.lws"));

    // No settings file: the panel cannot be shown, which is a problem too.
    RunResult none = runStage({"panel", (samplesDir() / "bounce.lws").string(), "--item", "3", "--server", "ZELVAR"});
    EXPECT_EQ(1, none.exitCode);
    EXPECT_NE(std::string::npos,
              none.err.find("DisplacementInterface ZELVAR on bounce_particles.lwo: error message: "
                            "dialog box failure"))
        << none.err;
}
