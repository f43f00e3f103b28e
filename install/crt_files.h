// InstallFiles on the C run time and the file system of the machine it runs on.
#pragma once

#include "install/install_files.h"

#include <functional>
#include <string>

namespace install {

// Turns an installer path ("D:\newtek\...") into one the machine can open. Identity on Windows;
// tests elsewhere map drive letters onto folders.
using PathMapper = std::function<std::string(const std::string &)>;

class CrtFiles final : public InstallFiles {
public:
    explicit CrtFiles(PathMapper mapper = {});

    bool exists(const std::string &path) override;
    std::optional<std::string> readForUpdate(const std::string &path) override;
    bool writeNew(const std::string &path, const std::string &bytes) override;
    bool replace(const std::string &from, const std::string &to) override;
    bool copyFile(const std::string &from, const std::string &to) override;
    bool makeFolder(const std::string &path) override;
    bool removeFile(const std::string &path) override;
    bool removeFolder(const std::string &path) override;

private:
    std::string map(const std::string &path) const;
    PathMapper mapper;
};

// Maps "X:\a\b" to "<root>/x/a/b" and turns backslashes of other paths into slashes.
PathMapper driveFolderMapper(std::string root);

}  // namespace install
