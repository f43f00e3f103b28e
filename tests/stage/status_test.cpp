// stage's exit status and closing summary with the built modules: every way a run can go wrong
// makes the status 1 and is named, with its file, once in the summary; the run is finished first.
#include "tests/playback/qmf_writer.h"
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace stagetest;

namespace {

namespace fs = std::filesystem;

// The samples folder lies beside bin in the build tree, so the scenes played here are the ones of
// the build under test.
fs::path samplesDir() { return binDir().parent_path() / "samples"; }

// Complete settings for a ZELVAR emitter. Just the collision case needs them, to have an emitter
// in the scene along with the bad collider.
std::vector<std::string> emitterLines() {
    return {"Version 1.00", "Gravity 9.800000",  "Velocity 2.000000",   "Vrandom 0.000000",
            "Lifespan 100", "Lrandom 0.000000",  "Birthrate 30.000000", "StartFrame 0.000000",
            "Style 1",      "InheritVelocity 0", "Recycle 0",           "Effects 0"};
}

// Valid settings, also given to the misspelt server, so that the name is the one thing wrong in
// that case.
std::vector<std::string> colliderLines() { return {"Threshold 1.000000", "Elasticity 0.500000", "Roughness 0.000000"}; }

// Four points of a small cloud, the emitter's object.
void writeCloud(const fs::path &file) {
    samples::writeFile(
        file.string(),
        samples::encodeLwob(samples::pointCloud({{0, 1, 0}, {0.1f, 1, 0}, {0, 1, 0.1f}, {0.1f, 1, 0.1f}}, "Cloud")));
}

// A quad whose fourth corner is lifted off the plane of the other three.
void writeBentQuad(const fs::path &file) {
    samples::LwobObject o;
    // The first three corners lie at y = 0 and the fourth at y = 0.5, so no single plane holds all
    // four.
    o.points = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0.5f, 1}};
    o.polygons = {{{0, 1, 2, 3}, 1}};
    samples::Surface s;
    s.name = "Ground";
    o.surfaces.push_back(s);
    samples::writeFile(file.string(), samples::encodeLwob(o));
}

// Frames 0 to 5 are the six frames whose numbers the first test looks for in the items file. The
// callback adds its items before the camera is written, so a case only has to supply what differs.
std::string sceneWith(const std::function<void(samples::SceneText &)> &items) {
    samples::SceneText scene(0, 5);
    items(scene);
    scene.camera({samples::lookAt(0, 2, -10, 0, 1, 0)});
    return scene.text();
}

