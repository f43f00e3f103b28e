// Scene text and item motion: round trips, key interpolation, end behaviours, the hierarchy
// and the answers of the item service.
#include "stage/error.h"
#include "stage/lwsc.h"
#include "stage/motion.h"
#include "stage/scene_runtime.h"
#include "tests/stage/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace stagetest;

namespace {

const double pi = 3.14159265358979323846;

std::string sceneWith(const std::string &body, const std::string &nl = "\n") {
    std::string s = "LWSC\n1\n\nFirstFrame 1\nLastFrame 30\nFrameStep 1\nFramesPerSecond 30.000000\n\n" + body;
    if (nl == "\n") return s;
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += nl;
        else
            out += c;
    }
    return out;
}

std::string motion(const char *kw, const std::vector<std::string> &keys) {
    // Two lines a key: the nine channels, then frame, linear flag and spline settings.
    std::string s = std::string(kw) + " (unnamed)\n  9\n  " + std::to_string(keys.size() / 2) + "\n";
    for (const std::string &k : keys) s += k + "\n";
    return s;
}

stage::MotionKey key(double frame, double x, int linear = 0) {
    stage::MotionKey k;
    k.frame = frame;
    k.value[stage::CX] = x;
    k.linear = linear;
    return k;
}

void expectNear(const stage::Vec3 &want, const double got[3], double tol, const std::string &what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(want[static_cast<size_t>(c)], got[c], tol) << what << " [" << c << "]";
}

}  // namespace

TEST(SceneFiles, RoundTripByteForByte) {
    std::string body = "LoadObject objects\\ball.lwo\nShowObject 4 7\n" +
        motion("ObjectMotion",
               {"  0 0 0 0 0 0 1 1 1", "  0 0 0 0 0", "  1 2 3 4 5 6 1 1 1   10 1 0.5 -0.5", "  0.25"}) +
        "EndBehavior 2\nSomeFutureSetting  a   b \nParentObject 2\n"
        "Plugin DisplacementHandler 1 Probe\nflags 1\n  spaced  line  \nEndPlugin\nShadowOptions 7\n\n"
        "AddNullObject Zelvar_parent\n" +
        motion("ObjectMotion", {"  0 0 0 0 0 0 1 1 1", "  0 0 0 0 0"}) +
        "EndBehavior 1\n\nAddLight\nLightName Key light\n" +
        motion("LightMotion", {"  0 0 0 60 30 0 1 1 1", "  0 0 0 0 0"}) + "\nShowCamera 1 7\n" +
        motion("CameraMotion", {"  0 1 -5 0 10 0 1 1 1", "  0 0 0 0 0"}) +
        "ZoomFactor 2.500000\nShowBGImage \n0\nViewMode 0";  // no line end at the very end
    for (const char *nl : {"\n", "\r\n"}) {
        std::string text = sceneWith(body, nl);
        stage::SceneDocument doc = stage::parseScene(text, "a.lws");
        EXPECT_EQ(text, stage::sceneText(doc)) << (nl[0] == '\r' ? "CR LF" : "LF");
        ASSERT_EQ(4u, doc.items.size());
        EXPECT_EQ("ball.lwo", doc.items[0].name);
        EXPECT_EQ("objects\\ball.lwo", doc.items[0].objectPath);
        EXPECT_EQ(2, doc.items[0].parent);
        EXPECT_EQ(2, doc.items[0].motion.endBehavior);
        ASSERT_EQ(2u, doc.items[0].motion.keys.size());
        const stage::MotionKey &k = doc.items[0].motion.keys[1];
        EXPECT_EQ(6, k.value[stage::CB]);
        EXPECT_EQ(10, k.frame);
        EXPECT_EQ(1, k.linear);
        EXPECT_EQ(0.25, k.bias);  // the 14 numbers are read whatever the line breaks
        ASSERT_EQ(1u, doc.items[0].plugins.size());
        EXPECT_EQ("Probe", doc.items[0].plugins[0].server);
        EXPECT_EQ("Plugin DisplacementHandler 1 Probe", doc.items[0].plugins[0].header);
        EXPECT_EQ((std::vector<std::string>{"flags 1", "  spaced  line  "}), doc.items[0].plugins[0].lines);
        EXPECT_TRUE(doc.items[1].isNull);
        EXPECT_EQ("Zelvar_parent", doc.items[1].name);
        EXPECT_EQ("Key light", doc.items[2].name);
        EXPECT_EQ(stage::ItemKind::Camera, doc.items[3].kind);
        EXPECT_EQ(2.5, doc.items[3].zoom);
        EXPECT_EQ(1, doc.firstFrame);
        EXPECT_EQ(30, doc.lastFrame);
    }
}

