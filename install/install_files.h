// The file operations the installer needs, so its steps run against real drives, a folder
// standing in for the drives, or a test double.
#pragma once

#include <optional>
#include <string>

namespace install {

class InstallFiles {
public:
    virtual ~InstallFiles() = default;

    // The C run time's existence test: a file or a folder of that name.
    virtual bool exists(const std::string &path) = 0;
    // The whole file, when it opens for reading and update (so it is also writable).
    virtual std::optional<std::string> readForUpdate(const std::string &path) = 0;
    // Creates or truncates path and writes bytes; false when any part of it fails.
    virtual bool writeNew(const std::string &path, const std::string &bytes) = 0;
    // Puts from in the place of to in one step, replacing to.
    virtual bool replace(const std::string &from, const std::string &to) = 0;
    virtual bool copyFile(const std::string &from, const std::string &to) = 0;
    virtual bool makeFolder(const std::string &path) = 0;
    virtual bool removeFile(const std::string &path) = 0;
    // Fails on a folder that is not empty.
    virtual bool removeFolder(const std::string &path) = 0;
};

}  // namespace install
