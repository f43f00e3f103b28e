// `stage run` with the probe module: what the host hands to plug-ins, in which order, and what
// it writes from what they did.
#include "stage/lwob.h"
#include "stage/mdd.h"
#include "stage/pc2.h"
#include "stage/ply.h"
#include "stage/qmf.h"
#include "tests/stage/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#ifdef STAGE_TEST_PNG
#include <png.h>
#endif

using namespace stagetest;

namespace {

// Copies by length, so the zero byte that ends a shader name is kept.
std::vector<uint8_t> bytesOf(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Four points of a square, two one-point polygons and one quad; surface "Skin" may carry the probe shader.
stage::LwobObject squareObject(const std::string &shaderData = "") {
    // An empty shaderData leaves the shader chunks out, and the object then brings no shader
    // instance with it. This matters to the instance numbers in the log: with a shader, that one
    // is #1 and the displacement handler #2.
    stage::LwobObject o;
    o.points = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}};
    o.surfaceNames = {"Skin"};
    // The quad is polygon 0. Three polygons in all mean three shader evaluations a frame, against
    // four displacement evaluations for the points.
    o.polygons = {{{0, 1, 2, 3}, 1, {}}, {{1}, 1, {}}, {{3}, 1, {}}};
    stage::LwobSurface skin{"Skin", {{"COLR", {255, 128, 0, 0}}}};
    if (!shaderData.empty()) {
        // The length of 6 keeps the closing zero of the name, which a plain C string would drop.
        skin.chunks.push_back({"SHDR", bytesOf(std::string("Probe\0", 6))});
        // The data chunk has to follow the SHDR chunk it belongs to.
        skin.chunks.push_back({"SDAT", bytesOf(shaderData)});
    }
    o.surfaces = {skin};
    return o;
}

// Writes the key block of a motion: the channel count 9, the number of keys, then the keys. In a
// key the nine channel values (position, heading, pitch, bank, scale) come first, then the frame
// number, then 1 for linear motion or 0, then three more numbers.
std::string keys(const std::vector<std::string> &k) {
    std::string s = "  9\n  " + std::to_string(k.size()) + "\n";
    for (const std::string &line : k) s += "  " + line + "\n";  // all 14 numbers of a key on one line
    return s;
}

// A folder, a configuration and a probe log for one test. The log and config paths are built from
// dir, so dir has to stay declared first: members are initialised in that order, whatever the
// initialiser list says.
struct Fixture {
    std::filesystem::path dir, log, config;
    explicit Fixture(const std::string &name) : dir(freshDir(name)), log(dir / "probe.log"), config(dir / "LW.CFG") {
        std::string p = (binDir() / "probe.p").string();
        std::string cfg;
        // All six plug-in classes are registered under the one name Probe and come from the same
        // module, so a scene picks the handler by its class alone.
        for (const char *cls : {"DisplacementHandler", "DisplacementInterface", "ShaderHandler", "ShaderInterface",
                                "ItemMotionHandler", "ItemMotionInterface"})
            cfg += std::string("Plugin ") + cls + " Probe " + p + " Probe\n";
        writeFile(config, cfg);
    }
    // The configuration is inserted after the command and the scene path, so args must begin with
    // those two. It is taken by value because it is changed here.
    RunResult run(std::vector<std::string> args) {
        args.insert(args.begin() + 2, {"--config", config.string()});
        // The probe learns where to write its log from the environment, which ties the log to this
        // fixture's folder.
        return runStage(args, {"STAGE_PROBE_LOG=" + log.string()});
    }
    // Reads the file anew at each call, so it has to be called after the run it is to report on.
    std::vector<std::string> logLines() { return lines(readFile(log)); }
};

// Splits at every comma with no regard for quotes, which is enough for tables of numbers. The
// heading stays in as row 0, so the row counts in the tests are one more than the records.
std::vector<std::vector<std::string>> csv(const std::filesystem::path &p) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string &l : lines(readFile(p))) {
        std::vector<std::string> cells;
        std::stringstream in(l);
        std::string c;
        while (std::getline(in, c, ',')) cells.push_back(c);
        rows.push_back(cells);
    }
    return rows;
}

// Formats a number as the CSV outputs do, so that a test can compare the text itself and not only
// the value.
std::string g9(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

const char header[] = "LWSC\n1\n\nFirstFrame 1\nLastFrame 2\nFrameStep 1\nFramesPerSecond 10\n\n";
// Starts with a line feed, so a blank line separates it from what went before. The camera stands
// at z = -5, which the items table shows in its last row.
const char camera[] =
    "\nShowCamera 1 7\nCameraMotion (unnamed)\n  9\n  1\n  0 0 -5 0 0 0 1 1 1 0 0 0 0 0\nZoomFactor 3.2\n";

}  // namespace