TEST(SceneFiles, PluginBlocksKeepTheirOwnLineEnds) {
    // Found by fuzzing: a block whose lines end differently from the file's first line, and an
    // EndPlugin line with more on it.
    using namespace std::string_literals;
    for (
        const std::string &text :
        {"LWSC\r\n1\r\nAddNullObject a\r\nPlugin ItemMotionHandler 1 X\r\0\0\x01\nline\r\nEndPlugin\r\nTargetObject 1"s,
         "LWSC\n1\nAddNullObject a\nPlugin ItemMotionHandler 1 X\nline\nEndPlugin\rV\nTargetObject 1"s,
         // two ParentObject lines: the last one counts, both are kept
         "LWSC\n1\nAddNullObject a\nAddNullObject b\nParentObject 2\nParentObject  1\n"s}) {
        if (text.find("ParentObject  1") != std::string::npos) {
            EXPECT_EQ(1, stage::parseScene(text, "p.lws").items[1].parent);
        }
        stage::SceneDocument doc = stage::parseScene(text, "ends.lws");
        EXPECT_EQ(text.find("Plugin") != std::string::npos ? 1u : 0u, doc.items[0].plugins.size());
        EXPECT_EQ(text, stage::sceneText(doc));
    }
}

TEST(SceneFiles, SavedPluginLinesAndShiftedParentsAreWrittenAnew) {
    std::string text =
        sceneWith("AddNullObject A\nAddNullObject B\nParentObject 1\nPlugin ItemMotionHandler 1 P\nold\nEndPlugin\n");
    stage::SceneDocument doc = stage::parseScene(text, "b.lws");
    doc.items[1].parent = 3;
    doc.items[1].plugins[0].lines = {"new 1", "new 2"};
    std::string out = stage::sceneText(doc);
    EXPECT_NE(std::string::npos, out.find("ParentObject 3\nPlugin ItemMotionHandler 1 P\nnew 1\nnew 2\nEndPlugin\n"))
        << out;
}

