// The scene writer on a hand-built emitter: what the written LWSC text holds.
#include "emitter/scene/scene_writer.h"

#include "emitter/random.h"
#include "emitter/scene/scene_settings.h"
#include "tests/emitter/emitter_host.h"
#include "tests/scene/scene_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelvar {
namespace {

using emittertest::EmitterHost;
using emittertest::HandEmitter;
namespace fs = std::filesystem;

// The module opens the particle object on the current drive.
std::string withoutDrive(const std::string &path) { return path.size() > 1 && path[1] == ':' ? path.substr(2) : path; }

// Each test gets default settings, three picked objects and a host whose particle object is
// cloud.lwo in an empty folder. A test calls emitter() first, then changes settings, then calls
// write().
class SceneWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        host.state.moduleHandle = GetModuleHandleA(nullptr);  // the test holds the string table
#endif
        dir = scenetest::freshFolder("scene_writer");
        host.others.file = (dir / "cloud.lwo").string();
        settings = &ensureSceneSettings(host.state);
        for (const char *name : {"a.lwo", "b.lwo", "c.lwo"}) addSceneObject(host.state, name);
    }
    void TearDown() override { releaseSceneSettings(host.state); }

    // An emitter of n particles, each on one straight arc born at frame 2, over a cloud of
    // filePoints points (n when not given).
    HandEmitter &emitter(int n, int filePoints = -1) {
        // Rewrites the same cloud file on each call, so a later emitter replaces the cloud of an
        // earlier one.
        scenetest::writeCloud(host.others.file, filePoints < 0 ? n : filePoints);
        made.emplace_back(std::make_unique<HandEmitter>(host.state, n, &objectTag));
        HandEmitter &e = *made.back();
        // Without gravity the arc is a straight line, y = 3 * (t - 2/30), which the tests can work
        // out by hand.
        e.inst.gravity = 0;
        for (int i = 0; i < n; ++i) e.segment(i, 2.0 / 30, {double(i), 0, 0}, {0, 3, 0});
        editedInstance = &e.inst;
        // Covers all particles by default; a test that wants another quantity must set it after
        // this call.
        settings->particleQuantity = n;
        return e;
    }

    // Removing the old file first means a refused write reads as empty text and not as the result
    // of the write before.
    std::string write() {
        const fs::path out = dir / "out.lws";
        fs::remove(out);
        writeScene(out.string().c_str());
        return scenetest::readText(out);
    }

    EmitterHost host;
    int objectTag = 0;
    fs::path dir;
    // Points into the host state and is good only until TearDown releases the settings.
    SceneSettings *settings = nullptr;
    // Keeps the emitters alive, since editedInstance holds a plain pointer to the latest one.
    std::vector<std::unique_ptr<HandEmitter>> made;
};

// A space, a comma or a minus sign ends a field, so "-5" has an empty first field and 5 as its
// second. Two separators in a row enclose an empty field, as in "5  9" and "45,-10". The second
// field is nullopt only if the text has no separator at all, which is how a single value differs
// from a range.
TEST(NumericField, Fields) {
    struct Case {
        const char *text;
        std::string one;
        std::optional<std::string> two;
    } cases[] = {
        {"0", "0", std::nullopt}, {"0 360", "0", "360"}, {"12.5x3 7", "12.5x3", "7"}, {"-5", "", "5"},
        {"5 ", "5", ""},          {"5  9", "5", ""},     {"", "", std::nullopt},      {"45,-10", "45", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.one, numericField(c.text, 1).value()) << '"' << c.text << '"';
        EXPECT_EQ(c.two, numericField(c.text, 2)) << '"' << c.text << '"';
    }
    // The number is read up to the first character that doesn't fit, so 12.5 gives 12, and text
    // without leading digits gives 0.
    EXPECT_EQ(12, fieldInteger("12.5"));
    EXPECT_EQ(0, fieldInteger(""));
    EXPECT_EQ(0, fieldInteger("x9"));
}