// The probe logs each read of its load state with the returned length and the text, so the log
// shows exactly what a handler is given.
TEST(StageRun, LoadStateGivesHeaderThenBodyThenMinusOne) {
    Fixture f("run-load-state");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    // Longer than the probe's buffer, to show what happens to the part that does not fit.
    std::string longLine(100, 'q');
    writeFile(f.dir / "s.lws",
              std::string(header) + "LoadObject sq.lwo\nObjectMotion (unnamed)\n" +
                  keys({"0 0 0 0 0 0 1 1 1 1 0 0 0 0"}) + "Plugin DisplacementHandler 1 Probe\nfirst body line\n" +
                  longLine + "\n\nEndPlugin\n" + camera);
    RunResult r = f.run({"run", (f.dir / "s.lws").string(), "--frames", "1-1"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> got = f.logLines();
    // The object has no shader, so the displacement handler is instance #1 here.
    auto at = std::find(got.begin(), got.end(), "disp.load #1 mode=1");
    ASSERT_NE(got.end(), at) << readFile(f.log);
    // Five lines are read after this one, up to at[5], so they must exist before they are indexed.
    ASSERT_GE(got.end() - at, 6);
    EXPECT_EQ("  read 34 [Plugin DisplacementHandler 1 Probe]", at[1]);
    EXPECT_EQ("  read 15 [first body line]", at[2]);
    // 63 characters and a closing zero fill the buffer. The next read gives the blank line, so the
    // other 37 characters are dropped and not handed over in a second piece.
    EXPECT_EQ("  read 63 [" + longLine.substr(0, 63) + "]", at[3]);  // cut to the reader's 64-byte buffer
    // A blank line in the block is a read of length 0, which a handler must tell apart from the -1
    // at the end.
    EXPECT_EQ("  read 0 []", at[4]);
    EXPECT_EQ("  read -1", at[5]);
}

// The probe writes a line for every call it gets. The test strips them to call and instance and
// compares the whole sequence, so an extra call fails it as surely as a missing one.
TEST(StageRun, FrameLoopOrderAndOneEvaluatePerPointInOrder) {
    Fixture f("run-order");
    stage::writeLwob(f.dir / "sq.lwo", squareObject("color 0 1 0\n"));
    writeFile(f.dir / "s.lws",
              std::string(header) + "LoadObject sq.lwo\nObjectMotion (unnamed)\n" +
                  keys({"0 0 0 0 0 0 1 1 1 1 0 0 0 0", "10 0 0 0 0 0 1 1 1 2 1 0 0 0"}) +
                  "Plugin DisplacementHandler 1 Probe\nEndPlugin\n"
                  "AddNullObject rider\nPlugin ItemMotionHandler 1 Probe\nEndPlugin\n" +
                  camera);
    // Without --frames the range is the scene's own, frames 1 and 2.
    RunResult r = f.run({"run", (f.dir / "s.lws").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> calls;
    // Lines that begin with two spaces are details of the call above them and are skipped. The
    // others are cut at the first space after the '#', which leaves "disp.load #2". A line with no
    // '#', such as an activation, stays whole, because find then gives npos twice.
    for (const std::string &l : f.logLines())
        if (l.rfind("  ", 0) != 0) calls.push_back(l.substr(0, l.find(' ', l.find('#'))));
    // Handlers in scene order: the object's surface shader, read with the object at its
    // LoadObject line, then the object's block, then the rider's motion.
    std::vector<std::string> frame = {
        "shader.init #1",     "shader.newTime #1",  "shader.flags #1",    "disp.newTime #2",  "disp.flags #2",
        "disp.evaluate #2",   "disp.evaluate #2",   "disp.evaluate #2",   "disp.evaluate #2", "motion.evaluate #3",
        "shader.evaluate #1", "shader.evaluate #1", "shader.evaluate #1", "shader.cleanup #1"};
    // Activation happens once per class, just before its first instance is created; create and
    // load come in pairs.
    std::vector<std::string> want = {"startup",        "activate ShaderHandler version=1",       "shader.create #1",
                                     "shader.load #1", "activate DisplacementHandler version=1", "disp.create #2",
                                     "disp.load #2",   "activate ItemMotionHandler version=1",   "motion.create #3",
                                     "motion.load #3"};
    // The block for one frame goes in twice, once for each frame. Only the calls are compared
    // here, so the two are identical.
    want.insert(want.end(), frame.begin(), frame.end());
    want.insert(want.end(), frame.begin(), frame.end());
    // Instances are destroyed in the order they were made, and the module is shut down after the
    // last one.
    for (const char *end : {"shader.destroy #1", "disp.destroy #2", "motion.destroy #3", "shutdown ok"})
        want.push_back(end);
    EXPECT_EQ(want, calls) << readFile(f.log);
    // Point order after each new time, with the object's own positions.
    std::vector<std::string> evals;
    // Cuts out what stands between "object=", 7 characters long, and " pos=", which is the point's
    // position in the object's own coordinates.
    for (const std::string &l : f.logLines())
        if (l.rfind("disp.evaluate", 0) == 0)
            evals.push_back(l.substr(l.find("object=") + 7, l.find(" pos=") - l.find("object=") - 7));
    std::vector<std::string> order = {"0,0,0", "1,0,0", "1,1,0", "0,1,0"};
    // Four points on each of two frames.
    ASSERT_EQ(8u, evals.size());
    // The same four positions are expected on both frames although the object moves from x = 0 to
    // 10, since its own coordinates do not follow the motion.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(order[i % 4], evals[i]) << i;
    // New time carries the frame and its time in seconds.
    std::vector<std::string> log = f.logLines();
    // Frame 2 at ten frames a second is 0.2 s.
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "disp.newTime #2 item=sq.lwo frame=2 time=0.2"));
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "shader.newTime #1 frame=1 time=0.1"));
}

TEST(StageRun, ObjectAndWorldHandlersSeeThePointBeforeAndAfterPlacement) {
    // The object is turned by heading 90 and moved to x = 10; an offset of +1 in z applied
    // before placement turns into +1 in x, one applied after it stays +1 in z.
    for (int world : {0, 1}) {
        Fixture f("run-flags-" + std::to_string(world));
        stage::writeLwob(f.dir / "sq.lwo", squareObject());
        // The probe's flags line chooses the space: 0 for the object's own coordinates, 1 for the
        // world. Its offset line is added to each point.
        writeFile(f.dir / "s.lws",
                  std::string(header) + "LoadObject sq.lwo\nObjectMotion (unnamed)\n" +
                      keys({"10 0 0 90 0 0 1 1 1 1 0 0 0 0"}) + "Plugin DisplacementHandler 1 Probe\nflags " +
                      std::to_string(world) + "\noffset 0 0 1\nEndPlugin\n" + camera);
        RunResult r =
            f.run({"run", (f.dir / "s.lws").string(), "--frames", "1-1", "--positions", (f.dir / "p.csv").string()});
        ASSERT_EQ(0, r.exitCode) << r.err;
        auto rows = csv(f.dir / "p.csv");
        // A heading and the four points of one frame, so point 1 is in row 2.
        ASSERT_EQ(5u, rows.size());
        EXPECT_EQ((std::vector<std::string>{"frame", "object", "point", "x", "y", "z"}), rows[0]);
        // point 1 is (1, 0, 0): heading 90 takes +x to -z
        double x = std::stod(rows[2][3]), z = std::stod(rows[2][5]);
        // Before placement, (1, 0, 0) + (0, 0, 1) = (1, 0, 1) turns into (1, 0, -1) and moves to
        // (11, 0, -1). After placement, the point is at (10, 0, -1) and the offset takes it to
        // (10, 0, 0).
        EXPECT_NEAR(world ? 10.0 : 11.0, x, 1e-6) << world;
        EXPECT_NEAR(world ? 0.0 : -1.0, z, 1e-6) << world;
        // A world handler sees the placed point as its current position.
        if (world) {
            std::vector<std::string> log = f.logLines();
            // The first evaluation is that of point 0, which sits at the object's origin and so
            // lands on its position, x = 10.
            auto it = std::find_if(log.begin(), log.end(),
                                   [](const std::string &l) { return l.rfind("disp.evaluate", 0) == 0; });
            ASSERT_NE(log.end(), it);
            EXPECT_NE(std::string::npos, it->find("pos=10,0,")) << *it;
        }
    }
}

// Covers both ways a handler's data comes and goes: lines in the scene for the displacement
// handler, a chunk in the object for the shader.
TEST(StageRun, SavedLinesAndShaderDataAreWrittenBack) {
    Fixture f("run-save");
    stage::writeLwob(f.dir / "sq.lwo", squareObject("color 0 1 0\ntransparency 0.5\n"));
    // The doubled spaces and the setting stage does not know are there to show that the text is
    // carried over as it stands, not taken apart and rebuilt.
    std::string scene = std::string(header) + "LoadObject sq.lwo\nObjectMotion (unnamed)\n" +
        keys({"0 0 0 0 0 0 1 1 1 1 0 0 0 0"}) +
        "Plugin DisplacementHandler 1 Probe\nflags 1\nkept  as  written\nEndPlugin\nUnknownSetting 1 2 3\n" + camera;
    writeFile(f.dir / "s.lws", scene);
    RunResult r = f.run({"run", (f.dir / "s.lws").string(), "--frames", "1-1", "--save", (f.dir / "out.lws").string(),
                         "--shading", (f.dir / "sh.csv").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The probe writes back what it read, so the saved scene is the scene.
    EXPECT_EQ(scene, readFile(f.dir / "out.lws"));
    std::vector<std::string> log = f.logLines();
    // The log tells the two carriers apart: mode 1 for lines of a scene, mode 0 for the data of an
    // object.
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "disp.save #2 mode=1"));
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "shader.load #1 mode=0"));
    // The surface data reached the shader, whose colour and transparency were taken.
    auto rows = csv(f.dir / "sh.csv");
    // A heading and one row for each of the three polygons.
    ASSERT_EQ(4u, rows.size());
    // Frame 1, object 1, polygon 0, then red, green and blue, then transparency. The surface's own
    // colour is 255 128 0, so the green here can only come from the shader.
    EXPECT_EQ((std::vector<std::string>{"1", "1", "0", "0", "1", "0", "0.5"}), rows[1]);
}

