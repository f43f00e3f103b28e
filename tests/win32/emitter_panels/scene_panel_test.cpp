// SCENE and OBJECTLIST driven by the robot from the emitter panel, down to a scene file that
// stage loads and plays.
#include "emitter/panels/scene_panel.h"
#include "emitter/module.h"
#include "emitter/panels/panel_ids.h"
#include "emitter/scene/scene_settings.h"
#include "emitter/seam.h"
#include "tests/win32/emitter_panels/panel_fixture.h"
#include "tests/win32/emitter_panels/panel_robot.h"
#include "tools/samples/sample_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>

using namespace robot;
using robot::runDialog;

namespace {

// Click and pixel positions in this file are given in background-picture pixels. These sizes go
// with them so that clickLayout and layoutPoint can scale them to the window, whatever size the
// panel has on this display.
constexpr SIZE mainLayout{422, 306};
constexpr SIZE layout{350, 202};

// Filled by recordError while a panel runs. The tests read it after the modal call has returned,
// so the script thread does not touch it.
std::vector<std::pair<std::string, std::string>> errors;
void recordInfo(const char *, const char *) {}
// A null line is stored as an empty string, so a test can compare both halves without asking
// whether the second one was given.
void recordError(const char *a, const char *b) { errors.emplace_back(a ? a : "", b ? b : ""); }
// The state keeps a pointer to this table, so it has static lifetime rather than living in a test
// body.
const LWMessageFuncs recorder{recordInfo, recordError};

// The path answerFile hands back. A test that expects a file to be written sets it before it opens
// the panel.
std::string fileAnswer;
int fileRequests = 0;
struct FileRequestSeen {
    std::string name;
    int32_t length;
    // True when the latest cursor confinement had already been released as the request came in. It
    // is false as well when no confinement was recorded at all.
    bool cursorFree;
};
std::vector<FileRequestSeen> fileRequestsSeen;
// Stands in for the host's file dialog. It counts and records the request before judging it, so a
// refused request shows up in the checks too.
int32_t answerFile(const char *title, char *name, char *, char *fullName, int32_t length) {
    ++fileRequests;
    const auto clip = ClipWatch::last();
    fileRequestsSeen.push_back({name ? name : "", length, clip && clip->freed});
    // The extra 1 is for the terminating zero: with a buffer of 128, a path of 127 characters is
    // accepted and one of 128 is refused. A refusal returns 0 and leaves fullName untouched.
    if (std::string(title) != "Save scene filename" || length < int32_t(fileAnswer.size()) + 1) return 0;
    std::snprintf(fullName, size_t(length), "%s", fileAnswer.c_str());
    return 1;
}

// Returns <bin>/../scene_panel_test/<name>, or the same below the current folder when ZELVAR_BIN
// is unset. CreateDirectoryA makes one level at a time, hence the two calls. It fails harmlessly
// on a folder that exists, so files of earlier runs stay there.
std::string workFolder(const std::string &name) {
    const char *bin = std::getenv("ZELVAR_BIN");
    std::string dir = (bin ? std::string(bin) + "/.." : std::string(".")) + "/scene_panel_test";
    CreateDirectoryA(dir.c_str(), nullptr);
    dir += "/" + name;
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Entries come back in the order the list box holds them, which the tests compare as a whole. If
// the count cannot be read it is LB_ERR (-1), the loop does not run and the result is empty.
std::vector<std::string> listBoxItems(HWND dlg, int id) {
    std::vector<std::string> items;
    const int n = int(SendDlgItemMessageA(dlg, id, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char t[MAX_PATH] = {};
        SendDlgItemMessageA(dlg, id, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t));
        items.emplace_back(t);
    }
    return items;
}

// A double click on a list box entry, handled before the robot goes on.
void doubleClickItem(HWND dlg, int id, const std::string &entry) {
    doubleClickListItem(dlg, id, entry);
    // Without this wait the next step could read the list before the click had changed it. The
    // throw ends the script, and the robot then closes the open panels so that the test's modal
    // call returns.
    if (!drain(GetDlgItem(dlg, id))) throw std::runtime_error("the list did not take the double click on " + entry);
}

// The colours a control shows inside `area` (its client rectangle when none), read back from
// the screen as the user sees them.
struct Colours {
    // Pixel counts: total is the whole area, and text counts the pixels in the panels' edit text
    // colour.
    int total = 0, black = 0, white = 0, text = 0;
};
// Copies the area, given in the control's client coordinates, into a bitmap whose memory can be
// read directly, then counts its pixels by exact colour. An empty area throws, because a share of
// zero pixels would say nothing.
Colours coloursIn(HWND control, std::optional<RECT> area = std::nullopt) {
    RECT r{};
    if (area)
        r = *area;
    else
        GetClientRect(control, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) throw std::runtime_error("empty control area");
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down. At 32 bits a pixel the rows have
    // no padding, so a single loop over w * h reaches them all.
    info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HDC source = GetDC(control);
    // A display with fewer colours draws the nearest one it has, so the comparison uses that
    // colour and not the one asked for.
    const COLORREF textColour = GetNearestColor(source, zelvar::panels::editTextColour);
    // A COLORREF keeps red in its lowest byte, while the bitmap keeps blue there. RGB(1, 2, 3) is
    // 0x030201 as a COLORREF and has to become 0x010203 to match a pixel.
    const uint32_t text = (GetRValue(textColour) << 16) | (GetGValue(textColour) << 8) | GetBValue(textColour);
    HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, source, r.left, r.top, SRCCOPY);
    // GDI may batch its drawing calls. The flush makes sure that the copy is in memory before the
    // bits are read without GDI.
    GdiFlush();
    Colours c;
    const auto *px = static_cast<const uint32_t *>(bits);
    for (int i = 0; i < w * h; ++i) {
        // The top byte of a 32-bit BI_RGB pixel carries no colour and may hold anything, so it is
        // masked off before comparing.
        const uint32_t v = px[i] & 0xFFFFFF;
        ++c.total;
        c.black += v == 0;
        c.white += v == 0xFFFFFF;
        c.text += v == text;
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    ReleaseDC(control, source);
    return c;
}

// Grey text on black, as the panels' colour answers ask: mostly black, some text, next to no
// white (a focus rectangle's dots or a highlighted entry's text).
void expectEditColours(HWND control, const char *what, std::optional<RECT> area = std::nullopt) {
    const Colours c = coloursIn(control, area);
    // The limits are shares written without division: of 1000 pixels at least 500 must be black,
    // at most 50 white, and at least one in the text colour.
    EXPECT_GE(c.black * 2, c.total) << what << ": " << c.black << " of " << c.total << " pixels black";
    EXPECT_LE(c.white * 20, c.total) << what << ": " << c.white << " of " << c.total << " pixels white";
    EXPECT_GT(c.text, 0) << what << ": no text in the edit text colour";
}

// Fixture for tests that reach SCENE the way a user does. The test's thread sits in the modal call
// while the robot's thread runs the script, and what the panel stored is checked after both panels
// are closed.
class ScenePanel : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // The recorders are globals and outlive a test, so what an earlier test left in them is
        // dropped here.
        errors.clear();
        fileRequests = 0;
        fileRequestsSeen.clear();
        state->messages = &recorder;
        state->fileRequest = answerFile;
        // 2500 points lie above the panel's bound of 999, so the default set-up shows the capped
        // quantity. With recompute at 0 the particles count as built.
        inst->pointCount = 2500;
        inst->recompute = 0;
    }
    // Opens SCENE from the emitter panel's "scene" button and runs `script` on it; the script
    // closes the scene panel, the robot then closes the emitter panel.
    void withScenePanel(const std::function<void(HWND)> &script) {
        // The robot has to be started before runDialog, which blocks this thread until the emitter
        // panel closes. Its script begins by waiting for that panel to appear.
        Robot r([&] {
            HWND main = waitForPanel(IDC_VELOCITY);
            clickLayout(main, mainLayout, 330, 233);
            // Panels are found by a control they contain. Excluding the emitter panel keeps the
            // search to the newly opened one.
            HWND scene = waitForPanel(IDC_SCENE_QUANTITY, {main});
            settle(scene);
            script(scene);
            // A script that leaves its panel open fails here once the wait runs out, and the
            // emitter panel is still told to close.
            EXPECT_TRUE(waitUntilClosed(scene));
            pressContinue(main);
        });
        EXPECT_TRUE(runDialog("XDLG", nullptr));
    }
    // Returns the object list once it has painted. The caller has to close it and wait until it is
    // gone before it goes on with the scene panel.
    HWND openObjectList(HWND scene) {
        clickLayout(scene, layout, 290, 134);  // select obj
        HWND list = waitForPanel(IDC_FILES, {scene});
        settle(list);
        return list;
    }
};

}  // namespace

