// Running the stage program and finding the build's files from stage's tests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace stagetest {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The build's bin folder and the source tree, as paths the running system opens.
std::filesystem::path binDir();
std::filesystem::path sourceDir();
std::filesystem::path stageProgram();
// A fresh, empty folder for one test.
std::filesystem::path freshDir(const std::string &name);
// Runs stage with the arguments (no shell involved) and collects its output; in `folder` when
// one is given, else in the test's own current folder.
RunResult runStage(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                   const std::filesystem::path &folder = {});
#ifndef _WIN32
// Runs stage with standard error on a terminal, standard output too or else on /dev/null; `out`
// holds every byte the terminal received, `err` stays empty.
RunResult runStageOnTerminal(const std::vector<std::string> &args, bool outputToo);
#endif
std::string readFile(const std::filesystem::path &p);
void writeFile(const std::filesystem::path &p, const std::string &bytes);
std::vector<std::string> lines(const std::string &text);  // line ends (LF or CR LF) dropped
// The message of the StageError that f throws; empty when it throws none.
std::string errorOf(const std::function<void()> &f);

// How stage names a module's message box in its problems: natively the modules hand it to the
// host's message service as an error, in the win32 build they show a box, which a run answers.
std::string boxProblem(const std::string &title);

}  // namespace stagetest