TEST(SceneFiles, DamagedScenesNameFileAndLine) {
    struct Case {
        std::string text;
        const char *message;
    } cases[] = {
        {"LWOB\n1\n", "s.lws:1: not an LWSC scene file"},
        {"LWSC\n3\n", "s.lws:2: scene version \"3\" is not 1"},
        {sceneWith("LoadObject a.lwo\nObjectMotion (unnamed)\n  9\n  2\n  0 0 0 0 0 0 1 1 1\n  0 0 0"),
         "s.lws:10: ObjectMotion: the file ends after 14 of its 30 numbers"},
        {sceneWith("LoadObject a.lwo\nObjectMotion (unnamed)\n  9\n  1\n  0 0 x 0 0 0 1 1 1\n"),
         "s.lws:13: ObjectMotion: \"x\" is not a number"},
        {sceneWith("LoadObject a.lwo\nObjectMotion (unnamed)\n  6\n"), "s.lws:11: ObjectMotion: 6 channels"},
        {sceneWith("ObjectMotion (unnamed)\n  9\n  0\n"), "s.lws:9: ObjectMotion comes before any item"},
        {sceneWith("AddNullObject a\nParentObject 2\n"), "names object 2, the scene has 1"},
        {sceneWith("AddNullObject a\nParentObject 2\nAddNullObject b\nParentObject 1\n"), "is its own parent"},
        // a chain through a later item's bad parent once read past the object table
        {sceneWith("AddNullObject a\nParentObject 2\nAddNullObject b\nParentObject 5\n"),
         "item \"b\" (line 11) names object 5, the scene has 2"},
        // line ends kept in a plug-in block, and text after EndPlugin, once failed to write back
        {sceneWith("AddNullObject a\nPlugin ItemMotionHandler 1 X\nEndPlugin\rV\nParentObject 3\n"),
         "names object 3, the scene has 1"},
        {sceneWith("AddNullObject a\nPlugin DisplacementHandler 1 X\nline\n"),
         "s.lws:10: Plugin DisplacementHandler X has no EndPlugin: the file ends inside it"},
        // a block without EndPlugin once swallowed every item up to the next EndPlugin
        {sceneWith("AddNullObject a\nPlugin DisplacementHandler 1 X\nline\nLoadObject b.lwo\nPlugin "
                   "DisplacementHandler 1 Y\nEndPlugin\n"),
         "s.lws:10: Plugin DisplacementHandler X has no EndPlugin before the LoadObject of line 12"},
        {sceneWith("AddNullObject a\nPlugin ItemMotionHandler 1 X\nPlugin ItemMotionHandler 1 Y\nEndPlugin\n"),
         "s.lws:10: Plugin ItemMotionHandler X has no EndPlugin before the Plugin of line 11"},
        {sceneWith("AddNullObject a\nPlugin ItemMotionHandler 1 X\n0 0 0\nAddLight\nEndPlugin\n"),
         "s.lws:10: Plugin ItemMotionHandler X has no EndPlugin before the AddLight of line 12"},
        {sceneWith("AddNullObject a\nPlugin ItemMotionHandler 1 X\nAddNullObject b\nEndPlugin\n"),
         "before the AddNullObject of line 11"},
        {sceneWith("AddNullObject a\nPlugin ItemMotionHandler 1 X\nShowCamera 1 7\nEndPlugin\n"),
         "before the ShowCamera of line 11"},
        {sceneWith("AddNullObject a\nEndBehavior 7\n"), "s.lws:10: EndBehavior 7 is none of 0, 1, 2"},
        {sceneWith("FramesPerSecond 0\n"), "FramesPerSecond 0 is not above 0"},
        // a number beyond an int once reached a conversion with no defined result
        {sceneWith("LastFrame 1e300\n"), "s.lws:9: LastFrame: \"1e300\" is not a whole number"},
        {sceneWith("AddNullObject a\nParentObject 1.5\n"), "ParentObject: \"1.5\" is not a whole number"},
    };
    for (const Case &c : cases) {
        try {
            stage::parseScene(c.text, "s.lws");
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const stage::StageError &e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
        }
    }
    // Every cut of a good scene either reads or is refused with a message.
    std::string good = sceneWith("LoadObject a.lwo\n" + motion("ObjectMotion", {"  0 0 0 0 0 0 1 1 1", "  0 0 0 0 0"}) +
                                 "Plugin DisplacementHandler 1 X\nEndPlugin\n");
    for (size_t n = 0; n < good.size(); ++n) {
        try {
            stage::parseScene(good.substr(0, n), "cut.lws");
        } catch (const stage::StageError &) {}
    }
    std::filesystem::path dir = freshDir("scene-damaged");
    writeFile(dir / "cut.lws", good.substr(0, good.find("0 0 0 0 0\n")));
    RunResult r = runStage({"run", (dir / "cut.lws").string(), "--config", (dir / "none.cfg").string()});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("cut.lws:10: ObjectMotion: the file ends")) << r.err;
}

