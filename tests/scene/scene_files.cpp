/*
 * Makes the small object files the scene tests need and turns a written scene back into data they
 * can compare. Cloud points come from a formula on their index, so a test can work out where point
 * i lies without opening the file. A scene goes through readText, which drops carriage returns,
 * and then parseItems, which walks the lines once and adds what it finds to the latest item.
 */
#include "tests/scene/scene_files.h"

#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zelvar::scenetest {

namespace fs = std::filesystem;

fs::path freshFolder(const std::string &name) { return stagetest::freshDir(name); }

// The values are multiples of 1/16, so they are exact in float and widen to double without
// rounding. Point 1 is (0.625, 0.25, -0.0625).
static samples::Point cloudFloat(int i) {
    return {0.5f + 0.125f * static_cast<float>(i % 11), 0.25f * static_cast<float>(i % 3),
            -0.0625f * static_cast<float>(i % 7)};
}

Vec3 cloudPoint(int i) {
    const samples::Point p = cloudFloat(i);
    return {p[0], p[1], p[2]};
}

void writeCloud(const std::string &path, int n) {
    std::vector<samples::Point> points;
    for (int i = 0; i < n; ++i) points.push_back(cloudFloat(i));
    samples::writeFile(path, samples::encodeLwob(samples::pointCloud(points, "Particles")));
}

void writeBytes(const std::string &path, const char *bytes, std::size_t n) {
    samples::writeFile(path, std::vector<uint8_t>(bytes, bytes + n));
}

std::string readText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads as empty text, which parses to no items.
    if (!in) return {};
    std::ostringstream all;
    all << in.rdbuf();
    std::string text;
    for (char c : all.str())
        if (c != '\r') text += c;
    return text;
}

std::vector<Item> parseItems(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::vector<Item> items;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.rfind("LoadObject ", 0) == 0) {
            items.emplace_back().object = line.substr(11);
        } else if (items.empty()) {
            // The parent null has a motion too; skipping up to the first LoadObject keeps it out
            // of the items.
            continue;
        } else if (line == "ObjectMotion (unnamed)" && i + 2 < lines.size()) {
            Item &item = items.back();
            item.keyCount = std::stoi(lines[i + 2]);
            i += 2;
            // Each key takes two lines, its nine channels and then its frame. The bound on i stops
            // a cut-off text from reading past the end, leaving fewer keys than keyCount.
            for (int k = 0; k < item.keyCount && i + 2 < lines.size(); ++k) {
                Key key{};
                double sx, sy, sz;
                std::sscanf(lines[i + 1].c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &key.x, &key.y, &key.z, &key.h,
                            &key.p, &key.b, &sx, &sy, &sz);
                std::sscanf(lines[i + 2].c_str(), "%d", &key.frame);
                item.keys.push_back(key);
                i += 2;
            }
        } else if (line.rfind("Particle/LineSize ", 0) == 0) {
            items.back().lineSize = std::stoi(line.substr(18));
        } else if (line == "Plugin ItemMotionHandler 1 ZELVAR_Motion") {
            for (++i; i < lines.size() && lines[i] != "EndPlugin"; ++i) items.back().pluginLines.push_back(lines[i]);
        } else if (line.rfind("AmbientColor", 0) == 0) {
            // Motions further down, such as a light's, would otherwise overwrite the last item's
            // keyCount and add to its keys.
            break;
        }
    }
    return items;
}

}  // namespace zelvar::scenetest
