// The reading-progress dialog on its own: label, bar and Abort, stepped as the reader steps it.
#include "playback/panels/reading_progress.h"
#include "tests/winkit/robot.h"
#include "winkit/app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using quandra::ReadingProgressDialog;

// Attached to the test's own module in SetUpTestSuite, before the first dialog is opened.
static CWinApp testApp("progress test");

namespace {

const COLORREF BAR = RGB(0, 128, 128);

class ReadingProgress : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApp.attachModule(::GetModuleHandleA(nullptr)); }
};

// The bar's inner rectangle, in the bar control's client coordinates.
RECT innerBar(const ReadingProgressDialog &dialog) {
    // One pixel is taken off each side for the frame. The right side is exclusive, so r.right - 1
    // is the last inner column and r.right is already the frame.
    RECT r;
    ::GetClientRect(dialog.bar.m_hWnd, &r);
    ::InflateRect(&r, -1, -1);
    return r;
}

// GetPixel gives back the colour the device really shows. The expected colour therefore goes
// through the same window's DC first, or a display with fewer colours would never match it.
COLORREF nearest(HWND wnd, COLORREF c) {
    HDC dc = ::GetDC(wnd);
    COLORREF n = ::GetNearestColor(dc, c);
    ::ReleaseDC(wnd, dc);
    return n;
}

}  // namespace

// Ten steps of 100 make up the 1000. The first inner column must be painted from the first step
// on, the last one only by the tenth: at 900 of 1000 it is still free.
TEST_F(ReadingProgress, BarReachesTheTroughsRightEdgeAfterTheLastStep) {
    ReadingProgressDialog dialog(1000, nullptr);
    ASSERT_TRUE(dialog.open());
    dialog.setPath("short.qmf");
    EXPECT_EQ("Reading 'short.qmf'...", robot::text(dialog.m_hWnd, 1144));
    RECT r = innerBar(dialog);
    const int mid = (r.top + r.bottom) / 2;
    const COLORREF bar = nearest(dialog.bar.m_hWnd, BAR);
    std::vector<COLORREF> rightEdge, leftEdge;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(0, dialog.step(100));
        leftEdge.push_back(robot::pixel(dialog.bar.m_hWnd, r.left, mid));
        rightEdge.push_back(robot::pixel(dialog.bar.m_hWnd, r.right - 1, mid));
    }
    EXPECT_EQ(1000u, dialog.done);
    for (COLORREF c : leftEdge) EXPECT_EQ(bar, c);
    for (int i = 0; i < 9; ++i) EXPECT_NE(bar, rightEdge[std::size_t(i)]) << "step " << i;
    EXPECT_EQ(bar, rightEdge[9]);
    EXPECT_NE(bar, robot::pixel(dialog.bar.m_hWnd, r.right, mid));  // the frame stays
    robot::screenshot(dialog.m_hWnd, "reading_progress_done");
    dialog.DestroyWindow();
}

// A total of 0 gives no fraction to draw. The steps still answer 0, and neither the left end nor
// the middle may take the bar's colour.
TEST_F(ReadingProgress, UnknownSizeDrawsNoBar) {
    ReadingProgressDialog dialog(0, nullptr);
    ASSERT_TRUE(dialog.open());
    RECT r = innerBar(dialog);
    const COLORREF bar = nearest(dialog.bar.m_hWnd, BAR);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0, dialog.step(4096));
    EXPECT_NE(bar, robot::pixel(dialog.bar.m_hWnd, r.left, (r.top + r.bottom) / 2));
    EXPECT_NE(bar, robot::pixel(dialog.bar.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    dialog.DestroyWindow();
}

TEST_F(ReadingProgress, AbortHidesTheDialogAndTheNextStepSaysSo) {
    // Steps of 1 cannot get through a total this large while the test waits, so only Abort ends
    // the loop.
    ReadingProgressDialog dialog(1u << 30, nullptr);
    ASSERT_TRUE(dialog.open());
    // Kept apart from the dialog object so that IsWindow can still be asked after DestroyWindow.
    HWND wnd = dialog.m_hWnd;
    // The click is only posted, and the dialog belongs to the main thread. The loop below keeps
    // stepping until the click has been handled and step answers nonzero.
    std::thread robotThread([&] { robot::click(::GetDlgItem(wnd, IDCANCEL)); });
    int answer = 0;
    robot::waitUntil([&] { return (answer = dialog.step(1)) != 0; });
    robotThread.join();
    EXPECT_EQ(1, answer);
    EXPECT_EQ(1, dialog.aborted);
    EXPECT_FALSE(::IsWindowVisible(wnd));
    EXPECT_TRUE(::IsWindow(wnd));  // hidden; the reader destroys it
    dialog.DestroyWindow();
    EXPECT_FALSE(::IsWindow(wnd));
}

TEST_F(ReadingProgress, LongPathsKeepTheirHeadAndTail) {
    ReadingProgressDialog dialog(100, nullptr);
    ASSERT_TRUE(dialog.open());
    const int c = dialog.labelCharacters();
    // c - 13 becomes an unsigned length below, so c has to be clearly larger than 13.
    ASSERT_GT(c, 20);
    std::string base = "C:\\particles\\";
    // The base has 13 characters and the extension 4, so the result has exactly the asked length
    // from 17 upwards.
    auto pathOf = [&](int length) {
        std::string p = base;
        for (int i = 0; int(p.size()) < length - 4; ++i) p += char('a' + i % 26);
        return p + ".qmf";
    };
    // Paths of up to c - 7 characters stay whole. With c = 40, 33 characters fit; a path of 34
    // becomes 3 + "..." + its last 27, which is 33 again.
    const struct {
        int length;
        bool shortened;
    } cases[] = {{c - 8, false}, {c - 7, false}, {c - 6, true}, {120, true}};
    for (const auto &k : cases) {
        std::string path = pathOf(k.length);
        dialog.setPath(path.c_str());
        std::string expected =
            k.shortened ? path.substr(0, 3) + "..." + path.substr(path.size() - std::size_t(c - 13)) : path;
        EXPECT_EQ("Reading '" + expected + "'...", robot::text(dialog.m_hWnd, 1144)) << k.length;
        if (k.shortened) EXPECT_EQ(std::size_t(c - 7), expected.size());
    }
    dialog.DestroyWindow();
}