// One fault is reported by the handler itself and one by the host, which finds no server for the
// second block.
TEST(StageRun, HandlerErrorsAreReportedWithItemAndServerAndTheRunGoesOn) {
    Fixture f("run-errors");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    writeFile(f.dir / "s.lws",
              std::string(header) +
                  "LoadObject sq.lwo\nPlugin DisplacementHandler 1 Probe\nerror newTime It went wrong\nEndPlugin\n"
                  "Plugin DisplacementHandler 2 Missing\nEndPlugin\n" +
                  camera);
    RunResult r = f.run({"run", (f.dir / "s.lws").string(), "--positions", (f.dir / "p.csv").string()});
    // A run with problems ends with 1 even though it has gone through all its frames and written
    // its output.
    EXPECT_EQ(1, r.exitCode);
    const std::string scene = (f.dir / "s.lws").string();
    EXPECT_NE(
        std::string::npos,
        r.err.find("stage: " + scene + ":10: DisplacementHandler Probe on sq.lwo: newTime: It went wrong (frame 1)"))
        << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find("stage: " + scene +
                         ":13: DisplacementHandler Missing on sq.lwo: activate: no such server in "
                         "the plug-in list " +
                         f.config.string()))
        << r.err;
    // The summary names each once, the one of every frame with its count.
    EXPECT_NE(std::string::npos, r.err.find("stage: 2 problems:\n")) << r.err;
    // The handler fails on frames 1 and 2, but that is one problem seen twice; with the missing
    // server this makes the two of the summary.
    EXPECT_NE(std::string::npos, r.err.find("newTime: It went wrong (2 times, first at frame 1)\n")) << r.err;
    EXPECT_EQ(9u, csv(f.dir / "p.csv").size());  // both frames, four points each
    // The closing line on standard output still lists the file, so a failed handler does not hide
    // what was written.
    EXPECT_NE(std::string::npos, r.out.find("; wrote " + (f.dir / "p.csv").string())) << r.out;
}

TEST(StageRun, SaveNeverWritesASceneThatReadsBackWithOtherItems) {
    Fixture f("run-save-items");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    // Saved lines that would end the block early (the items after it would be lost) or start an
    // item of their own.
    for (const char *line : {"EndPlugin", "LoadObject sq.lwo", "Plugin ShaderHandler 1 Probe"}) {
        // Names the line being tried in the failure text, as the loop runs the same checks for all
        // three.
        SCOPED_TRACE(line);
        // The probe's write line makes it save the rest of that line as its own data, so each text
        // lands inside the saved block.
        writeFile(f.dir / "s.lws",
                  std::string(header) + "LoadObject sq.lwo\nPlugin DisplacementHandler 1 Probe\nwrite " + line +
                      "\nEndPlugin\nAddNullObject after\n" + camera);
        // The folder is shared by the three rounds; a file left by an earlier one would spoil the
        // check that none is written.
        std::filesystem::remove(f.dir / "out.lws");
        RunResult r = f.run({"run", (f.dir / "s.lws").string(), "--frames", "1-1", "--save",
                             (f.dir / "out.lws").string(), "--items", (f.dir / "i.csv").string()});
        EXPECT_EQ(1, r.exitCode);
        EXPECT_FALSE(std::filesystem::exists(f.dir / "out.lws"));
        EXPECT_NE(std::string::npos, r.err.find((f.dir / "out.lws").string() + ": the scene is not written: it would "))
            << r.err;
        // A heading and one row each for the object, the null object after the block and the
        // camera, on one frame.
        EXPECT_EQ(4u, csv(f.dir / "i.csv").size()) << "the other outputs are written";
    }
}

TEST(StageRun, ABlockWithoutEndPluginStopsTheRunBeforeAnythingIsWritten) {
    Fixture f("run-no-endplugin");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    writeFile(f.dir / "s.lws",
              std::string(header) +
                  "LoadObject sq.lwo\nPlugin DisplacementHandler 1 Probe\nflags 1\nLoadObject sq.lwo\n"
                  "Plugin DisplacementHandler 1 Probe\nEndPlugin\n" +
                  camera);
    RunResult r = f.run({"run", (f.dir / "s.lws").string(), "--save", (f.dir / "out.lws").string()});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos,
              r.err.find((f.dir / "s.lws").string() +
                         ":10: Plugin DisplacementHandler Probe has no EndPlugin before the LoadObject of line 12"))
        << r.err;
    // Saving is asked for so that its absence shows the run stopped while reading the scene.
    EXPECT_FALSE(std::filesystem::exists(f.dir / "out.lws"));
}

// The keys put the object at (4, 5, 6) and the handler overrides that with (1, 2, 3), so each
// value read below tells which of the two it came from.
TEST(StageRun, ItemMotionSetMovesTheItemAndWhatItCarries) {
    Fixture f("run-motion");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    writeFile(
        f.dir / "s.lws",
        std::string(header) + "LoadObject sq.lwo\nObjectMotion (unnamed)\n" + keys({"4 5 6 0 0 0 1 1 1 1 0 0 0 0"}) +
            "Plugin ItemMotionHandler 1 Probe\nset 1 2 3\nturn 1.57079632679 0 0\nget 1\nget 8\nEndPlugin\n" + camera);
    // Only frame 2 is written, which gives each table a single frame and fixed row numbers.
    RunResult r = f.run({"run", (f.dir / "s.lws").string(), "--frames", "2-2", "--items", (f.dir / "i.csv").string(),
                         "--positions", (f.dir / "p.csv").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    auto items = csv(f.dir / "i.csv");
    // A heading, the object and the camera.
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ((std::vector<std::string>{"frame", "item", "x", "y", "z", "h", "p", "b"}), items[0]);
    EXPECT_EQ("2", items[1][0]);
    EXPECT_EQ("1", items[1][1]);
    EXPECT_NEAR(1, std::stod(items[1][2]), 1e-9);
    EXPECT_NEAR(2, std::stod(items[1][3]), 1e-9);
    EXPECT_NEAR(3, std::stod(items[1][4]), 1e-9);
    // The handler sets the heading in radians, and the table gives it in degrees.
    EXPECT_NEAR(90, std::stod(items[1][5]), 1e-6);
    EXPECT_NEAR(-5, std::stod(items[2][4]), 1e-9);  // the camera
    // get answers the item's own keys, not the override.
    std::vector<std::string> log = f.logLines();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "  get 1 4,5,6"));
    // The object's points follow the overridden placement: point 1 (1, 0, 0) turned by heading 90.
    auto pts = csv(f.dir / "p.csv");
    ASSERT_EQ(5u, pts.size());
    // Heading 90 takes (1, 0, 0) to (0, 0, -1); adding the position (1, 2, 3) gives (1, 2, 2).
    EXPECT_NEAR(1, std::stod(pts[2][3]), 1e-6);
    EXPECT_NEAR(2, std::stod(pts[2][4]), 1e-6);
    EXPECT_NEAR(2, std::stod(pts[2][5]), 1e-6);
}