// The line number of the n-th line (from 1) that starts with `start`.
int lineOf(const std::string &text, const std::string &start, int n = 1) {
    // Counts n down on matching lines only, since the && leaves --n alone on the others; with n =
    // 2 the first match makes it 1 and the second 0, which returns. Line numbers start at 1, so
    // the 0 returned for too few matches cannot be taken for a line.
    std::vector<std::string> all = lines(text);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].rfind(start, 0) == 0 && --n == 0) return int(i + 1);
    return 0;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t occurrences(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// Runs stage once for each case, with one fault planted per scene, and checks the exit status, the
// live messages, the closing summary and that all frames were still played. Cases share the
// folder, the scene path and the items file, each run writing them anew, so they must run one
// after another.
TEST(StageStatus, EachFailureMakesTheStatusOneAndIsNamedWithItsFile) {
    const fs::path dir = freshDir("status-failures");
    writeCloud(dir / "cloud.lwo");
    writeBentQuad(dir / "bent.lwo");
    // A frame chunk longer than the file.
    const qmftest::Bytes damaged =
        qmftest::group("FORM", "QMFD", {qmftest::head(3, 0), qmftest::chunkSized("FRAM", 5000, qmftest::Bytes(50, 0))});
    // The frame chunk declares 5000 bytes but carries 50. The file exists and opens, which sets
    // this case apart from the missing one: reading has to fail on the content.
    samples::writeFile((dir / "damaged.qmf").string(), std::vector<uint8_t>(damaged.begin(), damaged.end()));
    // The build's own plug-in list plus one entry, Gone, whose module file is never created. Gone
    // is therefore found in the list and fails at loading, while a name absent from the list fails
    // at activation.
    samples::writeFile(
        (dir / "LW.CFG").string(),
        readFile(binDir() / "LW.CFG") + "Plugin DisplacementHandler Gone " + (dir / "gone.p").string() + " Gone\n");
    // An expected text holds ":@:" where the scene's line number belongs, because that number is
    // known only once the scene text has been made.
    struct Case {
        const char *name;
        std::function<void(samples::SceneText &)> items;
        std::vector<std::string> named;  // in the live messages and once in the summary
    };
    const std::string scene = (dir / "s.lws").string();
    const Case cases[] = {
        {"module that cannot be had",
         [](samples::SceneText &s) {
             s.loadObject("cloud.lwo").objectMotion({samples::Key{}}).plugin("DisplacementHandler", 1, "Gone", {});
         },
         {scene + ":@: DisplacementHandler Gone on cloud.lwo: load: " + (dir / "gone.p").string() +
          ": module file not found"}},
        {"misspelt server",
         [](samples::SceneText &s) {
             s.loadObject("cloud.lwo")
                 .objectMotion({samples::Key{}})
                 .plugin("DisplacementHandler", 1, "ZELVAR_Colide", colliderLines());
         },
         {scene + ":@: DisplacementHandler ZELVAR_Colide on cloud.lwo: activate: no such server in the plug-in list " +
          (dir / "LW.CFG").string()}},
        {"activation refused",
         [](samples::SceneText &s) {
             // The scene has a follower but no ZELVAR emitter for it to follow, so activation is
             // refused. The win32 build reports the module's box as a problem of its own, which
             // makes two expected problems there and one elsewhere.
             s.loadObject("cloud.lwo")
                 .objectMotion({samples::Key{}})
                 .plugin("ItemMotionHandler", 1, "ZELVAR_Motion", {"Version 1.0", "0", "0 0 0", "0 0 0", "Align 0"});
         },
         {
#ifdef _WIN32
             // The module's box, answered by the run.
             scene + ":@: ItemMotionHandler ZELVAR_Motion on cloud.lwo: " + boxProblem("Kelmarin") +
                 "You must create a particle instance first",
#endif
             scene + ":@: ItemMotionHandler ZELVAR_Motion on cloud.lwo: activate: activation returned 3 (refused)"}},
        {"collision object that cannot be read",
         [](samples::SceneText &s) {
             // The bent collider has to come before the emitter: the expected line number is that
             // of the first Plugin line, and both problems are reported against bent.lwo. This is
             // the case that expects two problems on every platform.
             s.loadObject("bent.lwo")
                 .objectMotion({samples::Key{}})
                 .plugin("DisplacementHandler", 1, "ZELVAR_Collide", colliderLines());
             s.loadObject("cloud.lwo")
                 .objectMotion({samples::Key{}})
                 .plugin("DisplacementHandler", 1, "ZELVAR", emitterLines());
         },
         {scene +
              ":@: DisplacementHandler ZELVAR_Collide on bent.lwo: error message: Non-planar polygons in "
              "collision -- objects are not allowed.",
          scene + ":@: DisplacementHandler ZELVAR_Collide on bent.lwo: newTime: Bad polygon!"}},
        {"motion file missing",
         [](samples::SceneText &s) {
             // No test step writes missing.qmf, so the module fails at opening the file, before it
             // looks at any content.
             s.loadObject("cloud.lwo")
                 .objectMotion({samples::Key{}})
                 .plugin("DisplacementHandler", 1, "Quandrel", {"MotionDataFile missing.qmf", "QuandraEnd"});
         },
         {scene + ":@: DisplacementHandler Quandrel on cloud.lwo: " + boxProblem("QUANDREL.DLL") +
          "Can not gain read access to .QMF file. -- missing.qmf"}},
        {"motion file damaged",
         [](samples::SceneText &s) {
             s.loadObject("cloud.lwo")
                 .objectMotion({samples::Key{}})
                 .plugin("DisplacementHandler", 1, "Quandrel", {"MotionDataFile damaged.qmf", "QuandraEnd"});
         },
         {scene + ":@: DisplacementHandler Quandrel on cloud.lwo: " + boxProblem("QUANDREL.DLL") +
          "Unable to decipher .QMF file. -- damaged.qmf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = sceneWith(c.items);
        samples::writeFile(scene, text);
        // Problems name the scene's line of the first plug-in block.
        std::vector<std::string> named = c.named;
        // Works on a copy, as the cases are const. Each expected text must contain ":@:"; without
        // it find gives npos and replace throws std::out_of_range.
        for (std::string &n : named) n.replace(n.find(":@:"), 3, ":" + std::to_string(lineOf(text, "Plugin")) + ":");
        RunResult r =
            runStage({"run", scene, "--config", (dir / "LW.CFG").string(), "--items", (dir / "i.csv").string()});
        EXPECT_EQ(1, r.exitCode) << r.err;
        for (const std::string &n : named) {
            EXPECT_TRUE(has(r.err, "stage: " + n)) << n << "\n" << r.err;
            // Summary entries are indented by two spaces while a live message has "stage: " with a
            // single space before the same text, so the two-space prefix counts the summary alone.
            EXPECT_EQ(1u, occurrences(r.err, "  " + n)) << "named once in the summary: " << n << "\n" << r.err;
        }
        // The count must equal the number of expected texts, so an additional, unexpected problem
        // fails the case as well. The leading line break makes sure the heading starts a line of
        // its own.
        EXPECT_TRUE(has(
            r.err, "\nstage: " + std::to_string(named.size()) + (named.size() == 1 ? " problem:\n" : " problems:\n")))
            << r.err;
        // The run went on to the end: all six frames were written.
        std::set<std::string> written;
        // The text before the first comma is the frame number, or "frame" in the heading row. The
        // set folds the rows of one frame together, and comparing it whole shows both a missing
        // frame and one too many.
        for (const std::string &l : lines(readFile(dir / "i.csv"))) written.insert(l.substr(0, l.find(',')));
        EXPECT_EQ((std::set<std::string>{"frame", "0", "1", "2", "3", "4", "5"}), written);
        EXPECT_TRUE(has(r.out, "stage: 6 frames (0-5) in ")) << r.out;
        EXPECT_TRUE(has(r.out, "; wrote " + (dir / "i.csv").string() + "\n")) << r.out;
    }
}

// Two of three outputs point into a folder that does not exist, with the good one between them on
// the command line, so a run that stopped at the first bad output would leave the items file
// unwritten.
TEST(StageStatus, OutputsThatCannotBeWrittenAreNamedAndTheOthersWritten) {
    const fs::path dir = freshDir("status-outputs");
    const fs::path missing = dir / "no" / "such" / "folder";
    RunResult r = runStage({"run", (samplesDir() / "bounce.lws").string(), "--frames", "0-2", "--positions",
                            (missing / "p.csv").string(), "--items", (dir / "i.csv").string(), "--save",
                            (missing / "s.lws").string()});
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_TRUE(has(r.err, "stage: " + (missing / "p.csv").string() + ": cannot create the file: ")) << r.err;
    EXPECT_TRUE(has(r.err, "stage: " + (missing / "s.lws").string() + ": cannot write the scene file: ")) << r.err;
    EXPECT_TRUE(has(r.out,
                    "; wrote " + (dir / "i.csv").string() + "; not written: " + (missing / "p.csv").string() + ", " +
                        (missing / "s.lws").string() + "\n"))
        << r.out;
    // One heading and five item rows for each of the three frames, 16 lines in all.
    EXPECT_EQ(1 + 3 * 5u, lines(readFile(dir / "i.csv")).size());
}

TEST(StageStatus, ACleanRunEndsWithStatusZeroAndOneClosingLine) {
    const fs::path dir = freshDir("status-clean");
    RunResult r = runStage(
        {"run", (samplesDir() / "bounce.lws").string(), "--frames", "10-12", "--items", (dir / "i.csv").string()});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // Standard error goes to a file here, and a run without problems must leave it empty.
    EXPECT_EQ("", r.err);
    ASSERT_EQ(1u, lines(r.out).size()) << r.out;
    // The run starts at frame 10, so frames 0 to 9 are the ten counted as coming before the
    // requested range, and only 10, 11 and 12 count as its frames.
    EXPECT_TRUE(has(r.out, "stage: 3 frames (10-12) after the scene's 10 before them in ")) << r.out;
    // The line break straight after the path rules out a "not written" part.
    EXPECT_TRUE(has(r.out, " s; wrote " + (dir / "i.csv").string() + "\n")) << r.out;
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// The playback module out of memory for a frame's slot table: 65536 particles, listed one a
// frame, give 512 kB of slot table a frame; in a process of 768 MB the tables of 3000 frames do
// not fit.
TEST(StageStatus, PlaybackOutOfMemoryForASlotTableIsReported) {
    const fs::path dir = freshDir("status-slot-table");
    std::vector<std::vector<qmftest::Indexed>> frames;
    // Frame f lists the single particle f; f stays below 3000, so the cast to uint16_t loses
    // nothing.
    for (int f = 0; f < 3000; ++f) frames.push_back({{uint16_t(f), {float(f), 0, 0, 0, 1}}});
    // 512 kB for 65536 particles is 8 bytes a slot; 3000 such tables need about 1.5 GB, roughly
    // twice the limit.
    const qmftest::Bytes qmf = qmftest::layout1File(65536, frames);
    samples::writeFile((dir / "big.qmf").string(), std::vector<uint8_t>(qmf.begin(), qmf.end()));
    writeCloud(dir / "cloud.lwo");
    samples::SceneText scene(0, 2999);
    // With this step only frames 0 and 2999 are played, which keeps the run short.
    scene.line("FrameStep 2999");
    scene.loadObject("cloud.lwo")
        .objectMotion({samples::Key{}})
        .plugin("DisplacementHandler", 1, "Quandrel", {"MotionDataFile big.qmf", "QuandraEnd"});
    samples::writeFile((dir / "s.lws").string(), scene.text());
    const fs::path err = dir / "err.txt", out = dir / "out.txt";
    // Forks by hand rather than through runStage because the memory limit has to be set between
    // fork and exec: it then carries over into stage and leaves the test process unlimited.
    pid_t pid = fork();
    if (pid == 0) {
        rlimit limit{768u << 20, 768u << 20};
        setrlimit(RLIMIT_AS, &limit);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
            e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::string prog = stageProgram().string(), s = (dir / "s.lws").string(), p = (dir / "p.csv").string();
        // The cast matters: in a variable argument list a bare nullptr would not be passed as the
        // char pointer that ends the list.
        execl(prog.c_str(), prog.c_str(), "run", s.c_str(), "--positions", p.c_str(), static_cast<char *>(nullptr));
        // Reached only when exec fails. _exit leaves without running the exit handlers or flushing
        // the buffers copied from the test process, and 127 then fails the check for status 1.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Checked first because WEXITSTATUS means something only after a normal exit; a stage killed
    // by a signal stops the test here.
    ASSERT_TRUE(WIFEXITED(status)) << readFile(err);
    EXPECT_EQ(1, WEXITSTATUS(status)) << readFile(err);
    EXPECT_TRUE(has(readFile(err),
                    (dir / "s.lws").string() + ":" + std::to_string(lineOf(scene.text(), "Plugin")) +
                        ": DisplacementHandler Quandrel on cloud.lwo: newTime: Quandrel: not enough "
                        "memory for the motion data. (frame 2999)"))
        << readFile(err);
    // Frame 0 played; at frame 2999 the points stand at the dead spot.
    EXPECT_EQ(1 + 2 * 4u, lines(readFile(dir / "p.csv")).size());
}
#endif
