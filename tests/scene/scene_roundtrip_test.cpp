// Scenes written from a live emitter whose particles bounce on a ground plane, played back in
// stage: keyframe items land where the writer computed them, plug-in items follow their
// particles as the emitter's own points do.
#include "emitter/scene/scene_writer.h"

#include "emitter/scene/scene_settings.h"
#include "emitter/servers.h"
#include "tests/emitter/emitter_host.h"
#include "tests/scene/scene_files.h"
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelvar {
namespace {

namespace fs = std::filesystem;
using emittertest::EmitterHost;

// Both tests compare every particle on their frames; 24 particles over frames 0 to 45 make 1104
// positions.
constexpr int particleCount = 24;
constexpr int lastFrame = 45;

// Emitter settings of the live emitter and of the scene stage plays: spherical spray from a
// cloud 1 unit above a ground plane at y = -1, particles born from frame 0 on.
const std::vector<std::string> emitterLines{"Version 1.00",       "Gravity 9.800000",    "Velocity 4.000000",
                                            "Vrandom 0.500000",   "Lifespan 10",         "Lrandom 0.300000",
                                            "Birthrate 4.000000", "StartFrame 0.000000", "Style 1",
                                            "InheritVelocity 0",  "Recycle 0",           "Effects 0"};
// The live collider and the scene that stage plays both load these lines, as they do emitterLines.
// Changing a setting for one side only would make the paths differ.
const std::vector<std::string> groundLines{"Threshold 1.000000", "Elasticity 0.600000", "Roughness 0.000000"};

// A square of 40 by 40 units, wide enough for the spray to come down on. Its height must stay in
// step with the drop the cloud is placed for.
samples::LwobObject ground() {
    samples::LwobObject g;
    g.points = {{-20, -1, -20}, {-20, -1, 20}, {20, -1, 20}, {20, -1, -20}};
    g.polygons = {{{0, 1, 2, 3}, 1}};
    samples::Surface s;
    s.name = "Ground";
    g.surfaces.push_back(s.colour(90, 90, 90));
    return g;
}

// A tiny triangle used as the one picked scene object, so each particle's item loads the same
// file. Only item positions are compared, so its shape has no effect on the results.
samples::LwobObject rider() {
    samples::LwobObject r;
    r.points = {{0, 0.05f, 0}, {-0.05f, 0, 0}, {0.05f, 0, 0}};
    r.polygons = {{{0, 1, 2}, 1}};
    samples::Surface s;
    s.name = "Rider";
    r.surfaces.push_back(s.colour(200, 200, 255));
    return r;
}

// Host lines read one by one, with the header line first, as the host's load state gives them.
struct Lines {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Follows the host's line reader: the return value is the length without the terminator, and
    // -1 means no more lines. A line longer than the buffer is cut to max - 1 characters to leave
    // room for the terminating zero.
    static int32_t read(void *d, char *buffer, int32_t max) {
        auto &l = *static_cast<Lines *>(d);
        if (l.at >= l.lines.size()) return -1;
        const std::string s = l.lines[l.at++].substr(0, static_cast<std::size_t>(max - 1));
        std::memcpy(buffer, s.c_str(), s.size() + 1);
        return static_cast<int32_t>(s.size());
    }
};

// Reads either table that stage writes into a map keyed by frame and index. With keyColumn 2 a row
// "3,1,5,x,y,z" is kept under {3, 5} if wantObject is 1, and rows of other objects are dropped.
// With any other keyColumn the second cell is the item number and wantObject is ignored.
std::map<std::pair<int, int>, Vec3> readCsv(const fs::path &file, int keyColumn, int wantObject) {
    // frame,item,x,y,z,...  or  frame,object,point,x,y,z
    std::map<std::pair<int, int>, Vec3> rows;
    const std::vector<std::string> lines = stagetest::lines(stagetest::readFile(file));
    // Starts at 1 because the first line holds the column names, which std::stod would throw on.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<double> v;
        std::stringstream in(lines[i]);
        for (std::string cell; std::getline(in, cell, ',');) v.push_back(std::stod(cell));
        if (keyColumn == 2) {
            if (int(v[1]) == wantObject) rows[{int(v[0]), int(v[2])}] = {v[3], v[4], v[5]};
        } else {
            rows[{int(v[0]), int(v[1])}] = {v[2], v[3], v[4]};
        }
    }
    return rows;
}

// Builds a live collider and emitter through their plug-in handlers, loads their settings as from
// a scene file and plays frame 0. That leaves the particle paths computed, so a test only has to
// choose the kind of scene, write it and play it back.
class SceneRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        host.state.moduleHandle = GetModuleHandleA(nullptr);
#endif
        dir = stagetest::freshDir("scene_roundtrip");
        std::vector<samples::Point> cloud;
        for (int i = 0; i < particleCount; ++i) {
            const Vec3 p = scenetest::cloudPoint(i);
            // Moves the cloud left and up a little: point 0 goes from (0.5, 0, 0) to (-0.5, 0.2,
            // 0).
            cloud.push_back({static_cast<float>(p.x - 1), static_cast<float>(p.y + 0.2), static_cast<float>(p.z)});
        }
        samples::writeFile((dir / "cloud.lwo").string(), samples::encodeLwob(samples::pointCloud(cloud, "Particles")));
        samples::writeFile((dir / "ground.lwo").string(), samples::encodeLwob(ground()));
        samples::writeFile((dir / "rider.lwo").string(), samples::encodeLwob(rider()));
        // Taken from the floats that went into the file, not from the double sums. 0.2 is not
        // exact in float, so the sums would differ slightly from what stage loads.
        for (const samples::Point &p : cloud) points.push_back({p[0], p[1], p[2]});

        // Objects are looked up by the address of their tag, the same address that newTime is
        // given below. The file names must be set before the first frame is played.
        host.items[&cloudTag].file = (dir / "cloud.lwo").string();
        host.items[&groundTag].file = (dir / "ground.lwo").string();
        host.items[&cloudTag].points = particleCount;
        host.items[&groundTag].points = 4;

        ASSERT_EQ(AFUNC_OK, activateCollideHandler(HANDLER_VERSION, nullptr, &collide, nullptr));
        ASSERT_EQ(AFUNC_OK, activateEmitterHandler(HANDLER_VERSION, nullptr, &emit, nullptr));
        collider = collide.create();
        emitter = emit.create();
        ASSERT_NE(nullptr, collider);
        ASSERT_NE(nullptr, emitter);
        // The reader gets the address of this local, so its position in the lines carries over
        // from call to call while load runs.
        Lines c{{"Plugin DisplacementHandler 1 ZELVAR_Collide"}};
        c.lines.insert(c.lines.end(), groundLines.begin(), groundLines.end());
        LWLoadState cs{LWIO_SCENE, &c, Lines::read};
        collide.load(collider, &cs);
        Lines e{{"Plugin DisplacementHandler 1 ZELVAR"}};
        e.lines.insert(e.lines.end(), emitterLines.begin(), emitterLines.end());
        LWLoadState es{LWIO_SCENE, &e, Lines::read};
        emit.load(emitter, &es);

        // One frame as the host plays it: new time for both, then every point of each object.
        ASSERT_EQ(nullptr, collide.newTime(collider, &groundTag, 0, 0.0));
        // The ground goes first so that it is known when the emitter works out its paths. In the
        // other order the emitter would have to build again a frame later, as it does in the
        // played scene, where the cloud comes first.
        ASSERT_EQ(nullptr, emit.newTime(emitter, &cloudTag, 0, 0.0));
        for (const Vec3 &p : points) {
            LWDisplacementAccess a{{p.x, p.y, p.z}, {p.x, p.y, p.z}};
            emit.evaluate(emitter, &a);
        }
        // The handle is the emitter's own instance, so the tests can look into its paths and ask
        // for positions directly.
        inst = static_cast<EmitterInstance *>(emitter);

        SceneSettings &s = ensureSceneSettings(host.state);
        s.startFrame = 0;
        s.endFrame = lastFrame;
        s.particleQuantity = particleCount;
        addSceneObject(host.state, "rider.lwo");
        // writeScene reads the emitter from this global, so it is set last, when the instance has
        // its paths.
        editedInstance = inst;
    }

    // Also runs when an assertion in SetUp fails, so either instance may still be null here.
    void TearDown() override {
        releaseSceneSettings(host.state);
        if (emitter) emit.destroy(emitter);
        if (collider) collide.destroy(collider);
    }

    // A path is a linked list of segments, and a new one begins at each bounce. A second segment
    // therefore marks a particle that has hit the ground, and further bounces don't raise the
    // count.
    int bouncedParticles() const {
        int n = 0;
        for (int i = 0; i < inst->pointCount; ++i) n += inst->particles[i].first && inst->particles[i].first->next;
        return n;
    }

    EmitterHost host;
    // Only the addresses of these matter, as the identity of each object; their values are not
    // read.
    int cloudTag = 0, groundTag = 0;
    fs::path dir;
    // The cloud as loaded by stage, in file order, so the index is also the particle number.
    std::vector<Vec3> points;
    DisplacementHandler collide{}, emit{};
    LWInstance collider = nullptr, emitter = nullptr;
    EmitterInstance *inst = nullptr;
};