// A PNTS chunk of `count` points announced as `announced` points, after `before` other bytes.
std::string objectBytes(const std::string &before, uint32_t announced, int count) {
    // The length is given because the literal holds zero bytes; without it the string would end
    // after FORM.
    std::string b = std::string("FORM\0\0\0\0LWOB", 12) + before + "PNTS";
    const uint32_t size = announced * 12;
    // Chunk sizes are stored high byte first. Nine announced points give 108, written as 00 00 00
    // 6C.
    for (int shift : {24, 16, 8, 0}) b += static_cast<char>((size >> shift) & 0xFF);
    for (int i = 0; i < count; ++i) b += std::string("\x3F\x80\0\0\x40\0\0\0\xC0\x40\0\0", 12);  // 1, 2, -3
    return b;
}

// The number of points read is the smallest of what the chunk announces, what the file holds and
// 999. The return value only tells whether the file is an LWOB object, so a file without a point
// chunk gives true and no points.
TEST(ParticlePoints, ReadsWithinTheChunkAndTheFile) {
    struct Case {
        const char *what;
        std::string bytes;
        bool lwob;
        std::size_t points;
    } cases[] = {
        {"whole chunk", objectBytes("", 5, 5), true, 5},
        {"chunk cut short by the end of file", objectBytes("", 9, 4), true, 4},
        {"more than a scene holds", objectBytes("", 1200, 1200), true, 999},
        {"PN not followed by TS", objectBytes("PNXX", 2, 2), true, 2},
        {"no point chunk", std::string("FORM\0\0\0\4LWOBPOLS", 16), true, 0},
        {"a scene file", "LWSC\n1\n\nFirstFrame 1\n", false, 0},
        {"shorter than a header", "FORM", false, 0},
    };
    const fs::path file = scenetest::freshFolder("particle_points") / "object.lwo";
    for (const Case &c : cases) {
        scenetest::writeBytes(file.string(), c.bytes.data(), c.bytes.size());
        std::FILE *f = std::fopen(file.string().c_str(), "rb");
        ASSERT_NE(nullptr, f);
        // Starts with a stale point to show that the list is cleared, also when the file is
        // refused.
        std::vector<Vec3> points{{9, 9, 9}};
        EXPECT_EQ(c.lwob, readParticlePoints(f, points)) << c.what;
        std::fclose(f);
        ASSERT_EQ(c.points, points.size()) << c.what;
        // The points are all alike, so checking the last one shows that reading stayed in step
        // through the whole chunk.
        if (!points.empty()) {
            EXPECT_EQ(1.0, points.back().x) << c.what;
            EXPECT_EQ(2.0, points.back().y) << c.what;
            EXPECT_EQ(-3.0, points.back().z) << c.what;
        }
    }
}

// A range holds end - start + 1 keys, so 10 to 20 gives 11. A start of 1 is widened to take in
// frame 0, hence 121 keys and not 120. An end before the start leaves an item with a count of 0
// and no keys.
TEST_F(SceneWriterTest, KeyCountsFollowTheFrameRange) {
    emitter(1);
    struct Case {
        int start, end;
        int keys, firstFrame;
    } cases[] = {{0, 120, 121, 0}, {1, 120, 121, 0}, {2, 5, 4, 2}, {10, 20, 11, 10}, {20, 10, 0, 0}};
    for (const Case &c : cases) {
        settings->startFrame = c.start;
        settings->endFrame = c.end;
        const std::vector<scenetest::Item> items = scenetest::parseItems(write());
        ASSERT_EQ(1u, items.size()) << c.start;
        EXPECT_EQ(c.keys, items[0].keyCount) << c.start << "-" << c.end;
        // Compares the count line with the keys really present, and guards front() and back()
        // below.
        ASSERT_EQ(std::size_t(c.keys), items[0].keys.size()) << c.start << "-" << c.end;
        if (c.keys) {
            EXPECT_EQ(c.firstFrame, items[0].keys.front().frame);
            EXPECT_EQ(c.end, items[0].keys.back().frame);
        }
    }
}

TEST_F(SceneWriterTest, KeysHoldThePositionsOfEachFrame) {
    emitter(2);
    settings->startFrame = 0;
    settings->endFrame = 4;
    const std::vector<scenetest::Item> items = scenetest::parseItems(write());
    ASSERT_EQ(2u, items.size());
    // Item 1 belongs to particle 1, whose arc starts at x = 1. At frame 4 it has moved for two
    // frames, so y is 3 * 2/30 = 0.2.
    for (const scenetest::Key &k : items[1].keys) {
        const double t = k.frame / 30.0;
        // Unborn at frames 0 and 1: the cloud's point 1 on the emitter object at the origin.
        const Vec3 want = k.frame < 2 ? scenetest::cloudPoint(1) : Vec3{1, 3 * (t - 2.0 / 30), 0};
        EXPECT_NEAR(want.x, k.x, 1e-6) << k.frame;
        EXPECT_NEAR(want.y, k.y, 1e-6) << k.frame;
        EXPECT_NEAR(want.z, k.z, 1e-6) << k.frame;
    }
}

