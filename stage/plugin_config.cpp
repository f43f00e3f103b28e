// Reading LW.CFG.
#include "stage/plugin_config.h"

#include "stage/error.h"

#include <fstream>
#include <sstream>

namespace stage {

// Separators are changed before the test for an absolute path, which then needs to look for one
// kind. An absolute path, or one with an empty base, comes back without normalising. With base
// /lw, `plugins\..\a.p` becomes /lw/a.p.
std::string resolveHostPath(const std::string &written, const std::filesystem::path &base) {
    std::string p = written;
#ifndef _WIN32
    for (char &c : p)
        if (c == '\\') c = '/';
    bool absolute = !p.empty() && p[0] == '/';
#else
    for (char &c : p)
        if (c == '/') c = '\\';
    bool absolute = (p.size() >= 2 && p[1] == ':') || (!p.empty() && p[0] == '\\');
#endif
    if (absolute || base.empty()) return p;
    return (base / std::filesystem::path(p)).lexically_normal().string();
}

std::vector<PluginEntry> parsePluginConfig(const std::string &text, const std::filesystem::path &file) {
    std::vector<PluginEntry> entries;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::filesystem::path base = file.parent_path();
    while (std::getline(in, line)) {
        ++number;
        // The file is read in binary, so a Windows line end leaves its \r here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        // Skipped lines have been counted above, so the numbers in messages match the file.
        if (!(words >> keyword) || keyword != "Plugin") continue;
        PluginEntry e;
        e.line = number;
        if (!(words >> e.className >> e.server >> e.modulePath))
            throw StageError(file.string() + ":" + std::to_string(number) +
                             ": a Plugin line needs a class, a server name and a module path");
        // The rest of the line is the shown name, spaces included; the module path before it ends
        // at the first blank.
        std::getline(words >> std::ws, e.shownName);
        if (e.shownName.empty()) e.shownName = e.server;
        e.resolvedPath = resolveHostPath(e.modulePath, base);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<PluginEntry> readPluginConfig(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw StageError(file.string() + ": cannot open the plug-in list: " + systemReason());
    std::ostringstream text;
    text << in.rdbuf();
    return parsePluginConfig(text.str(), file);
}

std::filesystem::path defaultConfigPath(const std::filesystem::path &programDir) {
    std::error_code ec;
    // With the error_code a failing lookup counts as no file instead of throwing. The fallback is
    // returned without a check that it exists.
    if (std::filesystem::is_regular_file("LW.CFG", ec)) return "LW.CFG";
    return programDir / "LW.CFG";
}

}  // namespace stage