TEST_F(SceneRoundTrip, KeyframeItemsLandWhereTheWriterPutThem) {
    // More than 12 of the 24 must have bounced. Otherwise the comparison would mostly cover plain
    // arcs and say little about the ground.
    ASSERT_GT(bouncedParticles(), particleCount / 2);
    writeScene((dir / "keys.lws").string().c_str());
    ASSERT_TRUE(fs::exists(dir / "keys.lws"));

    const stagetest::RunResult run =
        stagetest::runStage({"run", (dir / "keys.lws").string(), "--frames", "0-" + std::to_string(lastFrame),
                             "--items", (dir / "items.csv").string()});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const auto items = readCsv(dir / "items.csv", 1, 0);

    int compared = 0;
    for (int f = 0; f <= lastFrame; ++f) {
        for (int i = 0; i < particleCount; ++i) {
            // The expected value comes from the same instance the scene was written from, so what
            // is tested is the text, its reading by stage and its playback.
            const std::optional<Vec3> want = particlePositionAtFrame(*inst, f, i, points[static_cast<std::size_t>(i)]);
            ASSERT_TRUE(want);
            const auto got = items.find({f, i + 2});  // item 1 is the parent null
            ASSERT_NE(items.end(), got) << "frame " << f << " particle " << i;
            // Keys are written with six decimals, which alone can shift a coordinate by 0.0000005;
            // the tolerance leaves room for that and for the rounding in the table.
            EXPECT_NEAR(want->x, got->second.x, 2e-6) << "frame " << f << " particle " << i;
            EXPECT_NEAR(want->y, got->second.y, 2e-6) << "frame " << f << " particle " << i;
            EXPECT_NEAR(want->z, got->second.z, 2e-6) << "frame " << f << " particle " << i;
            ++compared;
        }
    }
    // Guards against the loops passing without comparing anything.
    EXPECT_EQ(particleCount * (lastFrame + 1), compared);
}

