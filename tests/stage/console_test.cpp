// stage's command line as a user meets it: help for every command with examples, the version,
// errors that say what is wrong, and on a terminal one progress line shared with the modules.
#include "tests/stage/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stagetest;

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(StageCommandLine, HelpDescribesEveryCommandAndOptionWithExamples) {
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}}) {
        RunResult r = runStage(args);
        EXPECT_EQ(0, r.exitCode) << args[0];
        EXPECT_EQ("", r.err);
        for (const char *command :
             {"run SCENE.lws", "panel SCENE.lws", "servers", "info FILE", "convert IN OUT", "help [COMMAND]"})
            EXPECT_TRUE(has(r.out, std::string("\n  ") + command)) << command << "\n" << r.out;
        EXPECT_TRUE(has(r.out, "exit status:\n  0  nothing went wrong")) << r.out;
        EXPECT_TRUE(has(r.out, "--version")) << r.out;
    }
    struct Case {
        const char *command;
        std::vector<const char *> options;
        const char *example;
    } cases[] = {
        {"run",
         {"--frames A-B", "--config LW.CFG", "--content DIR", "--render DIR", "--size WxH", "--positions F.csv",
          "--items F.csv", "--shading F.csv", "--bake F.qmf", "--layout 0|1", "--bake-object N", "--save F.lws",
          "--save-objects DIR", "--merge B.lws", "--answer PATH", "--pc2 F.pc2", "--mdd F.mdd", "--ply DIR",
          "--cache-object N"},
         "  stage run bounce.lws --frames 60-62"},
        {"panel",
         {"--item N", "--server NAME", "--frames A-B", "--config LW.CFG", "--content DIR", "--save F.lws",
          "--save-objects DIR", "--merge B.lws", "--answer PATH"},
         "  stage panel bounce.lws --item 3 --server ZELVAR --frames 0-30"},
        {"servers", {"--config LW.CFG"}, "  stage servers --config"},
        {"info", {}, "  stage info bounce.lws"},
        {"convert", {"--layout 0|1", "--fps N"}, "  stage convert fountain.qmf fountain.pc2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        RunResult help = runStage({"help", c.command});
        RunResult asked = runStage({c.command, "--help"});
        EXPECT_EQ(0, help.exitCode);
        EXPECT_EQ(help.out, asked.out) << "help COMMAND and COMMAND --help say the same";
        EXPECT_EQ(0u, help.out.find(std::string("usage: stage ") + c.command)) << help.out;
        for (const char *o : c.options) EXPECT_TRUE(has(help.out, std::string("\n  ") + o)) << o << "\n" << help.out;
        EXPECT_TRUE(has(help.out, "\nexamples:\n")) << help.out;
        EXPECT_TRUE(has(help.out, c.example)) << help.out;
    }
}

TEST(StageCommandLine, VersionAndWrongCommandLines) {
    RunResult v = runStage({"--version"});
    EXPECT_EQ(0, v.exitCode);
    EXPECT_EQ(0u, v.out.find("stage 1.0.0")) << v.out;
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{}, "usage: stage COMMAND"},
        {{"render", "s.lws"}, "stage: unknown command \"render\""},
        {{"run", "s.lws", "--frame", "1"}, "stage: unknown option \"--frame\""},
        {{"info", "s.lws", "--frames", "1"}, "stage info takes no --frames"},
        {{"servers", "--item", "1"}, "stage servers takes no --item"},
        {{"convert", "a.qmf", "b.pc2", "--frames", "1"}, "stage convert takes no --frames"},
        {{"convert", "a.qmf"}, "stage convert: give the file to read and the file to write"},
        {{"convert", "a.mdd", "b.qmf", "--fps", "0"}, "stage: --fps \"0\" is not a frame rate above 0"},
        {{"run", "s.lws", "--positions"}, "stage: --positions needs a value (F.csv)"},
        {{"run", "s.lws", "--frames", "5-2"}, "--frames 5-2 ends before it starts"},
        {{"run", "s.lws", "--layout", "2"}, "stage: --layout must be 0 or 1"},
        {{"run"}, "stage run: give one scene file"},
        {{"panel", "s.lws", "--item", "1"}, "stage panel: --server NAME is needed"},
        {{"help", "fly"}, "stage help: unknown command \"fly\""},
    };
    const std::filesystem::path dir = freshDir("command-line");
    writeFile(dir / "s.lws", "LWSC\n1\n\nFirstFrame 1\nLastFrame 2\n");
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        for (std::string &a : args)
            if (a == "s.lws") a = (dir / "s.lws").string();
        RunResult r = runStage(args);
        EXPECT_EQ(2, r.exitCode) << c.message;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        EXPECT_TRUE(has(r.err, "usage: stage COMMAND")) << r.err;
        EXPECT_EQ("", r.out);
    }
    // A file the system cannot give says why.
    RunResult missing = runStage({"info", (dir / "nothing.lwo").string()});
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_TRUE(has(missing.err, "nothing.lwo: cannot open the file: No such file or directory")) << missing.err;
}

#ifndef _WIN32
namespace {

// What a terminal shows of a stream: the lines it has scrolled past, and the line the cursor is
// on. Carriage returns, backspaces and erases to the end of the line act as on a terminal.
struct Screen {
    std::vector<std::string> lines;
    std::string current;
};

Screen show(const std::string &bytes) {
    Screen s;
    size_t col = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            s.lines.push_back(s.current);
            s.current.clear();
            col = 0;
        } else if (c == '\b') {
            if (col > 0) --col;
        } else if (c == '\x1b' && bytes.compare(i, 3, "\x1b[K") == 0) {
            s.current.resize(std::min(col, s.current.size()));
            i += 2;
        } else {
            if (col >= s.current.size()) s.current.resize(col + 1, ' ');
            s.current[col++] = c;
        }
    }
    return s;
}

}  // namespace

TEST(StageCommandLine, OnATerminalTheModulesAndTheFrameLoopShareOneProgressLine) {
    // The bouncing sample: the collision objects' trees and the emitter's paths are built under
    // the modules' progress while the frame loop's bar is on the line.
    const std::filesystem::path scene = binDir().parent_path() / "samples" / "bounce.lws";
    RunResult tty = runStageOnTerminal({"run", scene.string()}, true);
    const std::string &bytes = tty.out;
    ASSERT_EQ(0, tty.exitCode) << bytes;
    // Both kinds of progress were drawn...
    EXPECT_TRUE(has(bytes, "Calculating paths")) << bytes;
    EXPECT_TRUE(has(bytes, "] 180/180")) << bytes;
    // ... and took turns on one line: what stays on the screen is the closing line alone.
    Screen screen = show(bytes);
    ASSERT_EQ(1u, screen.lines.size()) << bytes;
    EXPECT_EQ(0u, screen.lines[0].find("stage: 180 frames (0-179) in ")) << screen.lines[0];
    EXPECT_EQ("", screen.current);
}
#endif