TEST(SceneFiles, ObjectsThatCannotBeReadNameTheSceneLineThatLoadsThem) {
    std::filesystem::path dir = freshDir("scene-objects");
    writeFile(dir / "bad.lwo", std::string("FORM\0\0\0\x40LWOBPNTS", 16));
    writeFile(dir / "good.lws", sceneWith("AddNullObject base\n"));
    struct Case {
        const char *name, *body;
        bool merged;
        const char *object;
    } cases[] = {
        {"gone.lws", "AddNullObject base\nLoadObject gone.lwo\n", false, "gone.lwo: cannot open"},
        {"bad.lws", "LoadObject bad.lwo\n", false, "bad.lwo: FORM chunk at offset 0"},
        // A merged scene's object is named with the line of the scene that loads it.
        {"merged.lws", "AddNullObject other\nLoadObject gone.lwo\n", true, "gone.lwo: cannot open"},
    };
    for (const Case &c : cases) {
        writeFile(dir / c.name, sceneWith(c.body));
        std::string sceneLine =
            (dir / c.name).string() + ":" + (std::string(c.body).find("AddNull") == 0 ? "10" : "9") + ": LoadObject: ";
        try {
            if (c.merged) {
                stage::SceneRuntime scene(dir / "good.lws");
                scene.merge(stage::readScene(dir / c.name), dir);
            } else {
                stage::SceneRuntime scene(dir / c.name);
            }
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const stage::StageError &e) {
            std::string m = e.what();
            EXPECT_EQ(0u, m.find(sceneLine)) << m;
            EXPECT_NE(std::string::npos, m.find(c.object)) << m;
        }
    }
}

TEST(Motion, PassesThroughEveryKey) {
    stage::Motion m;
    std::vector<double> frames{0, 3, 4, 10, 25}, xs{0, 5, -2, 7, 1};
    for (size_t i = 0; i < frames.size(); ++i) m.keys.push_back(key(frames[i], xs[i]));
    m.keys[2].tension = 0.5;
    m.keys[3].continuity = -0.3;
    m.keys[3].bias = 0.8;
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_NEAR(xs[i], m.at(frames[i])[stage::CX], 1e-12) << frames[i];
}

TEST(Motion, SplineValuesBetweenKeys) {
    // Even keys 0, 1, 2, 3 at frames 0, 10, 20, 30: Catmull-Rom in the middle span, the one
    // chord at the end keys.
    stage::Motion m;
    m.keys = {key(0, 0), key(10, 1), key(20, 4), key(30, 9)};
    // middle span: tangents (4 - 0) / 2 = 2 and (9 - 1) / 2 = 4, at t = 0.5
    EXPECT_NEAR(0.5 * 1 + 0.5 * 4 + 0.125 * 2 - 0.125 * 4, m.at(15)[stage::CX], 1e-12);
    // first span: out = chord 1, in = (4 - 0) / 2 = 2
    EXPECT_NEAR(0.5 * 0 + 0.5 * 1 + 0.125 * 1 - 0.125 * 2, m.at(5)[stage::CX], 1e-12);
    // Uneven spacing: the tangent at frame 10 is scaled by 10 / 30 for the span after it.
    stage::Motion u;
    u.keys = {key(0, 0), key(10, 10), key(30, 30)};
    EXPECT_NEAR(20, u.at(20)[stage::CX], 1e-9);  // points on a line stay on it
    // Tension 1 flattens the tangents.
    stage::Motion t;
    t.keys = {key(0, 0), key(10, 1), key(20, 4)};
    t.keys[1].tension = 1;
    t.keys[0].tension = 1;
    EXPECT_NEAR(0.5, t.at(5)[stage::CX], 1e-12);
}

