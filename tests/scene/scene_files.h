// Files for the scene tests: a particle cloud object, and the items of a written scene read back.
#pragma once

#include "emitter/vecmath.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace zelvar::scenetest {

// An empty folder in the build's test area, on the drive the tests run from (the module opens
// object files on the current drive).
std::filesystem::path freshFolder(const std::string &name);

// An LWOB point cloud of n points (cloudPoint(0) ...), one one-point polygon each.
void writeCloud(const std::string &path, int n);
Vec3 cloudPoint(int i);
void writeBytes(const std::string &path, const char *bytes, std::size_t n);

// The file's text with line ends as newlines.
std::string readText(const std::filesystem::path &path);

struct Key {
    double x, y, z, h, p, b;
    int frame;
};

struct Item {
    std::string object;
    int keyCount = -1;  // the count line of its motion
    std::vector<Key> keys;
    int lineSize = 0;
    std::vector<std::string> pluginLines;  // the body of a ZELVAR_Motion block
};

// The LoadObject items of a scene text, in order.
std::vector<Item> parseItems(const std::string &text);

}  // namespace zelvar::scenetest