TEST(ObjectNames, AcceptNoExtensionLwAndLwoInAnyCase) {
    struct Case {
        const char *name;
        bool accepted;
    };
    // The whole last extension decides, in any case: "x.lw.txt" is refused for its .txt, and
    // "a.lwob" although it starts like .lwo. A trailing dot with nothing after it counts as no
    // extension.
    const Case cases[] = {{"ball.lwo", true},   {"BALL.LWO", true}, {"b.Lw", true},      {"plain", true},
                          {"notes.txt", false}, {"a.lwob", false},  {"x.lw.txt", false}, {"dot.", true}};
    for (const Case &c : cases) EXPECT_EQ(c.accepted, zelvar::panels::acceptedObjectName(c.name)) << c.name;
}

TEST_F(ScenePanel, OffersAtMost999AndStoresThatBoundFor50000) {
    withScenePanel([&](HWND scene) {
        // The emitter has 2500 points, so the field opens with the bound, and the 50000 typed
        // below must come back as 999 as well.
        EXPECT_EQ("999", text(scene, IDC_SCENE_QUANTITY));
        EXPECT_EQ("0", text(scene, IDC_SCENE_START));
        EXPECT_EQ("120", text(scene, IDC_SCENE_END));
        EXPECT_EQ("0", text(scene, IDC_SCENE_HEADING));
        saveScreenshot(scene, "scene");
        type(scene, IDC_SCENE_QUANTITY, "50000");
        type(scene, IDC_SCENE_START, "3");
        type(scene, IDC_SCENE_END, "77");
        type(scene, IDC_SCENE_HEADING, "0 360");
        type(scene, IDC_SCENE_BANK, "123456789012345");
        HWND size = GetDlgItem(scene, IDC_SCENE_SIZE);
        // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a
        // user's choice would cause is posted by hand. The same goes for the end behaviour below.
        SendMessageA(size, CB_SETCURSEL, 4, 0);
        PostMessageA(scene, WM_COMMAND, MAKEWPARAM(IDC_SCENE_SIZE, CBN_SELCHANGE), LPARAM(size));
        HWND end = GetDlgItem(scene, IDC_SCENE_END_BEHAVIOUR);
        SendMessageA(end, CB_SETCURSEL, 2, 0);
        PostMessageA(scene, WM_COMMAND, MAKEWPARAM(IDC_SCENE_END_BEHAVIOUR, CBN_SELCHANGE), LPARAM(end));
        pressEscape(scene);  // no cancel
        // The Escape has to be handled before visibility is checked, or the panel would still be
        // visible simply because it had not seen the key yet.
        EXPECT_TRUE(drain(scene));
        EXPECT_TRUE(IsWindowVisible(scene));
        pressContinue(scene);
    });
    ASSERT_NE(nullptr, state->sceneSettings);
    const zelvar::SceneSettings &s = *state->sceneSettings;
    EXPECT_EQ(999, s.particleQuantity);
    EXPECT_EQ(3, s.startFrame);
    EXPECT_EQ(77, s.endFrame);
    EXPECT_STREQ("0 360", s.headingRotation);
    EXPECT_STREQ("12345678901", s.bankRotation);  // 11 characters at most
    EXPECT_EQ(4, s.size);
    EXPECT_EQ(2, s.endBehaviour);
}

