// Panels opened the way a user edits settings here: stage.exe panel SCENE --item N --server S
// --save OUT, driven by the robot from this process, then the saved scene read back.
#include "emitter/panels/panel_ids.h"
#include "tests/win32/emitter_panels/panel_fixture.h"
#include "tests/win32/emitter_panels/panel_robot.h"
#include "tools/samples/sample_io.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace robot;

namespace {

std::string folder() {
    const char *bin = std::getenv("ZELVAR_BIN");
    std::string dir = (bin ? std::string(bin) + "/.." : std::string(".")) + "/stage_panel_test";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string t = s.str();
    std::erase(t, '\r');
    return t;
}

class StagePanel : public PanelTest {};

}  // namespace

TEST_F(StagePanel, SettingsTypedInAStagePanelAreSavedInTheScene) {
    const std::string dir = folder();
    samples::writeFile(dir + "/dots.lwo",
                       samples::encodeLwob(samples::pointCloud({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "Dots")));
    inst->velocity = 3.25;
    samples::SceneText scene(1, 10);
    scene.loadObject("dots.lwo")
        .objectMotion({samples::Key{}})
        .plugin("DisplacementHandler", 1, "ZELVAR", savedLines(*inst));
    scene.loadObject("dots.lwo")
        .objectMotion({samples::Key{}})
        .plugin("DisplacementHandler", 1, "ZELVAR_Collide",
                {"Threshold 1.000000", "Elasticity 0.500000", "Roughness 0.000000"});
    const std::string scenePath = dir + "/edit.lws";
    samples::writeFile(scenePath, scene.text());

    struct Case {
        int item;
        const char *server;
        int edit;
        const char *shown, *typed, *savedLine;
    };
    const Case cases[] = {
        {1, "ZELVAR", IDC_VELOCITY, "3.25", "7.5", "Velocity 7.500000"},
        {2, "ZELVAR_Collide", IDC_ELASTICITY, "0.50", "0.75", "Elasticity 0.750000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        const std::string saved = dir + "/saved_" + c.server + ".lws";
        DeleteFileA(saved.c_str());
        PROCESS_INFORMATION pi = startStage("panel \"" + scenePath + "\" --item " + std::to_string(c.item) +
                                            " --server " + c.server + " --save \"" + saved + "\"");
        try {
            HWND dlg = waitForPanelOf(pi.dwProcessId, c.edit);
            EXPECT_TRUE(waitUntil([&] { return text(dlg, c.edit) == c.shown; })) << text(dlg, c.edit);
            type(dlg, c.edit, c.typed);
            pressContinue(dlg);
            if (!waitUntilClosed(dlg, 20000)) {
                ADD_FAILURE() << "the panel did not take its Continue";
                TerminateProcess(pi.hProcess, 1);
            }
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            TerminateProcess(pi.hProcess, 1);
        }
        EXPECT_EQ(0u, finishStage(pi, 60000));
        EXPECT_NE(std::string::npos, contents(saved).find(c.savedLine)) << saved;
    }
}

namespace {

int listCount(HWND dlg, int id) { return int(SendDlgItemMessageA(dlg, id, LB_GETCOUNT, 0, 0)); }

}  // namespace

// What a user does: opens the emitter's panel in stage.exe with its particles built, goes to the
// scene panel, picks an object in the object list, makes a scene; stage then plays that scene.
TEST_F(StagePanel, ASceneMadeFromTheEmitterPanelPlaysInStageRun) {
    constexpr SIZE mainLayout{422, 306}, layout{350, 202};
    const std::string dir = folder() + "/made_from_panel";
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::vector<samples::Point> points = {{0, 0, 0},    {0.5f, 0, 0},  {0, 0.5f, 0},
                                                {0, 0, 0.5f}, {-0.5f, 0, 0}, {0, 0, -0.5f}};
    samples::writeFile(dir + "/fountain.lwo", samples::encodeLwob(samples::pointCloud(points, "Fountain")));
    samples::writeFile(dir + "/particle.lwo", samples::encodeLwob(samples::pointCloud({{0, 0, 0}}, "Particle")));
    samples::SceneText scene(0, 30);
    scene.loadObject("fountain.lwo")
        .objectMotion({samples::Key{}})
        .plugin("DisplacementHandler", 1, "ZELVAR", savedLines(*inst));
    const std::string scenePath = dir + "/fountain.lws", made = dir + "/made.lws", items = dir + "/items.csv";
    samples::writeFile(scenePath, scene.text());
    DeleteFileA(made.c_str());
    DeleteFileA(items.c_str());

    PROCESS_INFORMATION pi =
        startStage("panel \"" + scenePath + "\" --item 1 --server ZELVAR --frames 0-1 --answer \"" + made + "\"");
    try {
        HWND main = waitForPanelOf(pi.dwProcessId, IDC_VELOCITY);
        clickLayout(main, mainLayout, 330, 233);  // scene
        HWND scenePanel = waitForPanelOf(pi.dwProcessId, IDC_SCENE_QUANTITY);
        EXPECT_TRUE(waitUntil([&] { return text(scenePanel, IDC_SCENE_QUANTITY) == "6"; }));
        clickLayout(scenePanel, layout, 290, 134);  // select obj
        HWND list = waitForPanelOf(pi.dwProcessId, IDC_FILES);
        ASSERT_TRUE(waitUntil([&] { return listCount(list, IDC_FILES) > 0; }));
        doubleClickEntry(list, IDC_FILES, "particle.lwo");  // the scene's folder is the plug-ins' own
        EXPECT_TRUE(waitUntil([&] { return listCount(list, IDC_OBJECTS) == 1; }));
        pressContinue(list);
        EXPECT_TRUE(waitUntilClosed(list));
        EXPECT_TRUE(waitUntil([&] { return noOtherPanelHasTheKeyboard(scenePanel); }))
            << "another panel has the keyboard";
        type(scenePanel, IDC_SCENE_END, "20");
        clickLayout(scenePanel, layout, 290, 159);  // make scene: the requester's answer is made.lws
        pressContinue(scenePanel);  // taken after the scene is written: the panel's input comes in order
        EXPECT_TRUE(waitUntilClosed(scenePanel, 30000));
        pressContinue(main);
        EXPECT_TRUE(waitUntilClosed(main));
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(0u, finishStage(pi, 60000)) << "stage panel";

    std::string madeText = contents(made);
    ASSERT_FALSE(madeText.empty()) << made;
    EXPECT_EQ(0u, madeText.find("LWSC"));
    EXPECT_NE(std::string::npos, madeText.find("LoadObject particle.lwo"));
    PROCESS_INFORMATION run = startStage("run \"" + made + "\" --frames 0-20 --items \"" + items + "\"");
    EXPECT_EQ(0u, finishStage(run, 120000)) << "stage run";
    const std::string rows = contents(items);
    EXPECT_GT(std::count(rows.begin(), rows.end(), '\n'), 6 * 20) << items;
}
