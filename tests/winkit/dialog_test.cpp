// Data exchange, validation and dispatch of winkit dialogs, driven by a robot thread.
#include "winkit/dialog.h"
#include "winkit/app.h"
#include "winkit/ddx.h"
#include "winkit/gdi.h"

#include "tests/winkit/robot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// This name is also the caption under which the robot looks for the validation message boxes.
static CWinApp testApp("winkit test");

namespace {

// The count goes up before the fill, so a robot that sees it change knows that drawing was asked
// for, not that it has finished.
class DrawnButton : public CButton {
public:
    std::atomic<int> draws{0};  // bumped on the dialog's thread, read by the robot
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        ++draws;
        CDC dc(item->hDC);
        dc.FillSolidRect(item->rcItem, RGB(0, 0, 255));
    }
};

// The exchange runs both ways over the same members: to the controls when the dialog is shown,
// back from them on OK. Apart from the atomic draw count, the tests read the members only after
// runWithRobot has returned and its thread is joined, so they need no lock.
class ExchangeDialog : public CDialog {
public:
    ExchangeDialog() : CDialog(101u) {}
    int32_t number = 7;
    uint32_t index = 3;
    double real = 1.5;
    uint16_t repeat = 0;
    int check = 1;
    // Index within the group that starts at control 1006: 0 is 1006, 1 is 1007.
    int radio = 1;
    std::string name = "hello";
    CEdit numberEdit;
    DrawnButton drawn;
    int oks = 0;

protected:
    BOOL OnInitDialog() override {
        // Needs the control's window, which exists by the time the dialog is being initialised.
        drawn.SubclassDlgItem(1008, this);
        return CDialog::OnInitDialog();
    }
    void OnOK() override {
        // Counted before the base class validates, so an OK that is turned down counts as well.
        ++oks;
        CDialog::OnOK();
    }
    // The order matters: the first field that fails ends the exchange, so the variables above it
    // are already stored and those below keep their old values.
    void DoDataExchange(CDataExchange *dx) override {
        DDX_Control(dx, 1001, numberEdit);
        DDX_Text(dx, 1001, number);
        DDX_Text(dx, 1002, index);
        // Checks the variable the line above has just filled, so it must follow directly. An index
        // of 40 is refused here but has already been stored.
        DDV_MinMaxUInt(dx, index, 0, 39);
        DDX_Text(dx, 1003, real);
        DDX_Text(dx, 1004, repeat);
        DDX_Check(dx, 1005, check);
        DDX_Radio(dx, 1006, radio);
        DDX_Text(dx, 1009, name);
    }
};

// Runs the dialog modally while `drive` works on it from a second thread; a guard cancels it
// if the robot gets lost.
INT_PTR runWithRobot(CDialog &dialog, const char *caption, const std::function<void(HWND)> &drive) {
    // DoModal holds the calling thread until the dialog closes, so the driving has to happen on
    // another one.
    std::thread robotThread([&] {
        HWND wnd = robot::waitForDialog(caption);
        if (!wnd) return;
        drive(wnd);
        // A drive function that leaves the dialog open ends up here, and DoModal then answers
        // IDCANCEL.
        if (::IsWindow(wnd)) ::PostMessageA(wnd, WM_COMMAND, IDCANCEL, 0);
    });
    INT_PTR result = dialog.DoModal();
    // The drive functions write to the test's locals by reference; after the join these can be
    // read without a race.
    robotThread.join();
    return result;
}

}  // namespace

class WinkitDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApp.attachModule(::GetModuleHandleA(nullptr)); }
};