TEST(Motion, LinearFlagBelongsToTheSpanEndingAtItsKey) {
    stage::Motion m;
    m.keys = {key(0, 0), key(10, 10, 1), key(20, 0), key(30, 10)};
    EXPECT_NEAR(2.5, m.at(2.5)[stage::CX], 1e-12);
    EXPECT_NEAR(7.5, m.at(7.5)[stage::CX], 1e-12);
    EXPECT_GT(std::fabs(m.at(25)[stage::CX] - 5.0) + std::fabs(m.at(22)[stage::CX] - 2.0), 1e-3);  // spline span
}

TEST(Motion, EndBehaviours) {
    stage::Motion m;
    m.keys = {key(10, 1), key(20, 3, 1)};
    struct Case {
        int behaviour;
        double frame, want;
    } cases[] = {
        {stage::endStop, 5, 1},    {stage::endStop, 30, 3},     {stage::endReset, 30, 1}, {stage::endReset, 15, 2},
        {stage::endRepeat, 25, 2}, {stage::endRepeat, 31, 1.2}, {stage::endRepeat, 5, 1},
    };
    for (const Case &c : cases) {
        m.endBehavior = c.behaviour;
        EXPECT_NEAR(c.want, m.at(c.frame)[stage::CX], 1e-12) << c.behaviour << " at " << c.frame;
    }
}

TEST(Motion, AxesFollowTheHeadingPitchBankConvention) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(-pi, pi);
    for (int n = 0; n < 200; ++n) {
        double h = angle(rng), p = angle(rng) / 2, b = angle(rng);
        auto rows = stage::rotationRows(h, p, b);
        EXPECT_NEAR(std::sin(h) * std::cos(p), rows[2][0], 1e-12) << n;
        EXPECT_NEAR(-std::sin(p), rows[2][1], 1e-12) << n;
        EXPECT_NEAR(std::cos(h) * std::cos(p), rows[2][2], 1e-12) << n;
        stage::Vec3 back = stage::rotationAngles(rows);
        EXPECT_NEAR(h, back[0], 1e-9) << n;
        EXPECT_NEAR(p, back[1], 1e-9) << n;
        EXPECT_NEAR(b, back[2], 1e-9) << n;
    }
    // A positive heading turns +z toward +x; a positive pitch tips +z down.
    EXPECT_NEAR(1, stage::rotationRows(pi / 2, 0, 0)[2][0], 1e-12);
    EXPECT_NEAR(-1, stage::rotationRows(0, pi / 2, 0)[2][1], 1e-12);
}

