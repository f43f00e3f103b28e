// A scratch folder standing in for the computer's drives: "<root>/<letter>/..." is drive
// letter's tree, reached by the installer through CrtFiles and driveFolderMapper.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace install::testing {

class InstallTree {
public:
    InstallTree();
    ~InstallTree();
    InstallTree(const InstallTree &) = delete;
    InstallTree &operator=(const InstallTree &) = delete;

    const std::filesystem::path &root() const { return rootPath; }
    // rel uses '/' and starts with the drive letter: "d/newtek/programs/LW.CFG".
    std::filesystem::path at(const std::string &rel) const;
    void makeFolder(const std::string &rel) const;
    void write(const std::string &rel, const std::string &bytes) const;
    std::string read(const std::string &rel) const;
    bool exists(const std::string &rel) const;
    // Every file (path -> bytes) and folder (path -> "<dir>") under the root.
    std::map<std::string, std::string> snapshot() const;

private:
    std::filesystem::path rootPath;
};

}  // namespace install::testing
