/*
 * Finds the build's folders through environment variables, prepares scratch folders and runs the
 * stage program as a child process, handing back its exit status and output. The program, the
 * scratch folders and the captured output are all located from the bin folder, so its variable
 * must be set before any of them is used. A normal run sends both streams to files, waits, reads
 * them back and deletes them; on POSIX systems a run can also be attached to a pseudo-terminal and
 * read as it goes.
 */
#include "tests/stage/test_support.h"

#include "stage/error.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace stagetest {

// An unset variable throws, which fails the test with the variable's name instead of letting it go
// on with a wrong path. In the win32 build "/home/b/bin" becomes "Z:\home\b\bin".
static std::filesystem::path fromEnv(const char *name) {
    const char *v = std::getenv(name);
    if (!v) throw std::runtime_error(std::string(name) + " is not set");
    std::string p = v;
#ifdef _WIN32
    // CTest hands Unix paths to the Wine process; the Unix root is drive Z: there.
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char &c : p)
        if (c == '/') c = '\\';
#endif
    return p;
}

std::filesystem::path binDir() { return fromEnv("ZELVAR_BIN"); }
std::filesystem::path sourceDir() { return fromEnv("ZELVAR_SOURCE"); }

std::filesystem::path stageProgram() {
#ifdef _WIN32
    return binDir() / "stage.exe";
#else
    return binDir() / "stage";
#endif
}

// Deletes whatever an earlier run left under this name, so each test needs a name of its own.
std::filesystem::path freshDir(const std::string &name) {
    std::filesystem::path d = binDir().parent_path() / "test-work" / name;
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps CR bytes,
// which callers strip where they matter.
std::string readFile(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path &p, const std::string &bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// "a\r\nb\n" gives "a" and "b": the last line end adds no empty line, but an empty line in the
// middle is kept.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::string boxProblem(const std::string &title) {
#ifdef _WIN32
    return "message box \"" + title + "\": ";
#else
    (void)title;
    return "error message: ";
#endif
}

// Together with the process id this keeps capture files apart, both between runs in one test
// process and between test processes running at once.
static int counter = 0;

RunResult runStage(const std::vector<std::string> &args, const std::vector<std::string> &env,
                   const std::filesystem::path &folder) {
    std::filesystem::path work = binDir().parent_path() / "test-work" / "runs";
    std::filesystem::create_directories(work);
#ifdef _WIN32
    std::string tagName = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
#else
    std::string tagName = std::to_string(getpid()) + "-" + std::to_string(++counter);
#endif
    std::filesystem::path outPath = work / (tagName + ".out"), errPath = work / (tagName + ".err");
    RunResult r;
#ifdef _WIN32
    std::string cmd = "\"" + stageProgram().string() + "\"";
    for (const std::string &a : args) cmd += " \"" + a + "\"";
    // The child inherits this process's environment, so the variables are set here and removed
    // again after the run.
    for (const std::string &e : env) _putenv(e.c_str());
    // TRUE makes the handles inheritable; without it, and the matching TRUE given to
    // CreateProcessA, the child could not write to them.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileA(errPath.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // CreateProcessA takes a writable, zero-ended command line, hence the copy. If the process
    // cannot be started, exitCode keeps its initial -1.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    const std::string cwd = folder.string();
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.empty() ? nullptr : cwd.c_str(),
                       &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.exitCode = static_cast<int>(code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(out);
    CloseHandle(err);
    // Keeps the text up to and including "=": "A=b" becomes "A=", which tells _putenv to remove
    // the variable.
    for (const std::string &e : env) _putenv((e.substr(0, e.find('=') + 1)).c_str());
#else
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        // A read from standard input meets the end of file at once, so the run cannot wait for
        // someone to type.
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        // putenv keeps the pointer itself; the strings stay alive in the child until exec replaces
        // it.
        for (const std::string &kv : env) putenv(const_cast<char *>(kv.c_str()));
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        std::vector<std::string> all{stageProgram().string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        // The pointers refer into `all`, which must not grow once they are taken.
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is told apart from an exit as 128 plus the signal, as shells do: signal 11
    // gives 139.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
    // A Windows program's text output ends its lines with CR LF; compare texts without the CR.
    auto text = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
        return s;
    };
    r.out = text(readFile(outPath));
    r.err = text(readFile(errPath));
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

#ifndef _WIN32
RunResult runStageOnTerminal(const std::vector<std::string> &args, bool outputToo) {
    std::vector<std::string> all{stageProgram().string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    // The argument array is built before this so that the child only has to redirect and exec. A
    // failed fork returns the result with exitCode still -1.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    RunResult r;
    if (pid < 0) return r;
    if (pid == 0) {
        if (!outputToo) dup2(open("/dev/null", O_WRONLY), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        // On Linux the read fails with EIO once the child's side is closed, so an error is the
        // normal end here. Reading comes before waitpid because a child facing a full terminal
        // buffer would block and never exit.
        if (n <= 0) break;
        r.out.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}
#endif

// Only StageError is caught; any other exception passes through and fails the calling test.
std::string errorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const stage::StageError &e) {
        return e.what();
    }
    return "";
}

}  // namespace stagetest
