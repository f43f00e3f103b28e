/*
 * Checks the text helpers and fixed lists that the installer takes its paths, drive letters,
 * server lines and sample names from. The path tests run tables of inputs against exact results,
 * while the list tests check order, distinct entries and file endings. The tests share no state,
 * open no files and can run in any order.
 */
#include "install/install_paths.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

namespace install {
namespace {

// The table fixes the joining rules: a colon, a backslash or a dot is added only where the part
// lacks it, a folder ending in '/' counts as ended, and empty parts add nothing. So "E" with an
// empty folder gives "E:x", with no separator.
TEST(MakePath, JoinsLikeTheRunTimesPathMaker) {
    struct Case {
        const char *drive;
        const char *folder;
        const char *name;
        const char *extension;
        const char *expected;
    };
    const Case cases[] = {
        {"D", "\\newtek\\plugins", "zelvar.p", "", "D:\\newtek\\plugins\\zelvar.p"},
        {"D:", "\\newtek\\plugins\\", "zelvar.p", "", "D:\\newtek\\plugins\\zelvar.p"},
        {"", "dist/", "zelvar\\fountain.lws", "", "dist/zelvar\\fountain.lws"},
        {"C:", "\\pkg", "zelvar", "p", "C:\\pkg\\zelvar.p"},
        {"C:", "\\pkg", "zelvar", ".p", "C:\\pkg\\zelvar.p"},
        {"", "", "LW.CFG", "", "LW.CFG"},
        {"E", "", "x", "", "E:x"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, makePath(c.drive, c.folder, c.name, c.extension)) << c.expected;
}

// The cut comes after the last separator of either kind. The drive keeps its colon and the folder
// its final separator, so makePath can join both again unchanged; "C:install.exe" has an empty
// folder and stays relative to the drive.
TEST(SplitDriveAndFolder, KeepsDriveAndFolderOfTheProgram) {
    struct Case {
        const char *path;
        const char *drive;
        const char *folder;
    };
    const Case cases[] = {
        {"D:\\setup\\disk1\\install.exe", "D:", "\\setup\\disk1\\"},
        {"C:install.exe", "C:", ""},
        {"/tmp/pkg/install", "", "/tmp/pkg/"},
        {"E:\\pkg/mixed\\install.exe", "E:", "\\pkg/mixed\\"},
        {"install.exe", "", ""},
    };
    for (const Case &c : cases) {
        const DriveAndFolder parts = splitDriveAndFolder(c.path);
        EXPECT_EQ(c.drive, parts.drive) << c.path;
        EXPECT_EQ(c.folder, parts.folder) << c.path;
    }
}

TEST(HostPath, FolderAloneHasNoTrailingSeparator) {
    // The drive search in installer_test.cpp expects to probe exactly this form, such as
    // "C:\newtek".
    EXPECT_EQ("D:\\newtek", hostPath('D', hostRoot));
    EXPECT_EQ("Y:\\newtek\\programs\\LW.CFG", hostPath('Y', programsFolder, configName));
}

TEST(DriveCandidates, RunFromCToZWithoutABOrN) {
    EXPECT_EQ('C', driveCandidates.front());
    // The last entry only ends the list. It is counted in the 23 below, although findHostDrive
    // does not probe it.
    EXPECT_EQ(driveEndMark, driveCandidates.back());
    EXPECT_EQ(std::string_view::npos, driveCandidates.find_first_of("ABN"));
    // Strictly rising letters also rule out duplicates, so the count below is one of distinct
    // letters.
    for (std::size_t i = 1; i < driveCandidates.size(); ++i) EXPECT_LT(driveCandidates[i - 1], driveCandidates[i]) << i;
    EXPECT_EQ(23u, driveCandidates.size());  // C..Z is 24 letters, less N
}

// Each line is the host's "Plugin class name path shown-name" with single blanks, naming the
// module's servers in table order; the Global server gets none.
TEST(ServerLines, NameEveryHandlerAndInterfaceOfTheModule) {
    const std::string module = "D:\\newtek\\plugins\\zelvar.p";
    const auto lines = serverLines(module);
    const std::vector<std::pair<std::string, std::string>> servers = {
        {"DisplacementHandler", "ZELVAR"},         {"DisplacementInterface", "ZELVAR"},
        {"DisplacementHandler", "ZELVAR_Collide"}, {"DisplacementInterface", "ZELVAR_Collide"},
        {"ShaderHandler", "ZELVAR_AgeShader"},     {"ShaderInterface", "ZELVAR_AgeShader"},
        {"ItemMotionHandler", "ZELVAR_Motion"},    {"ItemMotionInterface", "ZELVAR_Motion"}};
    // The loop indexes servers by the line number, so a different count has to stop the test here.
    ASSERT_EQ(servers.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        // back() on an empty string is undefined, so an empty line must end the test first.
        ASSERT_FALSE(line.empty());
        // Lines end in a bare LF here; in the LW.CFG of the install tests the same lines end in CR
        // LF.
        EXPECT_EQ('\n', line.back()) << i;
        EXPECT_EQ(std::string::npos, line.find("  ")) << line;
        EXPECT_LT(line.size(), 256u) << line;
        std::istringstream words(line);
        std::string plugin, cls, name, path, shown, extra;
        words >> plugin >> cls >> name >> path >> shown;
        EXPECT_EQ("Plugin", plugin);
        EXPECT_EQ(servers[i].first, cls);
        EXPECT_EQ(servers[i].second, name);
        EXPECT_EQ(module, path);
        EXPECT_EQ(servers[i].second, shown);
        // Reading a sixth word must fail, which proves that the line has exactly five.
        EXPECT_FALSE(words >> extra) << line;
    }
    EXPECT_EQ("Plugin DisplacementHandler ZELVAR D:\\newtek\\plugins\\zelvar.p ZELVAR\n", lines[0]);
}

TEST(SampleLists, HoldNineScenesAndFourteenObjectFiles) {
    // Going through a set makes a name listed twice lower the count.
    EXPECT_EQ(9u, std::set<std::string_view>(sampleScenes.begin(), sampleScenes.end()).size());
    EXPECT_EQ(14u, std::set<std::string_view>(sampleObjects.begin(), sampleObjects.end()).size());
    for (std::string_view scene : sampleScenes) EXPECT_TRUE(scene.ends_with(".lws")) << scene;
    int images = 0;
    for (std::string_view object : sampleObjects) {
        if (object.ends_with(".tif"))
            ++images;
        else
            EXPECT_TRUE(object.ends_with(".lwo")) << object;
    }
    // One image among 14 names leaves 13 .lwo files.
    EXPECT_EQ(1, images);
}

}  // namespace
}  // namespace install