TEST(ItemInfo, HierarchyWithMovedTurnedAndScaledParent) {
    std::filesystem::path dir = freshDir("hierarchy");
    std::string text = sceneWith(
        "AddNullObject parent\n" +
        motion("ObjectMotion", {"  10 0 0 90 0 0 2 2 2", "  0 0 0 0 0", "  10 5 0 90 0 0 2 2 2", "  30 1 0 0 0"}) +
        "EndBehavior 1\nAddNullObject child\n" + motion("ObjectMotion", {"  1 0 0 0 0 0 1 1 3", "  0 0 0 0 0"}) +
        "ParentObject 1\nPivotPoint 0 0 1\n\nShowCamera 1 7\n" +
        motion("CameraMotion", {"  0 0 -5 0 0 0 1 1 1", "  0 0 0 0 0"}));
    writeFile(dir / "h.lws", text);
    stage::SceneRuntime scene(dir / "h.lws");
    stage::ItemState &child = scene.items()[1];
    double out[3];
    // Parent at (10, 0, 0), heading 90 (its +z is world +x), scaled 2: the child's (1, 0, 0)
    // becomes 2 * (0, 0, -1) from the parent.
    scene.itemParam(&child, LWIP_W_POSITION, 0, out);
    expectNear({10, 0, -2}, out, 1e-9, "world position at 0");
    scene.itemParam(&child, LWIP_POSITION, 0, out);
    expectNear({1, 0, 0}, out, 1e-12, "own position");
    scene.itemParam(&child, LWIP_FORWARD, 0, out);
    expectNear({6, 0, 0}, out, 1e-9, "forward, both scalings");
    scene.itemParam(&child, LWIP_RIGHT, 0, out);
    expectNear({0, 0, -2}, out, 1e-9, "right");
    scene.itemParam(&child, LWIP_UP, 0, out);
    expectNear({0, 2, 0}, out, 1e-9, "up");
    scene.itemParam(&child, LWIP_SCALING, 0, out);
    expectNear({1, 1, 3}, out, 1e-12, "scaling");
    scene.itemParam(&child, LWIP_PIVOT, 0, out);
    expectNear({0, 0, 1}, out, 1e-12, "pivot");
    scene.itemParam(&child, LWIP_ROTATION, 0, out);
    expectNear({0, 0, 0}, out, 1e-12, "own rotation");
    // At frame 15 the parent is halfway along its linear span.
    scene.itemParam(&child, LWIP_W_POSITION, 0.5, out);
    expectNear({10, 2.5, -2}, out, 1e-9, "world position at frame 15");
    // A point of the child: pivot taken off, scaled, turned, placed, then the parent's placement.
    stage::Placement w = scene.worldPlacement(child, 0);
    stage::Vec3 p = w.apply({0, 0, 2});
    EXPECT_NEAR(16, p[0], 1e-9);
    EXPECT_NEAR(-2, p[2], 1e-9);
    LWItemID cam = scene.firstItem(LWI_CAMERA, nullptr);
    ASSERT_NE(nullptr, cam);
    EXPECT_STREQ("Camera", scene.itemName(cam));
    EXPECT_EQ(nullptr, scene.nextItem(cam));
    EXPECT_EQ(&scene.items()[0], scene.firstItem(LWI_OBJECT, nullptr));
    EXPECT_EQ(&child, scene.nextItem(scene.firstItem(LWI_OBJECT, nullptr)));
    EXPECT_EQ(nullptr, scene.firstItem(LWI_LIGHT, nullptr));
}

TEST(ItemInfo, LongChainsOfItemsParentedToAndAimedAtTheSameItem) {
    // Each null stands one unit ahead of the one before, which is its parent and its target: it
    // turns round to face it, so the next one stands back beside the one before. Odd items end up
    // at z = 1 facing +z, even ones at z = 2 facing -z. Every item reaches the one before twice;
    // placing them must not take time doubling with the length of the chain.
    const int count = 60;
    std::string body;
    for (int k = 1; k <= count; ++k) {
        body += "AddNullObject n" + std::to_string(k) + "\n" +
            motion("ObjectMotion", {"  0 0 1 0 0 0 1 1 1", "  0 0 0 0 0"});
        if (k > 1) body += "ParentObject " + std::to_string(k - 1) + "\nTargetObject " + std::to_string(k - 1) + "\n";
    }
    stage::SceneRuntime scene(stage::parseScene(sceneWith(body), "chain.lws"), "");
    for (int k = 1; k <= count; ++k) {
        const stage::ItemState *item = scene.object(k);
        ASSERT_NE(nullptr, item);
        double at[3], forward[3];
        scene.itemParam(const_cast<stage::ItemState *>(item), LWIP_W_POSITION, 0.0, at);
        scene.itemParam(const_cast<stage::ItemState *>(item), LWIP_FORWARD, 0.0, forward);
        bool odd = k % 2 == 1;
        expectNear({0, 0, odd ? 1.0 : 2.0}, at, 1e-9, "position of " + std::to_string(k));
        expectNear({0, 0, odd ? 1.0 : -1.0}, forward, 1e-9, "forward of " + std::to_string(k));
    }
}