TEST_F(ScenePanel, QuantityBelowTheEmittersPointsIsKept) {
    // 40 is below 999, so the emitter's own point count is offered. The 12 typed below it must be
    // stored unchanged.
    inst->pointCount = 40;
    withScenePanel([&](HWND scene) {
        EXPECT_EQ("40", text(scene, IDC_SCENE_QUANTITY));
        type(scene, IDC_SCENE_QUANTITY, "12");
        pressContinue(scene);
    });
    EXPECT_EQ(12, state->sceneSettings->particleQuantity);
}

TEST_F(ScenePanel, ObjectListTakesObjectFilesBrowsesFoldersAndRestoresTheFolder) {
    // The folder is made before the current folder changes, since without ZELVAR_BIN its path is
    // relative to that folder.
    const std::string dir = workFolder("browse");
    // The names mix upper and lower case and include one without an extension. "notes.txt" is the
    // one the list must refuse.
    for (const char *f : {"a.lwo", "B.LW", "plain", "notes.txt", "e.LwO"})
        samples::writeFile(dir + "/" + f, std::string("x"));
    CreateDirectoryA((dir + "/sub").c_str(), nullptr);
    samples::writeFile(dir + "/sub/f.lwo", std::string("x"));
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof before, before);
    // The object list opens on the process's current folder, so the test moves there first.
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    char start[MAX_PATH] = {};
    // The folder is read back instead of comparing with dir, because Windows returns it in full
    // form, without the "/.." dir may contain. Start and end are then spelled alike.
    GetCurrentDirectoryA(sizeof start, start);
    withScenePanel([&](HWND scene) {
        HWND list = openObjectList(scene);
        const auto files = listBoxItems(list, IDC_FILES);
        EXPECT_NE(files.end(), std::find(files.begin(), files.end(), "[sub]"));
        // "notes.txt" is double-clicked like the others, so its absence from the picked names
        // below shows that it was refused.
        for (const char *f : {"a.lwo", "B.LW", "plain", "notes.txt", "e.LwO"}) doubleClickItem(list, IDC_FILES, f);
        saveScreenshot(list, "objectlist");
        // Opening the folder refills the file list, and f.lwo can be found only after that.
        // doubleClickItem waits for the refill before the next click.
        doubleClickItem(list, IDC_FILES, "[sub]");
        doubleClickItem(list, IDC_FILES, "f.lwo");
        settle(list);
        saveScreenshot(list, "objectlist_sub");
        const auto picked = listBoxItems(list, IDC_OBJECTS);
        // Names are listed in the order they were picked and without their folder: the file from
        // sub appears as plain "f.lwo".
        EXPECT_EQ((std::vector<std::string>{"a.lwo", "B.LW", "plain", "e.LwO", "f.lwo"}), picked);
        pressContinue(list);
        EXPECT_TRUE(waitUntilClosed(list));
        pressContinue(scene);
    });
    char after[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof after, after);
    EXPECT_STREQ(start, after);
    // The old folder is set again before the assertion below, which may leave the test early, so
    // later tests start where this one did.
    SetCurrentDirectoryA(before);
    ASSERT_NE(nullptr, state->sceneSettings);
    EXPECT_EQ((std::vector<std::string>{"a.lwo", "B.LW", "plain", "e.LwO", "f.lwo"}), state->sceneSettings->objects);
    EXPECT_EQ(5, state->sceneObjectCount);
}