TEST_F(SceneRoundTrip, PluginItemsFollowTheEmittersPoints) {
    ASSERT_GT(bouncedParticles(), particleCount / 2);
    // SetUp leaves the settings on keyframes; this must change before writeScene, which picks the
    // kind of scene from it.
    host.state.sceneSettings->pluginScene = 1;
    writeScene((dir / "plugin.lws").string().c_str());
    ASSERT_TRUE(fs::exists(dir / "plugin.lws"));

    // Rebuilds the live setup as a scene file, so stage runs the emitter itself. The cloud is
    // loaded first, which makes it object 1, the number asked for when points.csv is read.
    samples::SceneText scene(0, lastFrame);
    scene.loadObject("cloud.lwo").objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "ZELVAR", emitterLines);
    scene.loadObject("ground.lwo").objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "ZELVAR_Collide", groundLines);
    scene.camera({samples::lookAt(0, 2, -10, 0, 0, 0)});
    samples::writeFile((dir / "emit.lws").string(), scene.text());

    // The merge puts the plug-in items in the same run as the emitter they follow. Both tables
    // then come from a single playback and can be compared frame by frame.
    const stagetest::RunResult run =
        stagetest::runStage({"run", (dir / "emit.lws").string(), "--merge", (dir / "plugin.lws").string(), "--frames",
                             "0-" + std::to_string(lastFrame), "--items", (dir / "items.csv").string(), "--positions",
                             (dir / "points.csv").string()});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const auto items = readCsv(dir / "items.csv", 1, 0);
    const auto emitted = readCsv(dir / "points.csv", 2, 1);

    // Objects: 1 cloud, 2 ground, 3 the merged scene's parent null, then one item per particle.
    // A frame in which the emitter works out its paths leaves its points where they are: frame 0,
    // and frame 1, when it builds again because the ground was read after it at frame 0.
    for (int f = 2; f <= lastFrame; ++f) {
        for (int i = 0; i < particleCount; ++i) {
            // Three objects come before the particles, so particle 0 is item 4.
            const auto got = items.find({f, i + 4});
            const auto want = emitted.find({f, i});
            ASSERT_NE(items.end(), got) << "frame " << f << " particle " << i;
            ASSERT_NE(emitted.end(), want) << "frame " << f << " particle " << i;
            EXPECT_NEAR(want->second.x, got->second.x, 1e-6) << "frame " << f << " particle " << i;
            EXPECT_NEAR(want->second.y, got->second.y, 1e-6) << "frame " << f << " particle " << i;
            EXPECT_NEAR(want->second.z, got->second.z, 1e-6) << "frame " << f << " particle " << i;
        }
    }
}

}  // namespace
}  // namespace zelvar
