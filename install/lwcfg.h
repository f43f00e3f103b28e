// LW.CFG as the installer sees it: pieces of at most 254 text characters, each tested for the
// marker by itself, and the two edits made from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace install {

// One read of a line takes at most this many text characters, its line end included.
inline constexpr std::size_t pieceLength = 254;

// Splits the file's bytes the way 254-character text reads would, without changing a byte:
// a CR LF pair is one text character and is never split; joining the pieces gives the bytes back.
std::vector<std::string_view> splitPieces(std::string_view bytes);

bool holdsMarker(std::string_view piece);

// The file after installing: unchanged when any piece holds the marker, else the old bytes,
// one CR LF, then the eight server lines with CR LF line ends.
struct InstallEdit {
    bool appended = false;
    std::string bytes;
};
InstallEdit editForInstall(std::string_view bytes, std::string_view modulePath);

// The file after uninstalling: every piece without the marker, in order, each line end written
// as CR LF.
struct UninstallEdit {
    std::size_t dropped = 0;
    std::string bytes;
};
UninstallEdit editForUninstall(std::string_view bytes);

}  // namespace install