namespace {

// Whether `upper` stands above `lower` among the top-level windows.
bool above(HWND upper, HWND lower) {
    // GetTopWindow and GW_HWNDNEXT walk from the front to the back, so whichever window is met
    // first is the higher one. If neither is met the answer is false.
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == upper) return true;
        if (w == lower) return false;
    }
    return false;
}

}  // namespace

// After the object list the emitter panel came back over the whole scene panel, which kept the
// keyboard unseen, and the visible "Continue" was the emitter panel's.
TEST_F(ScenePanel, StaysInFrontOfTheEmitterPanelAfterSelectObj) {
    // The script needs the emitter panel's handle to compare the two windows, so this test opens
    // the panels itself instead of using withScenePanel.
    Robot r([&] {
        HWND main = waitForPanel(IDC_VELOCITY);
        clickLayout(main, mainLayout, 330, 233);
        HWND scene = waitForPanel(IDC_SCENE_QUANTITY, {main});
        settle(scene);
        // A second visit checks that the order also holds once the list has already been opened
        // and closed before.
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(visit);
            HWND list = openObjectList(scene);
            pressContinue(list);
            EXPECT_TRUE(waitUntilClosed(list));
            settle(scene);
            // Window order and keyboard focus may settle a moment after the list has closed, so
            // each condition is waited for rather than read once.
            EXPECT_TRUE(waitUntil([&] { return above(scene, main); })) << "the emitter panel covers the scene panel";
            EXPECT_TRUE(waitUntil([&] { return noOtherPanelHasTheKeyboard(scene); }))
                << "the emitter panel has the keyboard";
            EXPECT_TRUE(waitUntil([&] { return screenShows(scene); })) << "something covers the scene panel";
        }
        // Taken while both panels are still open, so that the picture shows which one lies in
        // front.
        saveScreenArea({main, scene}, "scene_after_select_obj");
        pressContinue(scene);  // the scene panel's own Continue closes it, not the emitter panel
        EXPECT_TRUE(waitUntilClosed(scene));
        EXPECT_TRUE(IsWindowVisible(main));
        pressContinue(main);
    });
    EXPECT_TRUE(runDialog("XDLG", nullptr));
}

