// LW.CFG as the installer sees it: whole lines of any length, a line being ours when it holds the
// marker anywhere, and the two edits made from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace install {

// The file's lines, each with its line end (a line ends after its LF; the last may have none).
// Joining them gives the bytes back.
std::vector<std::string_view> splitLines(std::string_view bytes);

bool holdsMarker(std::string_view line);

// The file after installing: unchanged when any line holds the marker, else the old bytes,
// one CR LF, then the eight server lines with CR LF line ends.
struct InstallEdit {
    bool appended = false;
    std::string bytes;
};
InstallEdit editForInstall(std::string_view bytes, std::string_view modulePath);

// The file after uninstalling: every line without the marker, in order, byte for byte.
struct UninstallEdit {
    std::size_t dropped = 0;
    std::string bytes;
};
UninstallEdit editForUninstall(std::string_view bytes);

}  // namespace install
