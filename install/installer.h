// The installer's two passes, the drive search and the copy plan, independent of the dialog.
#pragma once

#include "install/install_files.h"
#include "install/install_paths.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace install {

inline constexpr const char *noHostTree = "Failed to find newtek dir";
inline constexpr const char *programsConfigMissing =
    "Error! failed to open programs\\LW.CFG!\n now looking in \\newtek";
inline constexpr const char *fallbackConfigMissing = "Error! failed to open newtek\\LW.CFG!";
inline constexpr const char *uninstallConfigMissing = "Error! failed to open LW.CFG!";
inline constexpr const char *memoryError = "memory error!";
inline constexpr const char *installedMessage =
    "Thank you for purchasing Zelvar.\n \nNOTE:\nZelvar has been installed in the Displacement "
    "Menu.";
inline constexpr const char *uninstalledMessage = "Zelvar has been uninstalled.";
// LW.CFG could not be rewritten; the old file is left as it was.
inline constexpr const char *configWriteFailed = "Error! failed to write LW.CFG!";

// The new LW.CFG is written beside the old one under this name and then put in its place.
inline constexpr std::string_view configTempName = "LW.CFG.new";

// Shows one message and returns when the user has dismissed it.
using ShowMessage = std::function<void(const std::string &)>;

// The first candidate drive whose "\newtek" exists; the candidate list ends at its end mark.
std::optional<char> findHostDrive(InstallFiles &files, std::string_view candidates);

struct CopyStep {
    std::string from;
    std::string to;
};

// Where every file goes, in copy order. sourceDrive and sourceFolder are those of the program.
struct CopyPlan {
    std::string modulePath;  // installed module, also the path in the server lines
    CopyStep module;
    std::string sceneFolder;
    std::vector<CopyStep> scenes;
    std::string objectFolder;
    std::vector<CopyStep> objects;
};
CopyPlan makeCopyPlan(char hostDrive, std::string_view sourceDrive, std::string_view sourceFolder);

struct InstallerSetup {
    InstallFiles &files;
    ShowMessage show;
    std::string programPath;  // full path of the running program; the package lies beside it
    std::string_view candidates = driveCandidates;
};

enum class PassResult { done, stopped };

PassResult runInstall(const InstallerSetup &setup);
PassResult runUninstall(const InstallerSetup &setup);

}  // namespace install