namespace {

// Which pixels of a client rectangle of the window are black (the labels' ink), row by row.
std::vector<std::vector<bool>> inkIn(HWND window, const RECT &r) {
    // The result is indexed [row][column] from the rectangle's own corner, so a client pixel (x,
    // y) is found at [y - top][x - left]. Only pure black counts as ink.
    std::vector<std::vector<bool>> ink(size_t(r.bottom - r.top), std::vector<bool>(size_t(r.right - r.left)));
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ink[size_t(y - r.top)][size_t(x - r.left)] = pixel(window, {x, y}) == 0;
    return ink;
}

// The ink of `text` in the window's font, as a label draws it: black on nothing.
std::vector<std::vector<bool>> inkOf(HWND window, const std::string &text) {
    // Draws the text into an off-screen bitmap exactly as large as the text, and reads its black
    // pixels back in the same [row][column] form as inkIn, so that shows can compare the two.
    HDC dc = GetDC(window);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ oldFont = SelectObject(mem, reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(mem, text.c_str(), int(text.size()), &size);
    // The bitmap is made to match the window's context, not mem: a new memory context holds a
    // monochrome bitmap, and one made to match it would be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, size.cx, size.cy);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    const RECT all{0, 0, size.cx, size.cy};
    // A new bitmap's contents are undefined, and the text is drawn with a transparent background,
    // so stray black pixels would otherwise count as ink.
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(mem, RGB(0, 0, 0));
    SetBkMode(mem, TRANSPARENT);
    TextOutA(mem, 0, 0, text.c_str(), int(text.size()));
    std::vector<std::vector<bool>> ink(size_t(size.cy), std::vector<bool>(size_t(size.cx)));
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) ink[size_t(y)][size_t(x)] = (GetPixel(mem, x, y) & 0xFFFFFF) == 0;
    SelectObject(mem, oldBitmap);
    SelectObject(mem, oldFont);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(window, dc);
    return ink;
}

// Whether every inked pixel of `word` is inked somewhere in `area`: the word can be read there.
bool shows(const std::vector<std::vector<bool>> &area, const std::vector<std::vector<bool>> &word) {
    // An empty word is refused instead of being found everywhere, and a word larger than the area
    // cannot fit. The checks for empty come first because word[0] and area[0] are read after them.
    if (word.empty() || area.empty() || word.size() > area.size() || word[0].size() > area[0].size()) return false;
    // Tries each position where the word fits whole: a word 8 wide in an area 20 wide is tried at
    // columns 0 to 12. Extra ink in the area does not matter, so other text may stand around the
    // word.
    for (size_t dy = 0; dy + word.size() <= area.size(); ++dy)
        for (size_t dx = 0; dx + word[0].size() <= area[0].size(); ++dx) {
            bool all = true;
            for (size_t y = 0; all && y < word.size(); ++y)
                for (size_t x = 0; all && x < word[0].size(); ++x) all = !word[y][x] || area[dy + y][dx + x];
            if (all) return true;
        }
    return false;
}

}  // namespace

// The folder label was cut at its right edge, a long way before the current folder's name.
TEST_F(ScenePanel, ObjectListLabelShowsTheCurrentFoldersName) {
    const std::string dir = workFolder("the_current_folder");
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof before, before);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof current, current);
    // With a short path the label could show everything, and the test would prove nothing about
    // shortening.
    ASSERT_GT(std::strlen(current), 40u) << "a folder deep enough to need shortening";
    withScenePanel([&](HWND scene) {
        HWND list = openObjectList(scene);
        HWND label = GetDlgItem(list, IDC_PATHINFO);
        RECT r = windowRect(label);
        // windowRect gives screen coordinates, while inkIn reads client pixels of the panel. The
        // two points mapped are the rectangle's corners.
        MapWindowPoints(nullptr, list, reinterpret_cast<POINT *>(&r), 2);
        // The leading backslash asks for the folder's whole name after its separator, so a name
        // cut at its start does not pass.
        EXPECT_TRUE(shows(inkIn(list, r), inkOf(list, "\\the_current_folder"))) << current;
        saveScreenshot(list, "objectlist_folder");
        pressContinue(list);
        EXPECT_TRUE(waitUntilClosed(list));
        pressContinue(scene);
    });
    SetCurrentDirectoryA(before);
}

