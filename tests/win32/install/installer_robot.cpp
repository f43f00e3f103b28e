/*
 * Runs a program from the test process and works its windows from outside, and prepares and
 * records the files on the test drives around such a run. A run starts the process, finds its
 * dialog by process id, presses the asked button, then reads and closes message boxes until the
 * process ends. What was seen is gathered in an Outcome for the test to compare. On the file side,
 * clearDrives empties the drives before a test, and two snapshots taken around an action show
 * whether it changed anything.
 */
#include "tests/win32/install/installer_robot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace robot {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Maps a Unix path onto drive Z:, the Unix root: /b/bin becomes Z:\b\bin. The input must be
// absolute, or the result would be relative to the current folder of Z:.
std::string windowsPath(const std::string &unixPath) {
    std::string out = "Z:";
    for (char c : unixPath) out += c == '/' ? '\\' : c;
    return out;
}

std::string binFolder() {
    const char *bin = std::getenv("ZELVAR_BIN");
    return bin ? windowsPath(bin) : std::string();
}

// The parent of the bin folder: Z:\b\bin gives Z:\b. Stays empty when ZELVAR_BIN is unset.
std::string buildFolder() {
    const std::string bin = binFolder();
    return bin.empty() ? bin : bin.substr(0, bin.find_last_of('\\'));
}

