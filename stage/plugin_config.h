// The plug-in list of LW.CFG: which module file carries which server.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace stage {

struct PluginEntry {
    std::string className;
    std::string server;
    std::string modulePath;  // as written in the file
    std::string resolvedPath;  // relative paths joined to the file's folder, separators normalised
    std::string shownName;
    int line = 0;
};

// Reads every `Plugin <class> <server> <module path> <shown name>` line; other lines are the
// host's own settings and are passed over. Throws StageError naming the file and line.
std::vector<PluginEntry> readPluginConfig(const std::filesystem::path &file);
std::vector<PluginEntry> parsePluginConfig(const std::string &text, const std::filesystem::path &file);

// Turns a path written with `\` or `/` into one the running system opens; relative paths are
// taken from `base`.
std::string resolveHostPath(const std::string &written, const std::filesystem::path &base);

// --config, else LW.CFG in the current folder, else the one beside the program.
std::filesystem::path defaultConfigPath(const std::filesystem::path &programDir);

}  // namespace stage