TEST_F(ScenePanel, ObjectListBoxesCoverTheMiddleOfTheirFrames) {
    for (const char *f : {"one.lwo", "two.lwo"}) zelvar::addSceneObject(*state, f);
    withScenePanel([&](HWND scene) {
        HWND list = openObjectList(scene);
        // Each list stands on its frame's light part, (15,25)-(97,103) and (110,37)-(193,103), at
        // its full height, as the dialog manager places it: corner and size mapped apart.
        const std::pair<int, RECT> boxes[] = {{IDC_FILES, {15, 25, 82, 78}}, {IDC_OBJECTS, {110, 37, 83, 66}}};
        for (auto [id, box] : boxes) {
            // In boxes, right and bottom hold the width and height: 15 + 82 = 97 and 25 + 78 =
            // 103. Mapping them apart matters through rounding: with a base height of 13 pixels,
            // 25 gives 41 and 78 gives 127, so the lower edge is 168, while mapping 103 at once
            // would give 167.
            RECT corner{box.left, box.top, 0, 0}, size{0, 0, box.right, box.bottom};
            MapDialogRect(list, &corner);
            MapDialogRect(list, &size);
            const RECT want{corner.left, corner.top, corner.left + size.right, corner.top + size.bottom};
            RECT got = windowRect(GetDlgItem(list, id));
            MapWindowPoints(nullptr, list, reinterpret_cast<POINT *>(&got), 2);
            EXPECT_TRUE(sameRect(want, got))
                << id << ": " << got.left << "," << got.top << "-" << got.right << "," << got.bottom << " for "
                << want.left << "," << want.top << "-" << want.right << "," << want.bottom;
        }
        pressContinue(list);
        EXPECT_TRUE(waitUntilClosed(list));
        pressContinue(scene);
    });
}

TEST_F(ScenePanel, DoubleClickRemovesTheSecondOfThreeObjects) {
    // The middle entry is the one removed, so the checks also show that its neighbours stay and
    // keep their order.
    for (const char *f : {"one.lwo", "two.lwo", "three.lwo"}) zelvar::addSceneObject(*state, f);
    withScenePanel([&](HWND scene) {
        HWND list = openObjectList(scene);
        EXPECT_EQ((std::vector<std::string>{"one.lwo", "two.lwo", "three.lwo"}), listBoxItems(list, IDC_OBJECTS));
        doubleClickItem(list, IDC_OBJECTS, "two.lwo");
        EXPECT_EQ((std::vector<std::string>{"one.lwo", "three.lwo"}), listBoxItems(list, IDC_OBJECTS));
        pressContinue(list);
        EXPECT_TRUE(waitUntilClosed(list));
        pressContinue(scene);
    });
    // The stored list and its count are checked besides the list box, since the removal has to
    // reach both.
    EXPECT_EQ((std::vector<std::string>{"one.lwo", "three.lwo"}), state->sceneSettings->objects);
    EXPECT_EQ(2, state->sceneObjectCount);
}

TEST_F(ScenePanel, PluginSwitchOnlyForTheFirstEmitter) {
    auto *second = static_cast<zelvar::EmitterInstance *>(zelvar::emitterCreate());
    ASSERT_NE(nullptr, second);
    struct Case {
        zelvar::EmitterInstance *edited;
        int wantSwitch;
        size_t wantErrors;
    };
    // Errors are not cleared between the two cases. The second emitter adds the one message, and
    // the count staying at 1 after the first emitter's turn shows that it added none.
    const Case cases[] = {{second, 0, 1}, {inst, 1, 1}};
    for (const Case &c : cases) {
        c.edited->pointCount = 10;
        c.edited->recompute = 0;
        // Chooses the emitter the panels edit, so the same clicks are made once for each of the
        // two.
        zelvar::editedInstance = c.edited;
        withScenePanel([&](HWND scene) {
            clickLayout(scene, layout, 27, 134);  // make plugin scene
            settle(scene);
            clickLayout(scene, layout, 27, 159);  // align to path
            clickLayout(scene, layout, 120, 159);  // its label is not clickable
            settle(scene);
            pressContinue(scene);
        });
        EXPECT_EQ(c.wantSwitch, state->sceneSettings->pluginScene);
        // An ASSERT, because the lines below read errors[0].
        ASSERT_EQ(c.wantErrors, errors.size());
        EXPECT_EQ("Motion plugins can only follow", errors[0].first);
        EXPECT_EQ("the first object instance", errors[0].second);
    }
    EXPECT_EQ(0, state->sceneSettings->align);  // flipped once in each visit
    // The global must stop pointing at the second emitter before that one is destroyed. After the
    // loop it already names the first, and this line keeps that true if the cases are reordered.
    zelvar::editedInstance = inst;
    zelvar::emitterDestroy(second);
}

