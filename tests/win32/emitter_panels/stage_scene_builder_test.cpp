// The scene builder as a user reaches it here: stage.exe panel SCENE --item N --server ZELVAR
// --frames A-B plays the frames, the robot presses the emitter panel's "scene" button, picks an
// object in the object list and presses "make scene"; the scene stage.exe writes then plays with
// its items on the particles. The panels open whole and centred on the screen.
#include "emitter/panels/panel_ids.h"
#include "tests/win32/emitter_panels/panel_robot.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace robot;

namespace {

constexpr SIZE mainLayout{422, 306};
constexpr SIZE sceneLayout{350, 202};

// A short folder: the scene panel's file name buffer holds 128 characters.
std::string folder() {
    const char *bin = std::getenv("ZELVAR_BIN");
    std::string dir = (bin ? std::string(bin) + "\\.." : std::string(".")) + "\\sb";
    CreateDirectoryA(dir.c_str(), nullptr);
    char full[MAX_PATH] = "";
    GetFullPathNameA(dir.c_str(), sizeof full, full, nullptr);
    return full;
}

// The rows of a stage CSV file as numbers, header dropped.
std::vector<std::vector<double>> csv(const std::string &file) {
    std::vector<std::vector<double>> rows;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<double> v;
        std::stringstream cells(line);
        for (std::string c; std::getline(cells, c, ',');) v.push_back(std::stod(c));
        rows.push_back(v);
    }
    return rows;
}

// The panel whole on the screen and centred on the work area, to a pixel.
void expectCentredOnTheScreen(HWND panel, const char *what) {
    RECT area{}, r{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(panel, &r);
    EXPECT_GE(r.left, area.left) << what;
    EXPECT_GE(r.top, area.top) << what;
    EXPECT_LE(r.right, area.right) << what;
    EXPECT_LE(r.bottom, area.bottom) << what;
    EXPECT_LE(std::abs((r.left + r.right) - (area.left + area.right)), 2) << what;
    EXPECT_LE(std::abs((r.top + r.bottom) - (area.top + area.bottom)), 2) << what;
}

bool waitForFile(const std::string &path, int timeoutMs) {
    return waitUntil([&] { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs);
}

}  // namespace

TEST(StageSceneBuilder, MakeSceneFromTheEmitterPanelWritesASceneThatPlaysOnTheParticles) {
    const std::string dir = folder();
    const std::vector<samples::Point> points = {{0, 0, 0}, {0.2f, 0, 0}, {0, 0, 0.2f}, {-0.2f, 0, 0}};
    samples::writeFile(dir + "\\spray.lwo", samples::encodeLwob(samples::pointCloud(points, "Spray")));
    samples::writeFile(dir + "\\rider.lwo", samples::encodeLwob(samples::pointCloud({{0, 0, 0}}, "Rider")));
    samples::SceneText scene(0, 20);
    scene.loadObject("spray.lwo")
        .objectMotion({samples::Key{0, 1, 0}})
        .plugin("DisplacementHandler", 1, "ZELVAR",
                {"Version 1.00", "Gravity 9.800000", "Velocity 3.000000", "Vrandom 0.300000", "Lifespan 300",
                 "Lrandom 0.000000", "Birthrate 30.000000", "StartFrame 0.000000", "Style 1", "InheritVelocity 0",
                 "Recycle 0", "Effects 0"});
    scene.camera({samples::lookAt(0, 2, -10, 0, 1, 0)});
    samples::writeFile(dir + "\\spray.lws", scene.text());
    const std::string made = dir + "\\made.lws";
    DeleteFileA(made.c_str());

    StageProcess stage("panel \"" + dir + "\\spray.lws\" --item 1 --server ZELVAR --frames 0-20 --answer \"" + made +
                       "\"");
    try {
        HWND main = waitForPanelOf(stage.id(), IDC_VELOCITY);
        settle(main);
        expectCentredOnTheScreen(main, "emitter panel");
        clickLayout(main, mainLayout, 330, 233);  // scene
        HWND sceneDlg = waitForPanelOf(stage.id(), IDC_SCENE_END, 15000, {main});
        settle(sceneDlg);
        expectCentredOnTheScreen(sceneDlg, "scene panel");
        EXPECT_EQ("4", text(sceneDlg, IDC_SCENE_QUANTITY));
        clickLayout(sceneDlg, sceneLayout, 290, 134);  // select obj
        // The object list starts in the plug-ins' folder, the scene's.
        HWND list = waitForPanelOf(stage.id(), IDC_FILES, 15000, {main, sceneDlg});
        settle(list);
        doubleClickListItem(list, IDC_FILES, "rider.lwo");
        waitUntil([&] { return SendDlgItemMessageA(list, IDC_OBJECTS, LB_GETCOUNT, 0, 0) >= 1; });
        EXPECT_EQ(1, SendDlgItemMessageA(list, IDC_OBJECTS, LB_GETCOUNT, 0, 0));
        pressContinue(list);
        EXPECT_TRUE(waitUntilClosed(list));
        // Back in front with the keyboard: the emitter panel no longer covers it.
        EXPECT_TRUE(waitUntil([&] { return noOtherPanelHasTheKeyboard(sceneDlg); }))
            << "another panel has the keyboard";
        type(sceneDlg, IDC_SCENE_START, "0");
        type(sceneDlg, IDC_SCENE_END, "20");
        clickLayout(sceneDlg, sceneLayout, 290, 159);  // make scene: stage answers its file request
        EXPECT_TRUE(waitForFile(made, 15000));
        pressContinue(sceneDlg);
        EXPECT_TRUE(waitUntilClosed(sceneDlg));
        pressContinue(main);
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
        stage.kill();
    }
    EXPECT_EQ(0u, stage.wait());

    // The scene plays, every item where its particle is at each frame of both.
    const std::string items = dir + "\\items.csv", particles = dir + "\\particles.csv";
    ASSERT_EQ(0u, StageProcess("run \"" + made + "\" --items \"" + items + "\"").wait());
    ASSERT_EQ(0u,
              StageProcess("run \"" + dir + "\\spray.lws\" --frames 0-20 --positions \"" + particles + "\"").wait());
    std::map<std::pair<int, int>, std::vector<double>> placed, flown;  // (frame, item or point) -> x, y, z
    for (const auto &r : csv(items)) placed[{int(r[0]), int(r[1])}] = {r[2], r[3], r[4]};
    for (const auto &r : csv(particles))
        if (r[1] == 1) flown[{int(r[0]), int(r[2])}] = {r[3], r[4], r[5]};
    // Item 1 is the parent null, particle i item 2 + i. The written scene plays frames 1 to 30
    // and its keys run to frame 20.
    for (int f = 1; f <= 20; ++f)
        for (int i = 0; i < 4; ++i) {
            const std::pair<int, int> item{f, 2 + i}, point{f, i};
            ASSERT_EQ(1u, placed.count(item)) << f << " " << i;
            ASSERT_EQ(1u, flown.count(point)) << f << " " << i;
            for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(flown[point][c], placed[item][c], 2e-6) << f << " " << i;
        }
}
