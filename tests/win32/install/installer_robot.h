// Drives the real install.exe from a test: starts it, sets the radio group, presses a button,
// reads and dismisses every message box until the program ends. Also the file helpers the
// installer tests share, on the drive letters the run script maps.
#pragma once

#include "tests/winkit/robot_sync.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace robot {

// Letters mapped to folders of the build; z: is the Unix root and is never written.
inline constexpr const char *testDrives = "DEFGHNY";

std::string windowsPath(const std::string &unixPath);
// The build's bin folder and the build folder itself, as Windows paths.
std::string binFolder();
std::string buildFolder();

void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);
void makeFolders(const std::string &path);
bool exists(const std::string &path);
// Names in a folder with whether each is a folder (the run time's directory iterator does not
// open drive roots under Wine, so this uses the system's search).
std::vector<std::pair<std::string, bool>> listFolder(const std::string &folder);
// Empties every test drive.
void clearDrives();
// Every file (path -> bytes) and folder (path -> "<dir>") of the test drives, but those whose
// path starts with skip.
std::map<std::string, std::string> snapshot(const std::string &skip = "Y:\\pkg");

struct Box {
    std::string title;
    std::string text;
    bool ownedByDialog = false;
    int buttons = 0;
    bool iconShown = false;
};

enum class Action { install, uninstall, cancelInstall, cancelUninstall, closeBySystemMenu };

struct Outcome {
    bool dialogFound = false;
    bool ended = false;
    std::vector<Box> boxes;
    std::vector<std::string> texts;
};

// Runs program (install.exe) and does what the action says; inspect sees the dialog first.
// Every box is checked to be a plain box titled "install", owned by the dialog, with one
// button and no icon.
Outcome runInstaller(const std::string &program, Action action, const std::function<void(HWND)> &inspect = {});

// Runs a command line and returns its exit code, or -1 when it cannot start or does not end.
int runProgram(const std::string &commandLine, DWORD timeoutMs);

}  // namespace robot