// Particle i takes pick i modulo the number of picks, so with three picks particle 6 is back at
// the first.
TEST_F(SceneWriterTest, ObjectsCycleOverThePicks) {
    emitter(7);
    std::vector<std::string> names;
    for (const scenetest::Item &item : scenetest::parseItems(write())) names.push_back(item.object);
    const std::vector<std::string> want{"a.lwo", "b.lwo", "c.lwo", "a.lwo", "b.lwo", "c.lwo", "a.lwo"};
    EXPECT_EQ(want, names);

    // Removes b.lwo by its index; the picks behind it move up and the cycle gets shorter.
    removeSceneObject(host.state, 1);
    names.clear();
    for (const scenetest::Item &item : scenetest::parseItems(write())) names.push_back(item.object);
    EXPECT_EQ((std::vector<std::string>{"a.lwo", "c.lwo", "a.lwo", "c.lwo", "a.lwo", "c.lwo", "a.lwo"}), names);

    // The count is what the panel keeps; a list longer than it is used only that far.
    addSceneObject(host.state, "d.lwo");
    // Sets the count apart from the list, which now holds a, c and d. The writer uses the smaller
    // of the two, so 1 gives only a.lwo and 9 gives all three.
    host.state.sceneObjectCount = 1;
    names.clear();
    for (const scenetest::Item &item : scenetest::parseItems(write())) names.push_back(item.object);
    EXPECT_EQ(std::vector<std::string>(7, "a.lwo"), names);
    host.state.sceneObjectCount = 9;  // never past the list's end
    names.clear();
    for (const scenetest::Item &item : scenetest::parseItems(write())) names.push_back(item.object);
    EXPECT_EQ((std::vector<std::string>{"a.lwo", "c.lwo", "d.lwo", "a.lwo", "c.lwo", "d.lwo", "a.lwo"}), names);
}

// The item count is the smallest of the quantity asked for, the emitter's particles, the points in
// the object file and 999. Each case lets a different one decide: 8 wanted of 10 particles over 5
// points gives 5.
TEST_F(SceneWriterTest, ItemCountStaysInsideBothTables) {
    struct Case {
        int quantity, particles, filePoints, items;
    } cases[] = {
        {1500, 1200, 1200, 999},
        {8, 10, 5, 5},
        {8, 6, 10, 6},
        {3, 10, 10, 3},
    };
    for (const Case &c : cases) {
        emitter(c.particles, c.filePoints);
        // Has to follow emitter(), which sets the quantity to the particle count.
        settings->particleQuantity = c.quantity;
        settings->endFrame = 3;
        for (int plugin : {0, 1}) {
            settings->pluginScene = plugin;
            EXPECT_EQ(std::size_t(c.items), scenetest::parseItems(write()).size())
                << c.quantity << " of " << c.particles << " particles, " << c.filePoints << " points, plugin "
                << plugin;
        }
        // Frees this case's emitter; the next emitter() call points editedInstance at a new one
        // before anything is written.
        made.pop_back();
    }
}

// The generator's draws for one rotation text, replayed from the stated rule.
struct Draw {
    double rate;
    int phase;
};
// A range draws twice, first the rate and then the phase. For "0 360" an r of -1000 gives a rate
// of 0 and an r of 999 gives 359.82, so the upper end is never quite reached. A single value is
// the rate itself and draws only a phase, and a single 0 draws nothing. Calling this in another
// order than the writer draws puts every later value out of step.
Draw replay(int lo, std::optional<int> hi) {
    if (hi) {
        const int r = nextRandom() % 2000 - 1000;
        const double rate = lo + r * 0.0005 * (*hi - lo) + (*hi - lo) * 0.5;
        return {rate, nextRandom() % 360};
    }
    return {double(lo), lo ? nextRandom() % 360 : 0};
}

