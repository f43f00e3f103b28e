/*
 * Builds a throwaway folder tree on the real disk and gives tests whole-file access to it.
 * Relative paths go through at(), so they are resolved below the one root that the constructor
 * creates and the destructor deletes. Failing to open a file throws, which ends the test instead
 * of passing for empty contents.
 */
#include "tests/install/install_tree.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace install::testing {

namespace fs = std::filesystem;

InstallTree::InstallTree() {
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The clock value separates runs and the atomic counter separates trees made within one clock
    // tick.
    rootPath = fs::temp_directory_path() / ("install_tree_" + std::to_string(stamp) + "_" + std::to_string(serial++));
    fs::create_directories(rootPath);
}

InstallTree::~InstallTree() {
    std::error_code ignored;
    // The error_code form reports failure without throwing, as an exception leaving a destructor
    // would end the program.
    fs::remove_all(rootPath, ignored);
}

fs::path InstallTree::at(const std::string &rel) const { return rootPath / fs::path(rel); }

void InstallTree::makeFolder(const std::string &rel) const { fs::create_directories(at(rel)); }

void InstallTree::write(const std::string &rel, const std::string &bytes) const {
    fs::create_directories(at(rel).parent_path());
    std::ofstream out(at(rel), std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + at(rel).string());
}

std::string InstallTree::read(const std::string &rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + at(rel).string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool InstallTree::exists(const std::string &rel) const { return fs::exists(at(rel)); }

std::map<std::string, std::string> InstallTree::snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(rootPath)) {
        const std::string rel = fs::relative(entry.path(), rootPath).generic_string();
        // Folders get an entry too, so a comparison notices an empty folder that was added or
        // removed.
        entries[rel] = entry.is_directory() ? "<dir>" : read(rel);
    }
    return entries;
}

}  // namespace install::testing