TEST_F(ScenePanel, SelectObjIsAlwaysDrawnAndMakeSceneOnlyOverBuiltParticles) {
    constexpr int faceX = 70, faceY = 9;  // the flat inside of the wide face
    // The expected colour is taken from the button's own picture. On the panel it is looked for at
    // the same offset from the corners (240,125) and (240,150), that is at (310,134) and
    // (310,159).
    const uint32_t face = resourcePixel("IDB_WIDEBUTTONUP", faceX, faceY);
    struct Case {
        int recompute;
        bool makeSceneDrawn;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.recompute);
        inst->recompute = c.recompute;
        // Both rounds run within one test, so SetUp does not clear the first round's message.
        errors.clear();
        Robot r([&] {
            // SCENE is opened directly here, without the emitter panel, so there is no other panel
            // to exclude.
            HWND scene = waitForPanel(IDC_SCENE_QUANTITY);
            settle(scene);
            EXPECT_EQ(face, pixel(scene, layoutPoint(scene, layout, 240 + faceX, 125 + faceY)));
            EXPECT_EQ(c.makeSceneDrawn, face == pixel(scene, layoutPoint(scene, layout, 240 + faceX, 150 + faceY)));
            clickLayout(scene, layout, 290, 159);  // make scene acts, drawn or not
            settle(scene);
            pressContinue(scene);
        });
        EXPECT_TRUE(runDialog("SCENE", nullptr));
        // Tells the robot that the modal call is over and waits for its thread, so the script's
        // checks are complete before the test goes on.
        r.join();
        // One message in each round shows that the click was acted on even where the button was
        // not drawn.
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ("Select objects for scene first.", errors[0].first);
    }
}

TEST_F(ScenePanel, MakeSceneWithoutObjectsAsksForThemFirst) {
    withScenePanel([&](HWND scene) {
        clickLayout(scene, layout, 290, 159);  // make scene
        settle(scene);
        pressContinue(scene);
    });
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Select objects for scene first.", errors[0].first);
    EXPECT_EQ("", errors[0].second);
    // The missing objects have to be noticed before a file name is asked for.
    EXPECT_EQ(0, fileRequests);
}

