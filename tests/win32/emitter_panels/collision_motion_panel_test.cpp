// CDLG and MOTIONDLG driven by the robot.
#include "emitter/collision/collision_handler.h"
#include "emitter/panels/panel_ids.h"
#include "emitter/seam.h"
#include "emitter/shading/follower.h"
#include "tests/win32/emitter_panels/panel_fixture.h"
#include "tests/win32/emitter_panels/panel_robot.h"

#include <cstring>

using namespace robot;
using robot::runDialog;

namespace {

// The grid in which this file gives its click and pixel positions, such as (26, 158) for the check
// image.
constexpr SIZE panelLayout{350, 202};

// An object service that knows no file: a reload attempt then fails with the host's error text.
const char *noFile(LWItemID) { return nullptr; }
int32_t noPoints(LWItemID) { return 0; }
const LWObjectInfo unknownObjects{noFile, noPoints, noPoints};

// Gives each test a new collision instance. The object service is replaced before collideCreate,
// so that the failing one is already in place whenever the instance looks for its object.
class CollisionPanel : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        state->objectInfo = &unknownObjects;
        collider = static_cast<zelvar::CollisionInstance *>(zelvar::collideCreate());
        ASSERT_NE(nullptr, collider);
        // runDialog gets only a template name, so this global tells the panel which instance to
        // edit. MotionPanel sets the same one.
        zelvar::editedInstance = collider;
    }
    void TearDown() override {
        if (collider) zelvar::collideDestroy(collider);
        PanelTest::TearDown();
    }
    zelvar::CollisionInstance *collider = nullptr;
};

class MotionPanel : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        zelvar::editedInstance = &follower;
    }
    zelvar::FollowerInstance follower;
};

}  // namespace

TEST_F(CollisionPanel, StoresTypedTextAsDecimalRealsAndEscapeStoresNothing) {
    struct Case {
        const char *elasticity, *threshold, *roughness;
        bool escape;
        double want[3];
    };
    // The rows share one collider and run in order, so the escape row expects the values of the
    // row before it. Text without a leading number gives 0, and " 3.5x" gives 3.5: leading blanks
    // are skipped and reading stops at the x.
    const Case cases[] = {
        {"abc", "2", "0.1", false, {0.0, 2.0, 0.1}},
        {"1.75", " 3.5x", "-1", false, {1.75, 3.5, -1.0}},
        {"9", "9", "9", true, {1.75, 3.5, -1.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elasticity);
        Robot r([&] {
            HWND dlg = waitForPanel(IDC_ELASTICITY);
            type(dlg, IDC_ELASTICITY, c.elasticity);
            type(dlg, IDC_THRESHOLD, c.threshold);
            type(dlg, IDC_ROUGHNESS, c.roughness);
            c.escape ? pressEscape(dlg) : pressContinue(dlg);
        });
        EXPECT_TRUE(runDialog("CDLG", nullptr));
        // The robot's checks and input must be finished before the results are compared and the
        // next row starts.
        r.join();
        // Compared as doubles to within a few units in the last place, so 0.1 would fail had it
        // passed through a float.
        EXPECT_DOUBLE_EQ(c.want[0], collider->elasticity);
        EXPECT_DOUBLE_EQ(c.want[1], collider->threshold);
        EXPECT_DOUBLE_EQ(c.want[2], collider->roughness);
    }
}

// Uses the host error as a probe: noFile makes each reload attempt fail, so an error string means
// a reload was tried and nullptr means none was pending.
TEST_F(CollisionPanel, ClosingMakesTheNextNewTimeReloadTheObject) {
    int object = 0;
    // A first new time consumes the reload request of create.
    EXPECT_STREQ("Byte my ass!", zelvar::collideNewTime(collider, &object, 0, 0.0));
    // The failed attempt has used up the request, so the next time step reports nothing.
    EXPECT_EQ(nullptr, zelvar::collideNewTime(collider, &object, 1, 0.1));
    zelvar::forceRecompute = 0;
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_ELASTICITY);
        settle(dlg);
        EXPECT_EQ("0.50", text(dlg, IDC_ELASTICITY));
        EXPECT_EQ("1.00", text(dlg, IDC_THRESHOLD));
        EXPECT_EQ("0.00", text(dlg, IDC_ROUGHNESS));
        saveScreenshot(dlg, "cdlg");
        pressEscape(dlg);  // even a visit without changes reloads
    });
    EXPECT_TRUE(runDialog("CDLG", nullptr));
    r.join();
    EXPECT_EQ(1, zelvar::forceRecompute);
    EXPECT_EQ(1, collider->reload);
    EXPECT_STREQ("Byte my ass!", zelvar::collideNewTime(collider, &object, 2, 0.2));
    EXPECT_EQ(nullptr, zelvar::collideNewTime(collider, &object, 3, 0.3));
    // A global that outlives the fixture's instance, so it is cleared for the tests that follow.
    zelvar::forceRecompute = 0;
}