TEST_F(SceneWriterTest, RotationTextsDrawRatesAndPhases) {
    emitter(3);
    std::snprintf(settings->headingRotation, sizeof settings->headingRotation, "%s", "0 360");
    std::snprintf(settings->pitchRotation, sizeof settings->pitchRotation, "%s", "5");
    std::snprintf(settings->bankRotation, sizeof settings->bankRotation, "%s", "0");
    settings->endFrame = 7;
    const std::vector<scenetest::Item> items = scenetest::parseItems(write());
    // Taken before the reseed below, since the replay overwrites the generator's state.
    const uint32_t seedAfter = randomSeedValue();

    // The writer starts its draws from seed 1, so the replay must as well.
    reseed(1);
    ASSERT_EQ(3u, items.size());
    for (const scenetest::Item &item : items) {
        // Heading, pitch and bank are drawn in this order for each item; the declaration evaluates
        // its parts from left to right, which keeps the replay in step.
        const Draw h = replay(0, 360), p = replay(5, std::nullopt), b = replay(0, std::nullopt);
        for (const scenetest::Key &k : item.keys) {
            // An angle is the phase plus the rate for each frame, counted from frame 0.
            EXPECT_NEAR(k.frame * h.rate + h.phase, k.h, 1e-6) << k.frame;
            EXPECT_NEAR(k.frame * p.rate + p.phase, k.p, 1e-6) << k.frame;
            EXPECT_NEAR(k.frame * b.rate + b.phase, k.b, 1e-6) << k.frame;
        }
    }
    EXPECT_EQ(randomSeedValue(), seedAfter);  // "0" used no draw
}

TEST_F(SceneWriterTest, RangeRatesStayInTheRange) {
    emitter(300);
    std::snprintf(settings->headingRotation, sizeof settings->headingRotation, "%s", "0 360");
    settings->startFrame = 0;
    settings->endFrame = 1;
    std::set<int> phases;
    for (const scenetest::Item &item : scenetest::parseItems(write())) {
        ASSERT_EQ(2u, item.keys.size());
        // The keys are at frames 0 and 1, so the phase cancels out and the rate is left.
        const double rate = item.keys[1].h - item.keys[0].h;
        EXPECT_GE(rate, 0.0);
        EXPECT_LE(rate, 359.82 + 1e-6);
        phases.insert(static_cast<int>(std::lround(item.keys[0].h)));
    }
    // 300 draws from 360 phases should give about 200 different ones, so 100 is a loose bound that
    // only fails if the phases hardly vary.
    EXPECT_GT(phases.size(), 100u);
}

TEST_F(SceneWriterTest, ZeroTextsDrawNothing) {
    emitter(5);
    settings->size = 2;
    const std::vector<scenetest::Item> items = scenetest::parseItems(write());
    // The seed is still the 1 the writer starts from, so neither empty rotations nor a fixed size
    // used a draw.
    EXPECT_EQ(1u, randomSeedValue());
    for (const scenetest::Item &item : items) {
        EXPECT_EQ(0.0, item.keys.back().h);
        EXPECT_EQ(2, item.lineSize);
    }
}

// Size 4 asks for a random size per item. The writer's fixed seed gives the same 40 draws on every
// run, so finding all three sizes doesn't depend on luck.
TEST_F(SceneWriterTest, RandomSizeIsSmallMediumOrLarge) {
    emitter(40);
    settings->size = 4;
    settings->endFrame = 2;
    std::set<int> sizes;
    for (const scenetest::Item &item : scenetest::parseItems(write())) sizes.insert(item.lineSize);
    EXPECT_EQ((std::set<int>{1, 2, 3}), sizes);
}

TEST_F(SceneWriterTest, SameSettingsSameFile) {
    emitter(20);
    std::snprintf(settings->bankRotation, sizeof settings->bankRotation, "%s", "10 20");
    settings->size = 4;
    const std::string first = write();
    // Disturbs the generator between the writes; the text stays the same only because the writer
    // sets the seed itself.
    reseed(777);
    EXPECT_EQ(first, write());
    settings->pluginScene = 1;
    const std::string plugin = write();
    EXPECT_EQ(plugin, write());
}