// 2147483647 is the largest signed 32-bit number. A loop that steps past the last frame before it
// compares would overflow there, so the range has to end on that frame itself.
TEST(StageRun, FrameRangesUpToTheLargestFrameNumber) {
    Fixture f("run-frame-range");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    writeFile(f.dir / "s.lws", std::string(header) + "LoadObject sq.lwo\n" + camera);
    // error is looked at only when exitCode is not 0, and framesRun only when it is.
    struct Case {
        const char *frames;
        int exitCode;
        std::vector<std::string> framesRun;
        const char *error;
    } cases[] = {
        {"2147483647", 0, {"2147483647"}, ""},
        {"2147483645-2147483647", 0, {"2147483645", "2147483646", "2147483647"}, ""},
        {"99999999999", 2, {}, "--frames \"99999999999\" is out of range"},
        {"1-4294967297", 2, {}, "--frames \"4294967297\" is out of range"},
    };
    for (const Case &c : cases) {
        // The cases share one output path, so an older table must not be read as the result of
        // this run.
        std::filesystem::remove(f.dir / "i.csv");
        RunResult r =
            f.run({"run", (f.dir / "s.lws").string(), "--frames", c.frames, "--items", (f.dir / "i.csv").string()});
        EXPECT_EQ(c.exitCode, r.exitCode) << c.frames << ": " << r.err;
        // A refused argument ends the program with 2, where a failed run ends with 1. No table is
        // written then, so the rest of the round is skipped.
        if (c.exitCode != 0) {
            EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
            continue;
        }
        std::vector<std::string> run;
        auto rows = csv(f.dir / "i.csv");
        // Starts behind the heading and keeps the rows of item 1, which gives one entry per frame
        // however many items the scene has.
        for (size_t k = 1; k < rows.size(); ++k)
            if (rows[k][1] == "1") run.push_back(rows[k][0]);
        // 4294967297 is 2^32 + 1. Cut down to 32 bits it would pass as frame 1, which is why it
        // has to be refused and not merely read.
        EXPECT_EQ(c.framesRun, run) << c.frames;
    }
}