TEST_F(WinkitDialog, ShowingWritesEveryVariable) {
    ExchangeDialog dialog;
    std::vector<std::string> texts;
    // -1 is no button state, so a robot that never got to ask shows up as a failure.
    int checked = -1, one = -1, two = -1;
    INT_PTR result = runWithRobot(dialog, "Exchange test", [&](HWND wnd) {
        for (int id : {1001, 1002, 1003, 1004, 1009}) texts.push_back(robot::text(wnd, id));
        checked = int(::SendDlgItemMessageA(wnd, 1005, BM_GETCHECK, 0, 0));
        one = int(::SendDlgItemMessageA(wnd, 1006, BM_GETCHECK, 0, 0));
        two = int(::SendDlgItemMessageA(wnd, 1007, BM_GETCHECK, 0, 0));
        // The owner-drawn button paints when the dialog's loop gets to it, not before it shows.
        robot::waitUntil([&] { return dialog.drawn.draws > 0; });
        robot::press(wnd, VK_ESCAPE);
        robot::waitUntil([&] { return !::IsWindow(wnd); });
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ((std::vector<std::string>{"7", "3", "1.5", "0", "hello"}), texts);
    EXPECT_EQ(BST_CHECKED, checked);
    EXPECT_EQ(BST_UNCHECKED, one);
    // radio is 1, which selects the second button of the group, 1007.
    EXPECT_EQ(BST_CHECKED, two);
    EXPECT_GT(dialog.drawn.draws, 0);
    EXPECT_EQ(nullptr, dialog.numberEdit.m_hWnd);  // let go when the window went
}

TEST_F(WinkitDialog, SavingReadsEveryControl) {
    ExchangeDialog dialog;
    INT_PTR result = runWithRobot(dialog, "Exchange test", [&](HWND wnd) {
        robot::setText(wnd, 1001, " -12 ");
        robot::setText(wnd, 1002, "39");
        robot::setText(wnd, 1003, "-2.5e2");
        // One more than 65536, so only the lowest bit is left once the value is cut to 16 bits.
        robot::setText(wnd, 1004, "65537");
        // Numbers are read from the first 31 characters only; a string field must come back whole.
        robot::setText(wnd, 1009, "a longer name than thirty-one characters");
        robot::click(wnd, 1005);
        robot::click(wnd, 1006);
        // Clicks are posted, unlike setText, which has taken effect when it returns. The poll
        // makes sure they have arrived before Return closes the dialog.
        robot::waitUntil([&] { return ::SendDlgItemMessageA(wnd, 1006, BM_GETCHECK, 0, 0) == BST_CHECKED; });
        robot::press(wnd, VK_RETURN);
        // Once the window is gone the guard in runWithRobot posts nothing, so the result comes
        // from Return.
        robot::waitUntil([&] { return !::IsWindow(wnd); });
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(-12, dialog.number);
    EXPECT_EQ(39u, dialog.index);
    EXPECT_EQ(-250.0, dialog.real);
    EXPECT_EQ(1, dialog.repeat);  // kept to 16 bits
    EXPECT_EQ(0, dialog.check);
    EXPECT_EQ(0, dialog.radio);
    EXPECT_EQ("a longer name than thirty-one characters", dialog.name);
}

// The stored values are what the variables hold once the exchange has stopped; 7, 3 and 1.5 are
// the dialog's initial ones.
struct FailureCase {
    const char *texts[4];  // 1001..1004
    const char *message;
    int focusId;
    int32_t storedNumber;  // the first field, stored before the failure (7: unchanged)
    uint32_t storedIndex;
    double storedReal;
};

// With "12" and "40", number becomes 12 and index 40 before the range check fails, and real stays
// 1.5. With "-1" the index reads as 4294967295 and fails the same check.
TEST_F(WinkitDialog, AFailedFieldStopsTheExchangeAndTakesTheFocus) {
    const FailureCase cases[] = {
        {{"abc", "5", "1", "0"}, "Please enter an integer.", 1001, 7, 3, 1.5},
        {{" 0", "5", "1", "0"}, "Please enter an integer.", 1001, 7, 3, 1.5},
        {{"12", "x", "1", "0"}, "Please enter an integer.", 1002, 12, 3, 1.5},
        {{"12", "40", "1", "0"}, "Please enter an integer between 0 and 39.", 1002, 12, 40, 1.5},
        {{"12", "-1", "1", "0"}, "Please enter an integer between 0 and 39.", 1002, 12, 4294967295u, 1.5},
        {{"13", "5", "1.2.3", "0"}, "Please enter a number.", 1003, 13, 5, 1.5},
        {{"13", "5", "2", "1e3"}, "Please enter an integer.", 1004, 13, 5, 2.0},
    };
    for (const auto &c : cases) {
        ExchangeDialog dialog;
        std::string message;
        bool focused = false, open = false;
        std::pair<int, int> selected{-1, -1};
        int textLength = 0;
        INT_PTR result = runWithRobot(dialog, "Exchange test", [&](HWND wnd) {
            for (int i = 0; i < 4; ++i) robot::setText(wnd, 1001 + i, c.texts[i]);
            // The click must not block: the message box runs inside its handling, and this thread
            // is the one that closes the box.
            robot::click(wnd, IDOK);
            message = robot::takeMessageBox("winkit test");
            HWND field = ::GetDlgItem(wnd, c.focusId);
            focused = robot::waitForFocus(wnd, field);
            selected = robot::selection(field);
            textLength = int(robot::text(wnd, c.focusId).size());
            open = ::IsWindowVisible(wnd) != 0;
        });
        // The refused OK leaves the dialog open, so the guard in runWithRobot is what cancels it.
        EXPECT_EQ(IDCANCEL, result) << c.message;
        EXPECT_EQ(c.message, message) << c.texts[0] << ' ' << c.texts[1];
        EXPECT_TRUE(focused) << c.focusId;
        // The whole text is selected, so typing replaces the bad entry.
        EXPECT_EQ(std::make_pair(0, textLength), selected) << c.focusId;
        EXPECT_TRUE(open);
        EXPECT_EQ(1, dialog.oks);
        EXPECT_EQ(c.storedNumber, dialog.number);
        EXPECT_EQ(c.storedIndex, dialog.index);
        EXPECT_EQ(c.storedReal, dialog.real);
    }
}

class CountingApp : public CWinApp {
public:
    CountingApp() : CWinApp("counting") {}
    std::vector<LONG> counts;
    // The count is recorded before the answer is given. Calls 0 and 1 ask for more and call 2
    // declines, so the list ends with 2.
    BOOL OnIdle(LONG count) override {
        counts.push_back(count);
        return count < 2;
    }
};

TEST(WinkitApp, IdleRunsUntilTheStepAnswersNo) {
    CountingApp app;
    winkit::processIdle(app);
    EXPECT_EQ((std::vector<LONG>{0, 1, 2}), app.counts);
}

// Without a name of its own the application gets one from the attached module: the program's file
// name without folder or extension.
TEST(WinkitApp, UnnamedApplicationTakesTheProgramName) {
    CWinApp unnamed;
    unnamed.attachModule(::GetModuleHandleA(nullptr));
    EXPECT_STREQ("winkit_dialog_test", unnamed.appName());
    testApp.attachModule(::GetModuleHandleA(nullptr));  // the test program's own again
}

// A modeless dialog has no DoModal loop to handle Tab, so each message has to pass through
// filterMessage. True means the message was used up, as with the Tab that moves the focus; the
// paint message comes back false and is left for normal dispatch.
TEST_F(WinkitDialog, ModelessDialogGetsKeyboardNavigationThroughTheFilter) {
    CDialog dialog(102u);
    ASSERT_TRUE(dialog.Create());
    HWND first = dialog.GetDlgItem(1001), second = dialog.GetDlgItem(1002);
    ::SetFocus(first);
    MSG tab{first, WM_KEYDOWN, VK_TAB, 1, 0, {}};
    EXPECT_TRUE(winkit::filterMessage(testApp, &tab));
    EXPECT_EQ(second, ::GetFocus());
    MSG paint{first, WM_PAINT, 0, 0, 0, {}};
    EXPECT_FALSE(winkit::filterMessage(testApp, &paint));
    // On a modeless dialog this only hides the window. DestroyWindow must follow, and it also
    // clears m_hWnd.
    dialog.EndDialog(IDCANCEL);
    EXPECT_FALSE(::IsWindowVisible(dialog.m_hWnd));
    EXPECT_TRUE(::IsWindow(dialog.m_hWnd));  // hidden, not destroyed
    dialog.DestroyWindow();
    EXPECT_EQ(nullptr, dialog.m_hWnd);
}