void makeFolders(const std::string &path) { fs::create_directories(path); }

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Creates missing parent folders and replaces an existing file. Binary mode keeps the line ends
// exactly as given.
void writeFile(const std::string &path, const std::string &bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file; use exists to
// tell them apart.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

static std::string joinPath(const std::string &folder, const std::string &name) {
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// Returns names with a flag that is true for folders. The whole list is read and the search closed
// first, so callers may delete entries while walking it. A folder that cannot be searched gives an
// empty list.
std::vector<std::pair<std::string, bool>> listFolder(const std::string &folder) {
    std::vector<std::pair<std::string, bool>> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(joinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        names.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Contents go before the folder itself, because RemoveDirectoryA only removes empty folders.
static void removeTree(const std::string &path, bool folder) {
    if (!folder) {
        DeleteFileA(path.c_str());
        return;
    }
    for (const auto &[name, sub] : listFolder(path)) removeTree(joinPath(path, name), sub);
    RemoveDirectoryA(path.c_str());
}

void clearDrives() {
    for (const char *d = testDrives; *d; ++d) {
        const std::string root = std::string{*d, ':', '\\'};
        ASSERT_TRUE(exists(root)) << root << " is not mapped";
        for (const auto &[name, sub] : listFolder(root)) removeTree(joinPath(root, name), sub);
    }
}

// Folders get an entry of their own, so an empty one that appears or vanishes changes the snapshot
// too.
static void collect(const std::string &folder, const std::string &skip, std::map<std::string, std::string> &entries) {
    for (const auto &[name, sub] : listFolder(folder)) {
        const std::string path = joinPath(folder, name);
        // Skip is compared as a plain text prefix: Y:\out also leaves out Y:\output. A skipped
        // folder is not entered.
        if (!skip.empty() && path.rfind(skip, 0) == 0) continue;
        if (sub) {
            entries[path] = "<dir>";
            collect(path, skip, entries);
        } else {
            entries[path] = readFile(path);
        }
    }
}

std::map<std::string, std::string> snapshot(const std::string &skip) {
    std::map<std::string, std::string> entries;
    for (const char *d = testDrives; *d; ++d) collect(std::string{*d, ':', '\\'}, skip, entries);
    return entries;
}

static std::string className(HWND w) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

static std::string windowText(HWND w) {
    char text[512] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// Carries the wanted process and kind of window into the EnumWindows callback, and the result back
// out.
struct Search {
    DWORD pid;
    bool wantDialog;
    HWND found;
};

// The installer's dialog is the one with the radio group; any other dialog window of the
// process is a message box.
static BOOL CALLBACK findWindowOf(HWND w, LPARAM l) {
    auto *s = reinterpret_cast<Search *>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    // Dialogs and message boxes share this window class, so the next line has to tell them apart
    // by the radio button.
    if (pid != s->pid || !IsWindowVisible(w) || className(w) != "#32770") return TRUE;
    if ((GetDlgItem(w, 1000) != nullptr) != s->wantDialog) return TRUE;
    s->found = w;
    return FALSE;
}

static HWND findWindow(DWORD pid, bool dialog) {
    Search s{pid, dialog, nullptr};
    EnumWindows(findWindowOf, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

static BOOL CALLBACK countButton(HWND w, LPARAM l) {
    if (className(w) == "Button" && IsWindowVisible(w)) ++*reinterpret_cast<int *>(l);
    return TRUE;
}

// Reads everything before the box is dismissed, since its window is gone afterwards. The count in
// b.buttons is raised by the callback, one for each visible button.
static Box readBox(HWND box, HWND dialog) {
    Box b;
    b.title = windowText(box);
    char text[512] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    b.text = text;
    b.ownedByDialog = GetWindow(box, GW_OWNER) == dialog;
    EnumChildWindows(box, countButton, reinterpret_cast<LPARAM>(&b.buttons));
    HWND icon = GetDlgItem(box, 1088);
    b.iconShown = icon && IsWindowVisible(icon) && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
    return b;
}

static bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 5000ms) {
    return waitUntil(done, int(limit.count()));
}

// Clicks are posted, not sent: the OK handler may open a message box, and a sent click would not
// return until that box was closed, which only this thread does.
static void act(HWND dialog, Action action) {
    HWND un = GetDlgItem(dialog, 1001);
    if (action == Action::uninstall || action == Action::cancelUninstall) {
        PostMessageA(un, BM_CLICK, 0, 0);
        // The posted click takes effect later, so the radio button must show its new state before
        // OK or Cancel is pressed.
        EXPECT_TRUE(waitFor([&] { return SendMessageA(un, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
        EXPECT_EQ(BST_UNCHECKED, SendMessageA(GetDlgItem(dialog, 1000), BM_GETCHECK, 0, 0));
    }
    switch (action) {
        case Action::install:
        case Action::uninstall: PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); break;
        case Action::cancelInstall:
        case Action::cancelUninstall: PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0); break;
        case Action::closeBySystemMenu: PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    }
}

Outcome runInstaller(const std::string &program, Action action, const std::function<void(HWND)> &inspect) {
    Outcome result;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes a writable command line, so it is a local string and not a literal.
    std::string command = "\"" + program + "\"";
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << command;
        return result;
    }
    HWND dialog = nullptr;
    result.dialogFound = waitFor([&] { return (dialog = findWindow(process.dwProcessId, true)) != nullptr; });
    if (result.dialogFound) {
        if (inspect) inspect(dialog);
        act(dialog, action);
    }
    // The limit covers the whole stretch from the action to the end of the process, all message
    // boxes included.
    const auto end = std::chrono::steady_clock::now() + 30s;
    // The 10 ms wait also paces the search for boxes, and the loop ends at once when the process
    // does.
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
        if (std::chrono::steady_clock::now() > end) break;
        if (HWND box = findWindow(process.dwProcessId, false)) {
            // A box may still be filling in its text when first seen.
            waitFor(
                [&] {
                    char text[8] = {};
                    return GetDlgItemTextA(box, 0xFFFF, text, sizeof text) > 0;
                },
                2000ms);
            Box b = readBox(box, dialog);
            result.texts.push_back(b.text);
            result.boxes.push_back(b);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            // Until the window is gone the next round would find the same box again and record its
            // text twice.
            waitFor([&] { return !IsWindow(box); });
        }
    }
    result.ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    // An installer that hangs is ended here, so that it cannot keep its files or windows into the
    // next test.
    if (!result.ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_TRUE(result.dialogFound) << program;
    EXPECT_TRUE(result.ended) << program << " did not end";
    // These rules hold for each message box of every run, so single tests need only compare the
    // texts.
    for (const Box &b : result.boxes) {
        EXPECT_EQ("install", b.title) << b.text;
        EXPECT_TRUE(b.ownedByDialog) << b.text;
        EXPECT_EQ(1, b.buttons) << b.text;
        EXPECT_FALSE(b.iconShown) << b.text;
    }
    return result;
}

// Returns the exit code, or -1 when the program could not be started or ran past the timeout, in
// which case it is ended.
int runProgram(const std::string &commandLine, DWORD timeoutMs) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command = commandLine;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

}  // namespace robot