TEST(StageRun, CsvNumbersUseNineSignificantDigits) {
    Fixture f("run-digits");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    // Linear keys from 0 to 1 over 3 frames, so frame 1 is at x = 1/3; a tiny y needs an exponent.
    writeFile(f.dir / "s.lws",
              std::string(header) + "LoadObject sq.lwo\nObjectMotion (unnamed)\n" +
                  keys({"0 0.000015 0 0 0 0 1 1 1 0 0 0 0 0", "1 0.000015 0 0 0 0 1 1 1 3 1 0 0 0"}) + camera);
    RunResult r =
        f.run({"run", (f.dir / "s.lws").string(), "--frames", "1-1", "--positions", (f.dir / "p.csv").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    auto rows = csv(f.dir / "p.csv");
    ASSERT_EQ(5u, rows.size());
    // Compared as text, so the number of digits counts too: nine significant digits of 1/3. Row 1
    // is point 0 at the origin, and row 2 is point 1, one further along x.
    EXPECT_EQ(g9(1.0 / 3.0), rows[1][3]);
    EXPECT_EQ(g9(1.0 + 1.0 / 3.0), rows[2][3]);
    EXPECT_EQ("1.5e-05", rows[1][4]);  // two exponent digits, as on every C run time that follows the standard
}

// A half turn has two spellings, and which one atan2 gives hangs on the sign of a rounding
// error; a zero bank comes back from the axes as a few 1e-15 degrees of either sign, or 0,
// as the last bits of sine and cosine fall. Written angles have one spelling: a heading or
// bank of -180 or 180 is written as 180, and a zero angle as 0.
TEST(StageRun, HalfTurnsAndZeroAnglesHaveOneSpelling) {
    // One folder serves all cases; each overwrites the scene and the table before it reads them.
    Fixture f("run-half-turn");
    struct Case {
        const char *key;
        const char *h, *p, *b;
    } cases[] = {
        {"0 0 0 -180 0 0 1 1 1 0 0 0 0 0", "180", "0", "0"},
        {"0 0 0 180 0 0 1 1 1 0 0 0 0 0", "180", "0", "0"},
        {"0 0 0 0 0 -180 1 1 1 0 0 0 0 0", "0", "0", "180"},
        {"0 0 0 -180 30 180 1 1 1 0 0 0 0 0", "180", "30", "180"},
        {"0 0 0 -179.9 0 0 1 1 1 0 0 0 0 0", "-179.9", "0", "0"},
        {"0 0 0 90 20 0 1 1 1 0 0 0 0 0", "90", "20", "0"},  // bank 1.69e-15 from the axes
        {"0 0 0 60 -30 0 1 1 1 0 0 0 0 0", "60", "-30", "0"},  // -3.67e-15
        {"0 0 0 45 10 0.5 1 1 1 0 0 0 0 0", "45", "10", "0.5"},
    };
    for (const Case &c : cases) {
        // A null object is enough, as only its placement is read. With no camera in the scene the
        // table has a heading and one row.
        writeFile(f.dir / "s.lws",
                  std::string(header) + "AddNullObject turned\nObjectMotion (unnamed)\n" + keys({c.key}));
        // The key is on frame 0, so playing just that frame gives the written angles with no
        // interpolation.
        RunResult r =
            f.run({"run", (f.dir / "s.lws").string(), "--frames", "0-0", "--items", (f.dir / "i.csv").string()});
        ASSERT_EQ(0, r.exitCode) << r.err;
        auto rows = csv(f.dir / "i.csv");
        ASSERT_EQ(2u, rows.size()) << c.key;
        // The cells are compared as text: "-0", "-180" or "1.69e-15" would pass a comparison with
        // a tolerance and must not pass here.
        EXPECT_EQ(c.h, rows[1][5]) << c.key;
        EXPECT_EQ(c.p, rows[1][6]) << c.key;
        EXPECT_EQ(c.b, rows[1][7]) << c.key;
    }
}

TEST(StageRun, MergedSceneItemsKeepTheirHierarchy) {
    Fixture f("run-merge");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    std::filesystem::create_directories(f.dir / "other");
    // Lies beside the merged scene and not beside the first one, so the object is found only if
    // each scene's paths are resolved against its own folder.
    stage::writeLwob(f.dir / "other" / "sq2.lwo", squareObject());
    writeFile(f.dir / "a.lws", std::string(header) + "LoadObject sq.lwo\nAddNullObject base\n" + camera);
    // ParentObject counts the objects of its own scene, where holder is number 1. After the merge
    // two objects stand in front, so holder becomes 3, and the saved reference has to be
    // renumbered.
    writeFile(f.dir / "other" / "b.lws",
              std::string(header) + "AddNullObject holder\nObjectMotion (unnamed)\n" +
                  keys({"0 7 0 0 0 0 1 1 1 0 0 0 0 0"}) + "LoadObject sq2.lwo\nParentObject 1\n");
    RunResult r = f.run({"run", (f.dir / "a.lws").string(), "--merge", (f.dir / "other" / "b.lws").string(), "--frames",
                         "1-1", "--items", (f.dir / "i.csv").string(), "--save", (f.dir / "m.lws").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    auto items = csv(f.dir / "i.csv");
    ASSERT_EQ(6u, items.size());  // sq, base, holder, sq2, camera
    // Row 4 is sq2. It has no motion of its own, so a y of 7 can only come from its parent.
    EXPECT_NEAR(7, std::stod(items[4][3]), 1e-9);  // sq2 rides on holder, now object 3
    std::string saved = readFile(f.dir / "m.lws");
    EXPECT_NE(std::string::npos, saved.find("ParentObject 3")) << saved;
    // The saved scene is read again by the program itself, which shows that the new number is
    // understood and not just written.
    RunResult again = runStage({"info", (f.dir / "m.lws").string()});
    EXPECT_NE(std::string::npos, again.out.find("item 4: object sq2.lwo, parent 3")) << again.out;
}

TEST(StageRun, BakeWritesPointsAndColoursAsQmf) {
    for (int layout : {0, 1}) {
        // Each layout gets its own folder, so neither can read the other's file.
        Fixture f("run-bake-" + std::to_string(layout));
        stage::writeLwob(f.dir / "sq.lwo", squareObject("color 0 1 0\n"));
        // Moves 1 in x per frame; the object is placed at z = 3, which the file must not show.
        writeFile(f.dir / "s.lws",
                  std::string(header) + "LoadObject sq.lwo\nObjectMotion (unnamed)\n" +
                      keys({"0 0 3 0 0 0 1 1 1 0 0 0 0 0"}) +
                      "Plugin DisplacementHandler 1 Probe\nflags 1\noffset 0.5 0 0\nEndPlugin\n" + camera);
        std::filesystem::path q = f.dir / "out.qmf";
        // Baking takes both frames of the scene, since no range is given.
        RunResult r =
            f.run({"run", (f.dir / "s.lws").string(), "--bake", q.string(), "--layout", std::to_string(layout)});
        ASSERT_EQ(0, r.exitCode) << r.err;
        stage::QmfFile file = stage::parseQmf(stage::readBytes(q), q.string());
        EXPECT_EQ(4u, file.particleCount);
        EXPECT_EQ(layout, file.layout);
        // The checks below index the second frame.
        ASSERT_EQ(2u, file.frames.size());
        // Point 1 is at x = 1 and the handler adds 0.5. The offset is applied after placement, yet
        // the file holds the result taken back into the object's coordinates, so z is 0 and not
        // the 3 it stands at.
        EXPECT_FLOAT_EQ(1.5f, file.frames[1][1].x);
        EXPECT_FLOAT_EQ(0.0f, file.frames[1][1].z);
        // From the top, the bytes of the word are transparency, blue, green and red.
        EXPECT_EQ(0x0000FF00u, file.frames[0][0].color);  // green, opaque
        EXPECT_EQ(1u, file.frames[0][0].flags);
        // Nothing moved from frame 1 to 2: an indexed file lists no particle the second time.
        EXPECT_EQ(layout ? 0u : 4u, file.recordsInFrame[1]);
        RunResult info = runStage({"info", q.string()});
        EXPECT_NE(std::string::npos, info.out.find("particles 4\nframes 2\n")) << info.out;
    }
}

namespace {

// Three squares: 1 displaced by the probe, 2 with neither handler nor shader, moving from x = 10
// on frame 1 to x = 12 on frame 2, and 3 shaded by the probe, at y = 20.
Fixture threeObjects(const std::string &name) {
    // Only the files and their paths make up the fixture, and nothing is removed when it goes out
    // of scope, so it can be returned by value.
    Fixture f(name);
    stage::writeLwob(f.dir / "sq1.lwo", squareObject());
    stage::writeLwob(f.dir / "sq2.lwo", squareObject());
    stage::writeLwob(f.dir / "sq3.lwo", squareObject("color 0 1 0\n"));
    // The shader is carried by sq3.lwo itself and needs no line in the scene. That leaves sq2 with
    // neither handler nor shader, the object whose points no plug-in asks for.
    writeFile(f.dir / "s.lws",
              std::string(header) + "LoadObject sq1.lwo\nObjectMotion (unnamed)\n" +
                  keys({"0 0 3 0 0 0 1 1 1 0 0 0 0 0"}) +
                  "Plugin DisplacementHandler 1 Probe\nflags 1\noffset 0.5 0 0\nEndPlugin\n" +
                  "LoadObject sq2.lwo\nObjectMotion (unnamed)\n" +
                  keys({"10 0 0 0 0 0 1 1 1 1 0 0 0 0", "12 0 0 0 0 0 1 1 1 2 0 0 0 0"}) +
                  "LoadObject sq3.lwo\nObjectMotion (unnamed)\n" + keys({"0 20 0 0 0 0 1 1 1 0 0 0 0 0"}) + camera);
    return f;
}

}  // namespace

// The positions table is the reference. Each other output is then produced in a run of its own, so
// it cannot profit from points that were worked out for a different one.
TEST(StageRun, EveryOutputGetsThePointsOfTheObjectItReads) {
    // Object 2 has no handler that would need its points: each output that reads them must
    // still get them placed, frame by frame, as the positions table has them.
    Fixture f = threeObjects("run-reads-points");
    const std::string scene = (f.dir / "s.lws").string();
    ASSERT_EQ(0, f.run({"run", scene, "--positions", (f.dir / "p.csv").string()}).exitCode);
    std::vector<std::array<float, 3>> world;
    // Collects the points of object 2 in the order of the rows, frame by frame; the heading row
    // fails the test on the object number.
    for (const auto &row : csv(f.dir / "p.csv"))
        if (row.size() == 6 && row[1] == "2")
            world.push_back({std::stof(row[3]), std::stof(row[4]), std::stof(row[5])});
    // Four points on two frames. An empty list would otherwise agree with an output that is empty
    // too.
    ASSERT_EQ(8u, world.size());
    // Entry 5 is the second point of the second frame: 12 from the motion and 1 from the point
    // itself. All the coordinates here are whole numbers, so going through text loses nothing.
    EXPECT_FLOAT_EQ(13.0f, world[5][0]);  // point 1, (1, 0, 0), on frame 2

    const std::filesystem::path out = f.dir / "out";
    // The points are fetched through a function because the file does not exist yet when the table
    // of cases is built. It is called after the run.
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::function<std::vector<std::array<float, 3>>()> points;
    };
    const std::vector<Case> cases = {
        {"pc2",
         {"--pc2", (out / "c.pc2").string()},
         [&] { return stage::parsePc2(stage::readBytes(out / "c.pc2"), "c.pc2").points; }},
        {"mdd",
         {"--mdd", (out / "c.mdd").string()},
         [&] { return stage::parseMdd(stage::readBytes(out / "c.mdd"), 10, "c.mdd").points; }},
        {"ply",
         {"--ply", out.string()},
         [&] {
             // A PLY file holds one frame, so the two are joined in frame order to match the
             // reference list. The file names are made of the object's number, its name and the
             // frame in four digits.
             std::vector<std::array<float, 3>> all;
             for (const char *file : {"2_sq2_0001.ply", "2_sq2_0002.ply"}) {
                 const auto v = stage::parsePly(stage::readBytes(out / file), file).vertices;
                 all.insert(all.end(), v.begin(), v.end());
             }
             return all;
         }},
    };
    for (const Case &c : cases) {
        // Clears what the case before has left, so a missing output shows up as a missing file.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        // The object to write is named by number, and the options of the case go behind the common
        // part.
        std::vector<std::string> args = {"run", scene, "--cache-object", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = f.run(args);
        ASSERT_EQ(0, r.exitCode) << c.name << ": " << r.err;
        EXPECT_EQ(world, c.points()) << c.name;
    }

    // A bake holds the points in the object's own coordinates: the square itself, each frame.
    const std::filesystem::path q = f.dir / "b.qmf";
    ASSERT_EQ(0, f.run({"run", scene, "--bake", q.string(), "--bake-object", "2"}).exitCode);
    stage::QmfFile file = stage::parseQmf(stage::readBytes(q), q.string());
    ASSERT_EQ(4u, file.particleCount);
    ASSERT_EQ(2u, file.frames.size());
    // Frame 2, point 1: x is 1 and not 13, as the motion is left out of a bake.
    EXPECT_FLOAT_EQ(1.0f, file.frames[1][1].x);
    EXPECT_FLOAT_EQ(1.0f, file.frames[1][2].y);
}

TEST(StageRun, OutputsAndHandlersAreTheSameWhicheverPointsTheOutputsRead) {
    // The same run with and without the outputs that read every object's points: the handlers
    // see the same calls (the shader the same spots, on the frame before the range too), and
    // every other output is written byte for byte the same.
    Fixture f = threeObjects("run-reads-fewer");
    const std::string scene = (f.dir / "s.lws").string();
    // Plays the scene with its outputs in a folder named by tag and returns their contents and the
    // probe log by name. The flag adds the two outputs that read the points of every object.
    auto play = [&](const std::string &tag, bool everyPoint) {
        // Both runs log to the same path, so the old log is removed and the text read below is
        // that of one run.
        std::filesystem::remove(f.log);
        const std::filesystem::path out = f.dir / tag;
        std::vector<std::string> args = {"run",
                                         scene,
                                         "--frames",
                                         "2-2",
                                         "--items",
                                         (out / "i.csv").string(),
                                         "--shading",
                                         (out / "s.csv").string(),
                                         "--bake",
                                         (out / "b.qmf").string(),
                                         "--pc2",
                                         (out / "c.pc2").string(),
                                         "--cache-object",
                                         "1"};
        if (everyPoint)
            args.insert(args.end(), {"--positions", (out / "p.csv").string(), "--ply", (out / "ply").string()});
        std::filesystem::create_directories(out);
        RunResult r = f.run(args);
        // An ASSERT is not possible in a function that returns a value, as it returns without one;
        // a failed run is reported here and goes on to the comparison.
        EXPECT_EQ(0, r.exitCode) << tag << ": " << r.err;
        std::map<std::string, std::string> files;
        for (const char *name : {"i.csv", "s.csv", "b.qmf", "c.pc2"}) files[name] = readFile(out / name);
        files["probe log"] = readFile(f.log);
        return files;
    };
    // The two runs happen one after the other in this order, which they must, as they share the
    // log file.
    const auto fewer = play("fewer", false), every = play("every", true);
    // Both maps have the same names, so at() finds each one; the extra tables of the second run
    // are not part of them.
    for (const auto &[name, bytes] : every) EXPECT_EQ(bytes, fewer.at(name)) << name;
    // The quad of object 3, the points of the square around (0.5, 0.5, 0), lifted to y = 20.
    const std::string log = fewer.at("probe log");
    // Shows that the shader really was called with a placed point, as two logs without any calls
    // would be equal too.
    EXPECT_NE(std::string::npos, log.find("polygon=0 spot=0.5,20.5,0 ")) << log;
}

TEST(StageRun, PointsFollowAnObjectThatRestsMovesAndRestsAgain) {
    // Two squares on the same keys, at x = 0 up to frame 3 and at x = 5 from frame 4: the
    // first displaced by the probe (+0.5 in x after placement), the second without handlers.
    // A frame placed like the one before may reuse its points, one placed elsewhere may not.
    Fixture f("run-rest-move-rest");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    // Linear keys at frames 1, 3, 4 and 6 make two rests with one jump between frames 3 and 4, and
    // no frame is played halfway.
    const std::string motion = "ObjectMotion (unnamed)\n" +
        keys({"0 0 0 0 0 0 1 1 1 1 1 0 0 0", "0 0 0 0 0 0 1 1 1 3 1 0 0 0", "5 0 0 0 0 0 1 1 1 4 1 0 0 0",
              "5 0 0 0 0 0 1 1 1 6 1 0 0 0"});
    // The scene brings its own head because it needs six frames, where the shared one ends at 2.
    writeFile(f.dir / "s.lws",
              "LWSC\n1\n\nFirstFrame 1\nLastFrame 6\nFrameStep 1\nFramesPerSecond 10\n\nLoadObject sq.lwo\n" + motion +
                  "Plugin DisplacementHandler 1 Probe\nflags 1\noffset 0.5 0 0\nEndPlugin\nLoadObject sq.lwo\n" +
                  motion + camera);
    ASSERT_EQ(0, f.run({"run", (f.dir / "s.lws").string(), "--positions", (f.dir / "p.csv").string()}).exitCode);
    std::map<std::string, std::string> x;  // "frame object point" -> x
    // The heading row has six cells too and goes into the map under its own words, where no lookup
    // finds it.
    for (const auto &row : csv(f.dir / "p.csv"))
        if (row.size() == 6) x[row[0] + " " + row[1] + " " + row[2]] = row[3];
    for (int frame = 1; frame <= 6; ++frame) {
        const double at = frame <= 3 ? 0 : 5;
        const std::string n = std::to_string(frame);
        // Point 1 is at x = 1 in the square, so 1.5 is expected up to frame 3 and 6.5 from frame
        // 4. An old value on frame 4, or an offset added twice on a resting frame, would both
        // fail.
        EXPECT_EQ(g9(at + 1.5), x[n + " 1 1"]) << "displaced, frame " << frame;
        EXPECT_EQ(g9(at + 1), x[n + " 2 1"]) << "placed, frame " << frame;
    }
}

TEST(StageRun, EachHandlerOfAPassSeesWhatTheOnesBeforeItDid) {
    // Two handlers on a square that stays at x = 2, adding 0.5 and then 0.25 in x, in object or
    // world space: every frame, the second moves on from where the first left the points.
    for (const auto &[first, second] : {std::pair{1, 1}, std::pair{0, 1}, std::pair{0, 0}, std::pair{1, 0}}) {
        const std::string tag = std::to_string(first) + std::to_string(second);
        Fixture f("run-two-handlers-" + tag);
        stage::writeLwob(f.dir / "sq.lwo", squareObject());
        writeFile(f.dir / "s.lws",
                  "LWSC\n1\n\nFirstFrame 1\nLastFrame 3\nFrameStep 1\nFramesPerSecond 10\n\nLoadObject sq.lwo\n"
                  "ObjectMotion (unnamed)\n" +
                      keys({"2 0 0 0 0 0 1 1 1 1 1 0 0 0"}) + "Plugin DisplacementHandler 1 Probe\nflags " +
                      std::to_string(first) +
                      "\noffset 0.5 0 0\nEndPlugin\nPlugin DisplacementHandler 2 Probe\nflags " +
                      std::to_string(second) + "\noffset 0.25 0 0\nEndPlugin\n" + camera);
        ASSERT_EQ(0, f.run({"run", (f.dir / "s.lws").string(), "--positions", (f.dir / "p.csv").string()}).exitCode)
            << tag;
        int rows = 0;
        for (const auto &row : csv(f.dir / "p.csv"))
            if (row.size() == 6 && row[2] == "1") {
                // 2 + 1 + 0.5 + 0.25 = 3.75 in every case: the object is neither turned nor
                // scaled, so an offset is worth the same in both spaces. A sum that grows from
                // frame to frame would mean the points were not reset.
                EXPECT_EQ(g9(3.75), row[3]) << "flags " << tag << ", frame " << row[0];
                ++rows;
            }
        // The loop checks only the rows it finds, so their number has to be checked as well: point
        // 1 on three frames.
        EXPECT_EQ(3, rows) << tag;
    }
}

TEST(StageRun, PanelEditsTheInstanceOfTheItem) {
    Fixture f("run-panel");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    writeFile(f.dir / "s.lws",
              std::string(header) +
                  "AddNullObject first\nLoadObject sq.lwo\nPlugin DisplacementHandler 1 Probe\nflags 1\nEndPlugin\n" +
                  camera);
    // Item 2 is the object, after the null object. Opening its panel makes the probe add the line
    // "edited" to its data, and saving writes that back.
    RunResult r = f.run({"panel", (f.dir / "s.lws").string(), "--item", "2", "--server", "Probe", "--save",
                         (f.dir / "out.lws").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::string saved = readFile(f.dir / "out.lws");
    // The new line stands inside the block, between the old data and EndPlugin, so it belongs to
    // the same instance.
    EXPECT_NE(std::string::npos, saved.find("Plugin DisplacementHandler 1 Probe\nflags 1\nedited\nEndPlugin\n"))
        << saved;
    std::vector<std::string> log = f.logLines();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "disp.panel #1"));
#ifdef _WIN32
    // The probe logs whether it was given a window, which depends on the platform.
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "  window=yes"));
#else
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "  window=no"));
#endif
    // The null object has no handler, so the same server name must not lead to the one on item 2.
    RunResult none = f.run({"panel", (f.dir / "s.lws").string(), "--item", "1", "--server", "Probe"});
    EXPECT_EQ(1, none.exitCode);
    EXPECT_NE(std::string::npos, none.err.find("item 1 has no plug-in instance of server \"Probe\"")) << none.err;
}