TEST_F(SceneWriterTest, FixedTextsFrameTheItems) {
    emitter(1);
    const std::string text = write();
    const std::string head =
        "LWSC\n1\n\nFirstFrame 1\nLastFrame 30\nFrameStep 1\nFramesPerSecond 30.000000\n\n"
        "AddNullObject Zelvar_parent\nShowObject 4 7\nObjectMotion (unnamed)\n  9\n  1\n"
        "  0 0 0 0 0 0 1 1 1\n  0 0 0 0 0\nEndBehavior 1\nShadowOptions 7 \n\nLoadObject a.lwo\n";
    EXPECT_EQ(head, text.substr(0, head.size()));
    const std::string tail = "ShowBGImage \n0\nShowFogRadius 0\nShowRedraw 0\n";
    // Without this check a shorter text would make the subtraction below wrap around and substr
    // throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
    for (const char *line : {"\nAddLight\n", "\n  1.22069 3.47586 -17.7544 0.4 -3 0 1 1 1\n", "\nZoomFactor 3.200000\n",
                             "\nZenithColor 0 40 80\n", "\nViewZoomFactor 3.200000\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
}

// One frame gives one key. At frame 3 the particle is one frame old, so y is 3 * 1/30 = 0.1. The
// wanted text runs on into AmbientColor to show that nothing follows the last item.
TEST_F(SceneWriterTest, KeyframeItemText) {
    emitter(1);
    settings->startFrame = 3;
    settings->endFrame = 3;
    settings->endBehaviour = 2;
    settings->align = 1;
    settings->size = 3;
    const std::string want =
        "LoadObject a.lwo\nShowObject 4 7\nObjectMotion (unnamed)\n  9\n  1\n"
        "  0.000000 0.100000 0.000000 0.000000 0.000000 0.000000 1 1 1\n  3 0 0 0 0\n"
        "EndBehavior 2\n\nPathAlignment 1\nLookAheadFrames 1\nParticle/LineSize 3\n"
        "ParentObject 1\nShadowOptions 7\nAmbientColor";
    const std::string text = write();
    const std::size_t at = text.find("LoadObject");
    ASSERT_NE(std::string::npos, at);
    EXPECT_EQ(want, text.substr(at, want.size()));
}

TEST_F(SceneWriterTest, PluginItemText) {
    HandEmitter &e = emitter(2);
    e.inst.recompute = 1;  // a plug-in scene needs no paths
    settings->pluginScene = 1;
    settings->align = 1;
    std::snprintf(settings->headingRotation, sizeof settings->headingRotation, "%s", "0 360");
    std::snprintf(settings->pitchRotation, sizeof settings->pitchRotation, "%s", "5");
    settings->size = 1;
    const std::string text = write();

    reseed(1);
    // The first item's draws are replayed and dropped, because the text compared is that of the
    // second item.
    replay(0, 360);
    replay(5, std::nullopt);
    const Draw h = replay(0, 360), p = replay(5, std::nullopt);
    char numbers[96];
    // The phases of both angles come first and then the rates. The heading rate is cut to a whole
    // number, so 359.82 would be written as 359.
    std::snprintf(numbers, sizeof numbers, "1\n%d %d 0\n%d 5 0\n", h.phase, p.phase, static_cast<int>(h.rate));
    const std::string want = std::string(
                                 "LoadObject b.lwo\nShowObject 4 7\nObjectMotion (unnamed)\n  9\n  1\n"
                                 "  0 0 0 0 0 0 1 1 1\n  0 0 0 0 0\nEndBehavior 1\nParentObject 1\n"
                                 "Plugin ItemMotionHandler 1 ZELVAR_Motion\nversion 1.0\n") +
        numbers + "Align 1\nEndPlugin\nParticle/LineSize 1\nShadowOptions 7\n\nAmbientColor";
    const std::size_t at = text.find("LoadObject b.lwo");
    ASSERT_NE(std::string::npos, at);
    EXPECT_EQ(want, text.substr(at, want.size()));
}

// Each case breaks one thing in a setup that otherwise works, then expects no output file and
// exactly the listed messages. A single particle without a finished path is enough to refuse the
// whole scene.
TEST_F(SceneWriterTest, FailuresWriteNothing) {
    HandEmitter &e = emitter(3);
    const fs::path out = dir / "out.lws";
    struct Case {
        const char *what;
        std::function<void()> arrange;
        std::vector<emittertest::Message> messages;
    } cases[] = {
        {"missing particle object",
         [&] { host.others.file = (dir / "gone.lwo").string(); },
         {{true, withoutDrive((dir / "gone.lwo").string()), "failed to open particle object!"}}},
        {"not an object file",
         [&] { scenetest::writeBytes(host.others.file, "FORM\0\0\0\4LWSC", 12); },
         {{false, "Try a LightWave Object File", "(none)"}}},
        {"keyframes before the paths are built",
         [&] { e.inst.recompute = 1; },
         {{true, "The particles are not built yet.", "Play a frame with the emitter first."}}},
        {"a path not computed",
         [&] { e.inst.particles[2].pathDone = 0; },
         {{true, "The particles are not built yet.", "Play a frame with the emitter first."}}},
        {"no objects picked",
         [&] {
             while (host.state.sceneObjectCount > 0) removeSceneObject(host.state, 0);
         },
         {{true, "Select objects for scene first.", ""}}},
    };
    for (const Case &c : cases) {
        // Kept because the first case points the host at a file that doesn't exist.
        const std::string keepFile = host.others.file;
        // Writes a good cloud again, since the second case replaces its content with a file of
        // another kind.
        scenetest::writeCloud(host.others.file, 3);
        host.messages.clear();
        c.arrange();
        // Without this a file from before would hide whether the refused write left one behind.
        fs::remove(out);
        writeScene(out.string().c_str());
        EXPECT_FALSE(fs::exists(out)) << c.what;
        ASSERT_EQ(c.messages.size(), host.messages.size()) << c.what;
        for (std::size_t k = 0; k < c.messages.size(); ++k) {
            EXPECT_EQ(c.messages[k].error, host.messages[k].error) << c.what;
            EXPECT_EQ(c.messages[k].text, host.messages[k].text) << c.what;
            EXPECT_EQ(c.messages[k].second, host.messages[k].second) << c.what;
        }
        host.others.file = keepFile;
        // Undoes whatever the case changed, so the next one fails for its own reason only. One
        // pick is enough for a scene, so just one is put back.
        e.inst.recompute = 0;
        e.inst.particles[2].pathDone = 1;
        if (host.state.sceneObjectCount == 0) addSceneObject(host.state, "a.lwo");
    }

    host.messages.clear();
    // Everything is in order again at this point, so the empty path alone decides, and it must end
    // without a message.
    writeScene("");  // a cancelled file request
    EXPECT_TRUE(host.messages.empty());
}

// Frame 0 lies before the birth at frame 2, so the position comes from the object's point and not
// from the arc.
TEST_F(SceneWriterTest, UnbornParticleRidesOnTheObjectPoint) {
    HandEmitter &e = emitter(1);
    e.inst.pivot = {0, 1, 0};
    host.others.moveTo({10, 0, 5});
    host.others.right = {0, 0, -2};  // turned a quarter about y and scaled by 2
    host.others.up = {0, 2, 0};
    host.others.forward = {2, 0, 0};
    const Vec3 point{1, 3, 2};
    // The offsets (1, 2, 2) from the pivot give (0, 0, -2) along right, (0, 4, 0) along up and (4,
    // 0, 0) along forward. With the position (10, 0, 5) added, the point lands at (14, 4, 3).
    const std::optional<Vec3> at = particlePositionAtFrame(e.inst, 0, 0, point);
    ASSERT_TRUE(at);
    // (point - pivot) = (1, 2, 2): x right + y up + z forward + position.
    EXPECT_DOUBLE_EQ(10 + 4, at->x);
    EXPECT_DOUBLE_EQ(4, at->y);
    EXPECT_DOUBLE_EQ(5 - 2, at->z);

    e.inst.recompute = 1;
    // There is no position while the paths wait to be rebuilt, not even for an unborn particle
    // that needs no path.
    EXPECT_FALSE(particlePositionAtFrame(e.inst, 0, 0, point));
    e.inst.recompute = 0;
    // The emitter has one particle, so index 1 is the first one out of range.
    EXPECT_FALSE(particlePositionAtFrame(e.inst, 0, 1, point));
}

}  // namespace
}  // namespace zelvar
