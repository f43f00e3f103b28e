// Line handling of LW.CFG. The file is judged line by line, whatever a line's length: a marker
// anywhere in a line makes it ours, and every other line is left exactly as it was.
#include "install/lwcfg.h"

#include "install/install_paths.h"

namespace install {

std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return lines;
}

bool holdsMarker(std::string_view line) { return line.find(markerWord) != std::string_view::npos; }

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
    // The marker holds no line end: some line holds it exactly when the file does.
    if (holdsMarker(bytes)) return edit;
    edit.appended = true;
    edit.bytes += "\r\n";
    for (const std::string &line : serverLines(modulePath)) edit.bytes += withCrLf(line);
    return edit;
}

UninstallEdit editForUninstall(std::string_view bytes) {
    UninstallEdit edit;
    edit.bytes.reserve(bytes.size());
    for (std::string_view line : splitLines(bytes)) {
        if (holdsMarker(line))
            ++edit.dropped;
        else
            edit.bytes += line;
    }
    return edit;
}

}  // namespace install
