// The package as shipped: install.exe from the build's dist folder installs into a host tree on
// D:, stage.exe then runs an installed sample scene with the LW.CFG the installer wrote, and
// after uninstalling the same run finds no emitter any more.
#include "install/install_paths.h"
#include "install/installer.h"
#include "tests/win32/install/installer_robot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct PointAt {
    double x, y, z;
};

// frame -> points of one object, from a stage positions file (frame,object,point,x,y,z).
std::map<int, std::vector<PointAt>> pointsOf(const std::string &csv, int object) {
    std::map<int, std::vector<PointAt>> frames;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        int frame, obj, point;
        PointAt p;
        if (std::sscanf(line.c_str(), "%d,%d,%d,%lf,%lf,%lf", &frame, &obj, &point, &p.x, &p.y, &p.z) == 6 &&
            obj == object)
            frames[frame].push_back(p);
    }
    return frames;
}

const std::string baseConfig = "; plug-ins\r\nPlugin ImageLoader TGA d:\\newtek\\plugins\\tga.p TGA\r\n";

TEST(InstallThenRun, InstalledFountainPlaysInStageThroughTheInstalledConfig) {
    robot::clearDrives();
    const std::string dist = robot::buildFolder() + "\\dist";
    ASSERT_TRUE(robot::exists(dist + "\\install.exe")) << dist;
    robot::makeFolders("D:\\newtek\\plugins");
    robot::writeFile("D:\\newtek\\programs\\LW.CFG", baseConfig);

    EXPECT_EQ(std::vector<std::string>{install::installedMessage},
              robot::runInstaller(dist + "\\install.exe", robot::Action::install).texts);
    EXPECT_EQ(robot::readFile(dist + "\\zelvar.p"), robot::readFile("D:\\newtek\\plugins\\zelvar.p"));
    for (std::string_view s : install::sampleScenes)
        EXPECT_EQ(robot::readFile(dist + "\\zelvar\\" + std::string(s)),
                  robot::readFile("D:\\newtek\\zelvar\\" + std::string(s)))
            << s;
    for (std::string_view o : install::sampleObjects)
        EXPECT_EQ(robot::readFile(dist + "\\zelvar\\objects\\" + std::string(o)),
                  robot::readFile("D:\\newtek\\zelvar\\objects\\" + std::string(o)))
            << o;

    // The fountain's emitter is its second object; 45 frames are a second and a half.
    const std::string stage = "\"" + robot::binFolder() +
        "\\stage.exe\" run D:\\newtek\\zelvar\\fountain.lws "
        "--config D:\\newtek\\programs\\LW.CFG --frames 0-45 ";
    robot::makeFolders("Y:\\out");
    ASSERT_EQ(0,
              robot::runProgram(stage + "--positions Y:\\out\\installed.csv --shading Y:\\out\\shading.csv", 120000));
    const auto frames = pointsOf(robot::readFile("Y:\\out\\installed.csv"), 2);
    ASSERT_EQ(2u, frames.count(0) + frames.count(45));
    const auto &start = frames.at(0);
    const auto &later = frames.at(45);
    ASSERT_EQ(1000u, start.size());
    ASSERT_EQ(start.size(), later.size());
    int risen = 0, moved = 0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_LT(start[i].y, 0.3) << "particle " << i << " starts away from the nozzle";
        if (later[i].y > 1.0) ++risen;
        if (std::abs(later[i].x - start[i].x) + std::abs(later[i].z - start[i].z) > 0.5) ++moved;
    }
    EXPECT_GT(risen, 100) << "the jet does not rise";
    EXPECT_GT(moved, 300) << "the spray does not spread";

    // The age shader colours the emitter's polygons: more than one colour at frame 45.
    std::map<std::string, int> colours;
    std::istringstream shading(robot::readFile("Y:\\out\\shading.csv"));
    std::string line;
    while (std::getline(shading, line))
        if (line.rfind("45,2,", 0) == 0) ++colours[line.substr(line.find(',', line.find(',', 5) + 1))];
    EXPECT_GT(colours.size(), 10u);

    // Every installed scene loads and plays from the installed tree.
    for (std::string_view scene : install::sampleScenes) {
        const std::string csv = "Y:\\out\\" + std::string(scene) + ".csv";
        EXPECT_EQ(0,
                  robot::runProgram("\"" + robot::binFolder() + "\\stage.exe\" run D:\\newtek\\zelvar\\" +
                                        std::string(scene) +
                                        " --config D:\\newtek\\programs\\LW.CFG --frames 0-10 "
                                        "--positions " +
                                        csv,
                                    120000))
            << scene;
        EXPECT_GT(robot::readFile(csv).size(), 1000u) << scene;
    }

    EXPECT_EQ(std::vector<std::string>{install::uninstalledMessage},
              robot::runInstaller(dist + "\\install.exe", robot::Action::uninstall).texts);
    EXPECT_EQ(baseConfig + "\r\n", robot::readFile("D:\\newtek\\programs\\LW.CFG"));
    EXPECT_FALSE(robot::exists("D:\\newtek\\plugins\\zelvar.p"));
    EXPECT_FALSE(robot::exists("D:\\newtek\\zelvar"));
}

}  // namespace
