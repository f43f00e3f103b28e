// Path joining and splitting in the C run time's manner, and the server lines.
#include "install/install_paths.h"

#include <cstdio>

namespace install {

static bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string makePath(std::string_view drive, std::string_view folder, std::string_view name,
                     std::string_view extension) {
    std::string path;
    if (!drive.empty()) {
        path += drive.front();
        path += ':';
    }
    if (!folder.empty()) {
        path += folder;
        if (!isSeparator(folder.back())) path += '\\';
    }
    path += name;
    if (!extension.empty()) {
        if (extension.front() != '.') path += '.';
        path += extension;
    }
    return path;
}

DriveAndFolder splitDriveAndFolder(std::string_view fullPath) {
    DriveAndFolder parts;
    if (fullPath.size() >= 2 && fullPath[1] == ':') {
        parts.drive = std::string(fullPath.substr(0, 2));
        fullPath.remove_prefix(2);
    }
    const auto last = fullPath.find_last_of("\\/");
    if (last != std::string_view::npos) parts.folder = std::string(fullPath.substr(0, last + 1));
    return parts;
}

std::string hostPath(char drive, std::string_view folder, std::string_view name) {
    // A folder on its own is named without a trailing separator, so the existence test also
    // accepts a file of that name.
    if (name.empty()) return std::string{drive, ':'} + std::string(folder);
    return makePath(std::string_view(&drive, 1), folder, name);
}

std::array<std::string, 8> serverLines(std::string_view modulePath) {
    std::array<std::string, 8> lines;
    const std::string path(modulePath);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int n = std::snprintf(nullptr, 0, serverLineTemplates[i], path.c_str());
        std::string line(static_cast<std::size_t>(n), '\0');
        std::snprintf(line.data(), line.size() + 1, serverLineTemplates[i], path.c_str());
        lines[i] = std::move(line);
    }
    return lines;
}

}  // namespace install