TEST(ItemInfo, TargetedItemsFaceTheirTarget) {
    std::filesystem::path dir = freshDir("targets");
    // A camera at (0, 0, -5) aims at a null at (5, 5, 0); a second null aims at the first and
    // the first aims back, which must not loop.
    std::string text =
        sceneWith("AddNullObject goal\n" + motion("ObjectMotion", {"  5 5 0 0 0 0 1 1 1", "  0 0 0 0 0"}) +
                  "TargetObject 2\n"
                  "AddNullObject watcher\n" +
                  motion("ObjectMotion", {"  0 0 0 0 0 30 1 1 1", "  0 0 0 0 0"}) +
                  "TargetObject 1\n"
                  "\nShowCamera 1 7\n" +
                  motion("CameraMotion", {"  0 0 -5 0 0 0 1 1 1", "  0 0 0 0 0"}) + "TargetObject 1\n");
    writeFile(dir / "t.lws", text);
    stage::SceneRuntime scene(dir / "t.lws");
    double out[3];
    scene.itemParam(&scene.items()[2], LWIP_FORWARD, 0, out);
    double n = std::sqrt(5 * 5 + 5 * 5 + 5 * 5);
    expectNear({5 / n, 5 / n, 5 / n}, out, 1e-9, "camera forward");
    scene.itemParam(&scene.items()[1], LWIP_FORWARD, 0, out);
    expectNear({1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0}, out, 1e-9, "watcher forward");
    // Its own bank stays: the right axis is turned 30 degrees about the forward one.
    double right[3], up[3];
    scene.itemParam(&scene.items()[1], LWIP_RIGHT, 0, right);
    scene.itemParam(&scene.items()[1], LWIP_UP, 0, up);
    // Unbanked, heading 90 and pitch -45 would give right = (0, 0, -1).
    EXPECT_NEAR(std::cos(pi / 6), -right[2], 1e-9);
    EXPECT_NEAR(0, right[0] * out[0] + right[1] * out[1] + right[2] * out[2], 1e-12);
    EXPECT_NEAR(0, up[0] * out[0] + up[1] * out[1] + up[2] * out[2], 1e-12);
}

TEST(ItemInfo, ChainsOfAHundredThousandItemsAreReadPlacedAndWritten) {
    // Each null half a unit along x from its parent and pitched one degree more. Items nested
    // 16,000 deep once overflowed the stack of a recursive walk (6,000 in the win32 build), and
    // the ParentObject loop check took time growing with the square of the chain.
    const int count = 100000;
    std::string body;
    body.reserve(size_t(count) * 80);
    for (int k = 1; k <= count; ++k) {
        body += "AddNullObject n" + std::to_string(k) +
            "\nObjectMotion (unnamed)\n  9\n  1\n  0.5 0 0 0 1 0 1 1 1 0 0 0 0 0\n";
        if (k > 1) body += "ParentObject " + std::to_string(k - 1) + "\n";
    }
    std::filesystem::path dir = freshDir("deep-chain");
    writeFile(dir / "deep.lws", sceneWith(body + "ShowCamera 1 7\n"));
    RunResult r = runStage({"run", (dir / "deep.lws").string(), "--frames", "1-1", "--items",
                            (dir / "items.csv").string(), "--save", (dir / "saved.lws").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> rows = lines(readFile(dir / "items.csv"));
    ASSERT_EQ(size_t(count + 2), rows.size()) << r.err;  // header, the nulls, the camera
    double x, y, z, h, p, b;
    ASSERT_EQ(6, std::sscanf(rows[size_t(count)].c_str(), "1,100000,%lf,%lf,%lf,%lf,%lf,%lf", &x, &y, &z, &h, &p, &b))
        << rows[size_t(count)];
    EXPECT_NEAR(0.5 * count, x, 1e-6 * count);
    EXPECT_NEAR(0, y, 1e-6);
    EXPECT_NEAR(0, z, 1e-6);
    EXPECT_NEAR(-80, p, 1e-6);  // 100,000 degrees
    EXPECT_EQ(readFile(dir / "deep.lws"), readFile(dir / "saved.lws"));
}
