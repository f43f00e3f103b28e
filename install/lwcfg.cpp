// Line handling of LW.CFG.
#include "install/lwcfg.h"

#include "install/install_paths.h"

namespace install {

std::vector<std::string_view> splitPieces(std::string_view bytes) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t at = start;
        std::size_t chars = 0;
        while (at < bytes.size() && chars < pieceLength) {
            if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
                at += 2;
                ++chars;
                break;
            }
            const char c = bytes[at++];
            ++chars;
            if (c == '\n') break;
        }
        pieces.push_back(bytes.substr(start, at - start));
        start = at;
    }
    return pieces;
}

bool holdsMarker(std::string_view piece) { return piece.find(markerWord) != std::string_view::npos; }

static std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

InstallEdit editForInstall(std::string_view bytes, std::string_view modulePath) {
    InstallEdit edit;
    edit.bytes = std::string(bytes);
    for (std::string_view piece : splitPieces(bytes)) {
        if (holdsMarker(piece)) return edit;
    }
    edit.appended = true;
    edit.bytes += "\r\n";
    for (const std::string &line : serverLines(modulePath)) edit.bytes += withCrLf(line);
    return edit;
}

// A kept piece goes back as text: a bare LF becomes the system's CR LF, every other byte stays.
// A CR LF pair is never split between pieces, so a piece's own bytes tell the bare LFs apart.
static void appendAsText(std::string &out, std::string_view piece) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\n' && (i == 0 || piece[i - 1] != '\r')) out += '\r';
        out += piece[i];
    }
}

UninstallEdit editForUninstall(std::string_view bytes) {
    UninstallEdit edit;
    edit.bytes.reserve(bytes.size());
    for (std::string_view piece : splitPieces(bytes)) {
        if (holdsMarker(piece)) {
            ++edit.dropped;
        } else {
            appendAsText(edit.bytes, piece);
        }
    }
    return edit;
}

}  // namespace install
