// Panels opened the way a user edits settings here: stage.exe panel SCENE --item N --server S
// --save OUT, driven by the robot from this process, then the saved scene read back.
#include "emitter/panels/panel_ids.h"
#include "tests/win32/emitter_panels/panel_fixture.h"
#include "tests/win32/emitter_panels/panel_robot.h"
#include "tools/samples/sample_io.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace robot;

namespace {

// The working folder sits next to the ZELVAR_BIN folder, or under the current directory when that
// variable is unset. CreateDirectoryA fails when the folder is already there; the result is
// ignored, so a second run uses the same folder again.
std::string folder() {
    const char *bin = std::getenv("ZELVAR_BIN");
    std::string dir = (bin ? std::string(bin) + "/.." : std::string(".")) + "/stage_panel_test";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Drops carriage returns, so the text compares the same whether lines end in CRLF or LF. A file
// that cannot be opened gives an empty string, which makes the search for a saved line fail as a
// test failure.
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
    // This value goes into the first object's plug-in lines and comes back as the "3.25" which the
    // first case expects to see in its field.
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

    // One panel to open and one edit to make in it. Items count from 1 in the order the objects
    // were loaded above, so item 2 is the object with ZELVAR_Collide.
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
        // A file left by an earlier run could already hold the expected line, so it has to go
        // before the panel starts.
        DeleteFileA(saved.c_str());
        StageProcess stage("panel \"" + scenePath + "\" --item " + std::to_string(c.item) + " --server " + c.server +
                           " --save \"" + saved + "\"");
        try {
            HWND dlg = waitForPanelOf(stage.id(), c.edit);
            // The field may be filled only after the window exists, so its text is polled before
            // anything is typed over it.
            EXPECT_TRUE(waitUntil([&] { return text(dlg, c.edit) == c.shown; })) << text(dlg, c.edit);
            type(dlg, c.edit, c.typed);
            pressContinue(dlg);
            if (!waitUntilClosed(dlg, 20000)) {
                ADD_FAILURE() << "the panel did not take its Continue";
                stage.kill();
            }
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            stage.kill();
        }
        EXPECT_EQ(0u, stage.wait());
        EXPECT_NE(std::string::npos, contents(saved).find(c.savedLine)) << saved;
    }
}