TEST_F(MotionPanel, StoresTheSixIntegersAndEscapeKeepsThem) {
    struct Case {
        const char *typed[6];
        bool escape;
        int wantStart[3], wantRate[3];
    };
    // Reading stops at the first character that cannot belong to an integer: "3.9" gives 3, "1e3"
    // gives 1, and "x" or an empty field gives 0. Negative values are kept and 360 is not wrapped
    // to 0. The last row leaves by escape, so it expects the second row's values.
    const Case cases[] = {
        {{"45", "10", "0", "7", "-90", "3.9"}, false, {45, 10, 0}, {7, -90, 3}},
        {{"x", " 12", "-5", "", "360", "1e3"}, false, {0, 12, -5}, {0, 360, 1}},
        {{"1", "1", "1", "1", "1", "1"}, true, {0, 12, -5}, {0, 360, 1}},
    };
    // Same order as typed: entries 0 to 2 go to rotationStart and 3 to 5 to rotationRate, each as
    // heading, pitch, bank.
    const int ids[6] = {IDC_START_HEADING, IDC_START_PITCH, IDC_START_BANK,
                        IDC_RATE_HEADING,  IDC_RATE_PITCH,  IDC_RATE_BANK};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed[0]);
        Robot r([&] {
            HWND dlg = waitForPanel(IDC_START_HEADING);
            for (int i = 0; i < 6; ++i) type(dlg, ids[i], c.typed[i]);
            c.escape ? pressEscape(dlg) : pressContinue(dlg);
        });
        EXPECT_TRUE(runDialog("MOTIONDLG", nullptr));
        r.join();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.wantStart[i], follower.rotationStart[i]) << i;
            EXPECT_EQ(c.wantRate[i], follower.rotationRate[i]) << i;
        }
    }
}

TEST_F(MotionPanel, AlignTogglesByTheImageAndTheLabelArea) {
    // The expected colours come from the bitmaps themselves, so the lamp's state can be told from
    // one screen pixel.
    const uint32_t on = resourcePixel("IDB_CHECKBUTTONDN", 10, 8);
    const uint32_t off = resourcePixel("IDB_CHECKBUTTONUP", 10, 8);
    // A nonzero rate set before opening shows that the panel loads its fields from the instance,
    // and that index 1 is pitch.
    follower.rotationRate[1] = 90;
    Robot r([&] {
        HWND dlg = waitForPanel(IDC_START_HEADING);
        settle(dlg);
        EXPECT_EQ("90", text(dlg, IDC_RATE_PITCH));
        const POINT lamp = layoutPoint(dlg, panelLayout, 26, 158);
        EXPECT_EQ(off, pixel(dlg, lamp));
        clickLayout(dlg, panelLayout, 26, 158);  // the image
        EXPECT_TRUE(waitForPixel(dlg, lamp, on));
        saveScreenshot(dlg, "motiondlg");
        clickLayout(dlg, panelLayout, 150, 166);  // the label area
        EXPECT_TRUE(waitForPixel(dlg, lamp, off));
        // Close to the area's top right corner. With the misses below, this places the right edge
        // between 182 and 195 and the bottom between 166 and 172.
        clickLayout(dlg, panelLayout, 182, 151);
        EXPECT_TRUE(waitForPixel(dlg, lamp, on));
        clickLayout(dlg, panelLayout, 195, 158);  // right of the area: nothing
        clickLayout(dlg, panelLayout, 100, 172);  // below it: nothing
        settle(dlg);
        EXPECT_EQ(on, pixel(dlg, lamp));
        pressContinue(dlg);
    });
    EXPECT_TRUE(runDialog("MOTIONDLG", nullptr));
    r.join();
    // Three clicks hit, taking the switch on, off and on again, so the stored value is 1.
    EXPECT_EQ(1, follower.alignToPath);
}