namespace {

std::string particleObject;
// The pointer returned stays good only while particleObject is unchanged, so the path is set
// before the table is handed to the state.
const char *particleFile(LWItemID) { return particleObject.c_str(); }
int32_t sixPoints(LWItemID) { return 6; }
int32_t noPolygons(LWItemID) { return 0; }
// Describes to the emitter an object with six points and no polygons, which matches the point
// cloud the test writes to particleObject.
const LWObjectInfo particleObjects{particleFile, sixPoints, noPolygons};

// Reads in binary, so line ends come back as CR LF where the file has them. A file that cannot be
// opened gives an empty string, which the caller checks for.
std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int countOf(const std::string &text, const std::string &what) {
    int n = 0;
    // The search resumes one character further on, so overlapping matches count: "\n\n" occurs
    // twice in "\n\n\n". Matches that share a line end are therefore all found.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(ScenePanel, MakeSceneWritesASceneThatStageLoadsAndPlays) {
    const std::string dir = workFolder("make");
    particleObject = dir + "/particle.lwo";
    const std::vector<samples::Point> points = {{0, 0, 0},    {0.5f, 0, 0},  {0, 0.5f, 0},
                                                {0, 0, 0.5f}, {-0.5f, 0, 0}, {0, 0, -0.5f}};
    samples::writeFile(particleObject, samples::encodeLwob(samples::pointCloud(points, "Particle")));
    const std::string made = dir + "/made.lws", items = dir + "/items.csv";
    // Results of an earlier run are removed, or an old file could satisfy the checks when nothing
    // was written this time.
    DeleteFileA(made.c_str());
    DeleteFileA(items.c_str());

    // Build the emitter's particles as the host's first frame does.
    state->objectInfo = &particleObjects;
    state->itemInfo = &originItems;
    zelvar::secondsPerFrame = 1.0 / 30.0;
    // Asks for a rebuild. The loop below evaluates the emitter once for each point, after which
    // recompute must be back at 0 and the point count at 6.
    inst->recompute = 1;
    int object = 0;
    // A null result means success; anything else is an error text.
    ASSERT_EQ(nullptr, zelvar::emitterNewTime(inst, &object, 0, 0.0));
    for (size_t i = 0; i < points.size(); ++i) {
        LWDisplacementAccess access{};
        zelvar::emitterEvaluate(inst, &access);
    }
    ASSERT_EQ(0, inst->recompute);
    ASSERT_EQ(6, inst->pointCount);
    zelvar::addSceneObject(*state, "particle.lwo");
    fileAnswer = made;

    withScenePanel([&](HWND scene) {
        EXPECT_EQ("6", text(scene, IDC_SCENE_QUANTITY));
        type(scene, IDC_SCENE_END, "20");
        saveScreenshot(scene, "scene_ready");
        clickLayout(scene, layout, 290, 159);  // make scene
        settle(scene);  // the click's handler, the file request and the writing are done
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(made.c_str()));
        const auto clip = ClipWatch::last();
        // The confinement released for the file dialog has to be back in force, and around the
        // scene panel's window.
        EXPECT_TRUE(clip && !clip->freed && sameRect(windowRect(scene), clip->rect));  // confined again
        pressContinue(scene);
    });
    EXPECT_EQ(1, fileRequests);
    ASSERT_EQ(1u, fileRequestsSeen.size());
    EXPECT_EQ("*.lws", fileRequestsSeen[0].name);
    // This length also limits fileAnswer: the path of made.lws and its terminating zero have to
    // fit in 128 characters, or answerFile refuses.
    EXPECT_EQ(128, fileRequestsSeen[0].length);
    EXPECT_TRUE(fileRequestsSeen[0].cursorFree);  // the file dialog must be reachable
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front().first;
    std::string text = readAll(made);
    ASSERT_FALSE(text.empty()) << made;
    std::erase(text, '\r');  // written in text mode
    EXPECT_EQ(0u, text.find("LWSC"));
    // One load line for each of the six particles, all naming the single object picked, without a
    // folder.
    EXPECT_EQ(6, countOf(text, "LoadObject particle.lwo"));
    EXPECT_EQ(6, countOf(text, "\n  21\n"));  // frames 0 to 20, one key each

    // The paths are quoted because the build folder's name may contain spaces.
    StageProcess run("run \"" + made + "\" --frames 0-20 --items \"" + items + "\"");
    // wait gives 255 when stage could not be started or did not end within the two minutes, so
    // either case fails here as an error exit would.
    ASSERT_EQ(0u, run.wait(120000));
    const std::string rows = readAll(items);
    EXPECT_GT(countOf(rows, "\n"), 6 * 20);
}

TEST_F(ScenePanel, ListsAndComboBoxesShowGreyOnBlackAtEveryOpening) {
    for (const char *f : {"one.lwo", "two.lwo"}) zelvar::addSceneObject(*state, f);
    // Emitter panel, scene panel and object list are opened afresh ten times, so colours that come
    // out right at some openings only are noticed.
    for (int opening = 0; opening < 10; ++opening) {
        SCOPED_TRACE(opening);
        withScenePanel([&](HWND scene) {
            for (int id : {IDC_SCENE_SIZE, IDC_SCENE_END_BEHAVIOUR}) {
                SCOPED_TRACE(id);
                HWND combo = GetDlgItem(scene, id);
                COMBOBOXINFO info{};
                // GetComboBoxInfo fails unless the structure's size is filled in first.
                info.cbSize = sizeof info;
                ASSERT_TRUE(GetComboBoxInfo(combo, &info));
                // rcItem is the part that shows the selected text. The arrow button beside it has
                // other colours and would spoil the shares.
                expectEditColours(combo, "combo box", info.rcItem);
                SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
                // The drop list is a window of its own, so it is settled and measured apart from
                // the combo box, and only while it is open.
                settle(info.hwndList);
                if (opening == 0 && id == IDC_SCENE_SIZE) saveScreenshot(info.hwndList, "scene_droplist");
                expectEditColours(info.hwndList, "drop list");
                // Closed again before the next step, so that it does not cover what is read from
                // the screen afterwards.
                SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
            }
            HWND list = openObjectList(scene);
            expectEditColours(GetDlgItem(list, IDC_FILES), "file list");
            expectEditColours(GetDlgItem(list, IDC_OBJECTS), "objects list");
            pressContinue(list);
            EXPECT_TRUE(waitUntilClosed(list));
            settle(scene);
            pressContinue(scene);
        });
    }
}