TEST(StageRun, PanelPlaysTheFramesAskedForBeforeItOpens) {
    Fixture f("run-panel-frames");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    // Five frames in the scene, of which 3 and 4 are asked for: frame 5 must not be played, while
    // 1 and 2 are played on the way.
    writeFile(f.dir / "s.lws",
              "LWSC\n1\n\nFirstFrame 1\nLastFrame 5\nFrameStep 1\nFramesPerSecond 10\n\nLoadObject sq.lwo\n"
              "Plugin DisplacementHandler 1 Probe\nEndPlugin\n" +
                  std::string(camera));
    RunResult r = f.run({"panel", (f.dir / "s.lws").string(), "--item", "1", "--server", "Probe", "--frames", "3-4"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The scene's frames before the range, then the range, every point evaluated; then the panel.
    std::vector<std::string> calls;
    // Folds the log into one entry per frame, each new time opening one and each evaluation adding
    // a '+'. The four signs stand for the four points. The panel call gets an entry of its own,
    // which shows it comes after all frames.
    for (const std::string &l : f.logLines())
        if (l.rfind("disp.newTime", 0) == 0)
            calls.push_back(l.substr(l.find("frame=")));
        else if (l.rfind("disp.evaluate", 0) == 0 && !calls.empty())
            calls.back() += "+";
        else if (l.rfind("disp.panel", 0) == 0)
            calls.push_back("panel");
    EXPECT_EQ((std::vector<std::string>{"frame=1 time=0.1++++", "frame=2 time=0.2++++", "frame=3 time=0.3++++",
                                        "frame=4 time=0.4++++", "panel"}),
              calls)
        << readFile(f.log);
}

TEST(StageRun, ShaderPanelEditsAreWrittenBackIntoTheObject) {
    Fixture f("run-shader-panel");
    // Kept in memory so that the same edit can be made to it below and the two objects compared.
    stage::LwobObject original = squareObject("color 0 1 0\n");
    stage::writeLwob(f.dir / "sq.lwo", original);
    writeFile(f.dir / "s.lws", std::string(header) + "LoadObject sq.lwo\n" + camera);
    RunResult r = f.run({"panel", (f.dir / "s.lws").string(), "--item", "1", "--server", "Probe", "--save-objects",
                         (f.dir / "saved").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The server has no panel class of its own result here to save; the host reports what the
    // activation returned and carries on.
    EXPECT_NE(std::string::npos, r.out.find("ShaderInterface Probe: activation returned 0")) << r.out;
    stage::LwobObject saved = stage::readLwob(f.dir / "saved" / "sq.lwo");
    ASSERT_EQ(1u, saved.surfaces.size());
    auto shaders = stage::surfaceShaders(saved.surfaces[0]);
    ASSERT_EQ(1u, shaders.size());
    // The chunk index is signed and is used to index the list below, so a negative one has to stop
    // the test first.
    ASSERT_GE(shaders[0].sdatChunk, 0);
    EXPECT_EQ(bytesOf("color 0 1 0\nedited\n"),
              saved.surfaces[0].chunks[static_cast<size_t>(shaders[0].sdatChunk)].data);
    // Everything else of the object is as it was.
    setShaderData(original.surfaces[0], stage::surfaceShaders(original.surfaces[0])[0],
                  bytesOf("color 0 1 0\nedited\n"));
    // The object kept in memory gets the same new shader data and is encoded. Equal bytes then
    // prove that the save changed that one chunk and kept all others, in their order.
    EXPECT_EQ(stage::encodeLwob(original), stage::readBytes(f.dir / "saved" / "sq.lwo"));
    // A run without edits writes the object back byte for byte.
    RunResult again =
        f.run({"run", (f.dir / "s.lws").string(), "--frames", "1-1", "--save-objects", (f.dir / "again").string()});
    ASSERT_EQ(0, again.exitCode) << again.err;
    // Here not even the shader data may differ: the probe hands back what it read.
    EXPECT_EQ(stage::readBytes(f.dir / "sq.lwo"), stage::readBytes(f.dir / "again" / "sq.lwo"));
}

TEST(StageRun, RelativePathsWithEitherSeparatorResolveAgainstTheSceneFolder) {
    Fixture f("run-paths");
    // The object lies below the scene's folder, not below the folder the test runs in, so a path
    // resolved against the wrong one finds nothing.
    std::filesystem::create_directories(f.dir / "scenes" / "objects");
    stage::writeLwob(f.dir / "scenes" / "objects" / "sq.lwo", squareObject());
    writeFile(f.dir / "scenes" / "s.lws",
              std::string(header) + "LoadObject objects\\sq.lwo\nLoadObject objects/sq.lwo\n" + camera);
    RunResult r = f.run(
        {"run", (f.dir / "scenes" / "s.lws").string(), "--frames", "1-1", "--positions", (f.dir / "p.csv").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // A heading and four points for each of two objects on one frame. A path that did not resolve
    // would leave its four rows out.
    EXPECT_EQ(9u, csv(f.dir / "p.csv").size());
    // The failing path is written with a backslash, so the error shows that this form, too, is
    // turned into a real file name before it is reported.
    writeFile(f.dir / "scenes" / "bad.lws", std::string(header) + "LoadObject objects\\missing.lwo\n");
    RunResult bad = f.run({"run", (f.dir / "scenes" / "bad.lws").string()});
    EXPECT_EQ(1, bad.exitCode);
    EXPECT_NE(std::string::npos, bad.err.find("missing.lwo: cannot open the file")) << bad.err;
}

#ifndef _WIN32
TEST(StageRun, ProgressBarOnlyOnATerminal) {
    Fixture f("run-progress");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    writeFile(f.dir / "s.lws", std::string(header) + "LoadObject sq.lwo\n" + camera);
    RunResult piped = f.run({"run", (f.dir / "s.lws").string()});
    ASSERT_EQ(0, piped.exitCode) << piped.err;
    // Nothing at all may go to standard error when it is not a terminal, or scripts that collect
    // it would find pieces of the bar in it.
    EXPECT_EQ("", piped.err);
    // The same run with standard error on a terminal.
    RunResult tty = runStageOnTerminal({"run", (f.dir / "s.lws").string(), "--config", f.config.string()}, false);
    // The output of the terminal run is what appeared on the screen, the bar included.
    const std::string &screen = tty.out;
    EXPECT_EQ(0, tty.exitCode);
    EXPECT_NE(std::string::npos, screen.find("] 1/2")) << screen;
    // The carriage return puts each new bar over the last one. At the end all 40 places are
    // filled.
    EXPECT_NE(std::string::npos, screen.find("\r[" + std::string(40, '#') + "] 2/2")) << screen;
}
#endif

#ifdef _WIN32
TEST(StageRun, WaitingMessagesPassTheModuleFilterBetweenCalls) {
    Fixture f("run-messages");
    stage::writeLwob(f.dir / "sq.lwo", squareObject());
    // The probe's post line makes it post a message at each new time, and slow 30 makes each
    // evaluation take 30 ms, which gives the host time to see the message between two calls.
    writeFile(f.dir / "s.lws",
              std::string(header) +
                  "LoadObject sq.lwo\nPlugin DisplacementHandler 1 Probe\npost\nslow 30\nEndPlugin\n" + camera);
    RunResult r = f.run({"run", (f.dir / "s.lws").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> log = f.logLines();
    // Evaluate calls of 30 ms each: the message posted at a new time is filtered while the
    // frame's points are evaluated, before the last one, and the idle step follows once the
    // queue is empty.
    for (int frame : {1, 2}) {
        auto newTime = std::find_if(log.begin(), log.end(), [&](const std::string &l) {
            return l.rfind("disp.newTime #1", 0) == 0 && l.find("frame=" + std::to_string(frame)) != std::string::npos;
        });
        ASSERT_NE(log.end(), newTime) << frame;
        // The search begins at the new time of this frame, so a message of an earlier frame cannot
        // be taken for it.
        auto filtered = std::find(newTime, log.end(), "filter frame=" + std::to_string(frame));
        ASSERT_NE(log.end(), filtered) << frame;
        // Holds iterators into the log, which can be compared for order because the log is not
        // changed any more.
        std::vector<std::vector<std::string>::iterator> evaluations;
        for (auto it = newTime; it != log.end() && evaluations.size() < 4; ++it)
            if (it->rfind("disp.evaluate", 0) == 0) evaluations.push_back(it);
        ASSERT_EQ(4u, evaluations.size()) << frame;
        // The message is handled strictly between the first and the last evaluation, so the queue
        // is served within a frame and not just at its end.
        EXPECT_LT(evaluations.front(), filtered) << frame;
        EXPECT_LT(filtered, evaluations.back()) << frame;
        EXPECT_NE(log.end(), std::find(filtered, log.end(), "idle")) << frame;
    }
}
#endif

#ifdef STAGE_TEST_PNG
TEST(StageRender, SplatLightsThePixelWhereTheCameraSeesIt) {
    Fixture f("render-splat");
    // A single one-point polygon, which is drawn as a splat, is the only thing in the picture; any
    // other lit pixel would be a fault of the drawing.
    stage::LwobObject dot;
    dot.points = {{{0, 0, 0}}};
    dot.surfaceNames = {"Dot"};
    dot.surfaces = {{"Dot", {{"COLR", {0, 255, 0, 0}}}}};
    dot.polygons = {{{0}, 1, {}}};
    stage::writeLwob(f.dir / "dot.lwo", dot);
    // The dot's item sits at (1, 0.5, 0); the camera at (0, 0, -5) looks along +z with zoom 3.2.
    writeFile(f.dir / "s.lws",
              std::string(header) + "LoadObject dot.lwo\nObjectMotion (unnamed)\n" +
                  keys({"1 0.5 0 0 0 0 1 1 1 0 0 0 0 0"}) + camera);
    RunResult r = f.run({"run", (f.dir / "s.lws").string(), "--frames", "1-1", "--render", (f.dir / "frames").string(),
                         "--size", "320x240"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The picture is named after its frame, with four digits.
    std::FILE *in = std::fopen((f.dir / "frames" / "frame0001.png").string().c_str(), "rb");
    ASSERT_NE(nullptr, in);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, in);
    // Drops an alpha channel if there is one, so a pixel is three bytes, as the lookup below
    // assumes.
    png_read_png(png, info, PNG_TRANSFORM_STRIP_ALPHA, nullptr);
    ASSERT_EQ(320u, png_get_image_width(png, info));
    ASSERT_EQ(240u, png_get_image_height(png, info));
    // The rows belong to the PNG structures, so pixels can be looked up only until those are
    // destroyed at the end.
    png_bytepp rows = png_get_rows(png, info);
    // tan(vertical half angle) = 1 / zoom; the horizontal one follows from the 4:3 frame.
    double zoom = 3.2, aspect = 320.0 / 240.0, depth = 5;
    // Projects the point by hand. With zoom 3.2 and depth 5, x is 3.2 / 6.667 = 0.48 of the half
    // width, so 1.48 / 2 x 320 = 236.8, and y is 0.32 of the half height, so 0.68 / 2 x 240 =
    // 81.6. The y term is subtracted because rows count downwards.
    double px = (1 + 1 * zoom / (depth * aspect)) / 2 * 320, py = (1 - 0.5 * zoom / depth) / 2 * 240;
    auto pixel = [&](int x, int y) {
        png_bytep p = rows[y] + 3 * x;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ((std::array<int, 3>{0, 255, 0}), pixel(static_cast<int>(px), static_cast<int>(py)));
    // The middle of the picture must stay black. The dot would land there if the position of its
    // item were ignored.
    EXPECT_EQ((std::array<int, 3>{0, 0, 0}), pixel(160, 120));
    int lit = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) lit += pixel(x, y)[1] > 0;
    // The bounds leave the exact shape open but rule out both a single pixel and a splat that
    // spreads over the frame.
    EXPECT_GT(lit, 1);
    EXPECT_LT(lit, 40);  // a small round splat, nothing else
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
}
#endif
