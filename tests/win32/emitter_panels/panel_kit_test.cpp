// The module's resources, its pixel-call rule, message boxes and the progress window.
#include "emitter/panels/panel_kit.h"
#include "emitter/collision/collision_handler.h"
#include "emitter/module.h"
#include "emitter/panels/panel_ids.h"
#include "emitter/panels/progress_window.h"
#include "emitter/seam.h"
#include "emitter/shading/age_shader.h"
#include "emitter/shading/follower.h"
#include "tests/win32/emitter_panels/panel_fixture.h"
#include "tests/win32/emitter_panels/panel_robot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

using namespace robot;
namespace panels = zelvar::panels;

// Each bitmap is checked for its pixel size and its own depth. A wrong name stops the test at the
// failed load, with the name in the trace.
TEST(PanelResources, BitmapsHaveTheirSizesAndEightBitsPerPixel) {
    struct Case {
        const char *name;
        int width, height;
    };
    const Case cases[] = {
        {"IDB_BITMAP4", 422, 306},    {"IDB_BITMAP3", 350, 202},     {"IDB_WIDEBUTTONUP", 80, 18},
        {"IDB_WIDEBUTTONDN", 80, 18}, {"IDB_CHECKBUTTONUP", 20, 17}, {"IDB_CHECKBUTTONDN", 20, 17},
        {"IDB_ABOUT", 418, 54},       {"IDB_MONITOR", 326, 97},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panels::Bitmap b(c.name);
        ASSERT_TRUE(b);
        // For a DIB section GetObjectA fills the whole DIBSECTION and returns its size; for a
        // device-dependent bitmap it returns less. So the assertion also proves that the depth
        // read below is the resource's own and not that of the display.
        DIBSECTION dib{};
        ASSERT_EQ(int(sizeof dib), GetObjectA(b.handle(), sizeof dib, &dib));
        EXPECT_EQ(c.width, dib.dsBm.bmWidth);
        EXPECT_EQ(c.height, dib.dsBm.bmHeight);
        EXPECT_EQ(8, dib.dsBm.bmBitsPixel);
    }
}

TEST(PanelResources, DropperCursorLoadsWithItsHotSpotAtTheTip) {
    // Zero sizes with LR_DEFAULTSIZE ask for the system's cursor size. Without LR_SHARED the
    // handle belongs to the caller, hence DestroyCursor at the end.
    HCURSOR c =
        static_cast<HCURSOR>(LoadImageA(panels::resourceModule(), "DROPPER", IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    ASSERT_NE(nullptr, c);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(c, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(0u, info.xHotspot);
    // The hot spot counts from the top left corner, so (0, 28) lies on the left edge near the
    // bottom of the picture.
    EXPECT_EQ(28u, info.yHotspot);
    // GetIconInfo makes new bitmaps that the caller must delete. A monochrome cursor has no colour
    // bitmap: both of its masks are then in hbmMask.
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DestroyCursor(c);
}

TEST(PanelResources, EveryDialogTemplateIsThere) {
    for (const char *name :
         {"XDLG", "OPTIONS", "EFFECTS", "CDLG", "COLORDLG", "MOTIONDLG", "SCENE", "OBJECTLIST", "PROGRESS"}) {
        SCOPED_TRACE(name);
        // This only looks the name up. What the templates hold is read through loadTemplate in the
        // tests below.
        EXPECT_NE(nullptr, FindResourceA(panels::resourceModule(), name, reinterpret_cast<LPCSTR>(RT_DIALOG)));
    }
}

namespace {

// A dialog template as the resource holds it: the dialog's own box, style and font, and each
// control's box (dialog units), id, class atom or name, and text.
struct TemplateItem {
    int id;
    RECT box;  // x, y, x + cx, y + cy
    DWORD style;
    std::wstring className;  // "#0x80" style for an atom
    std::wstring text;
};
struct DialogTemplate {
    DWORD style = 0;
    SIZE size{};
    int pointSize = 0;
    std::wstring font;
    std::vector<TemplateItem> items;
};

// Reads one variable-length field of a template and moves p past it. A first word of 0xFFFF means
// that one ordinal follows, two words in all; otherwise the field is UTF-16 text with a closing
// zero. An empty field is a lone zero word, which gives an empty string and moves p by one.
std::wstring readSzOrOrd(const WORD *&p) {
    if (*p == 0xFFFF) {
        const WORD ordinal = p[1];
        p += 2;
        // The ordinal is written in decimal, so the class atom 0x0080 comes out as "#128".
        return L"#" + std::to_wstring(ordinal);
    }
    std::wstring s(reinterpret_cast<const wchar_t *>(p));
    p += s.size() + 1;
    return s;
}

// Rounds p up to the next multiple of four bytes, counted from the start of the template. Offset
// 18, the size of the fixed header, becomes 20; offset 20 stays.
const WORD *alignDword(const WORD *p, const void *base) {
    const auto offset = reinterpret_cast<const BYTE *>(p) - static_cast<const BYTE *>(base);
    return reinterpret_cast<const WORD *>(static_cast<const BYTE *>(base) + ((offset + 3) & ~3));
}

// Walks the template in the order in which it lies in memory, as no field after the fixed header
// has a fixed offset: each read leaves p where the next one starts. The result is empty if the
// resource is not found or is an extended template, so callers check it before use.
std::optional<DialogTemplate> loadTemplate(const char *name) {
    HMODULE module = panels::resourceModule();
    HRSRC found = FindResourceA(module, name, reinterpret_cast<LPCSTR>(RT_DIALOG));
    if (!found) return std::nullopt;
    // The locked memory belongs to the module and needs no release. The strings are copied out of
    // it, so the result does not depend on it.
    const void *base = LockResource(LoadResource(module, found));
    const auto *head = static_cast<const DLGTEMPLATE *>(base);
    // An extended template starts with a version word and then 0xFFFF, which read as a plain style
    // puts 0xFFFF in the high word. The null test has to come first, since head is read right
    // after it.
    if (!base || HIWORD(head->style) == 0xFFFF)  // an extended template is not what the panels use
        return std::nullopt;
    DialogTemplate t;
    t.style = head->style;
    t.size = {head->cx, head->cy};
    const WORD *p = reinterpret_cast<const WORD *>(head + 1);
    // These three reads only move p along; leaving one out would make the later fields come out as
    // nonsense.
    readSzOrOrd(p);  // menu
    readSzOrOrd(p);  // class
    readSzOrOrd(p);  // caption
    // The point size and typeface are present only with DS_SETFONT. Without it the items follow
    // the caption directly, and reading a font would eat into the first one.
    if (t.style & DS_SETFONT) {
        t.pointSize = *p++;
        t.font = readSzOrOrd(p);
    }
    for (int i = 0; i < head->cdit; ++i) {
        // Each item starts on a four-byte boundary, while the strings and creation data before it
        // can end between two.
        p = alignDword(p, base);
        const auto *item = reinterpret_cast<const DLGITEMTEMPLATE *>(p);
        TemplateItem ti;
        // The id is an unsigned word in the template. Through short, 0xFFFF becomes -1, the usual
        // id of a static text.
        ti.id = short(item->id);
        ti.box = {item->x, item->y, item->x + item->cx, item->y + item->cy};
        ti.style = item->style;
        p = reinterpret_cast<const WORD *>(item + 1);
        ti.className = readSzOrOrd(p);
        ti.text = readSzOrOrd(p);
        // A count of creation data bytes closes the item. The data is stepped over in bytes, not
        // words, and a count of zero leaves p as it is.
        const WORD extra = *p++;
        p = reinterpret_cast<const WORD *>(reinterpret_cast<const BYTE *>(p) + extra);
        t.items.push_back(ti);
    }
    return t;
}

}  // namespace

// Sizes are in dialog units, as the template stores them, so the check does not depend on the font
// metrics of the machine.
TEST(PanelResources, DialogTemplatesAreCaptionlessPopupsOfTheirSizeAndFont) {
    struct Case {
        const char *name;
        SIZE size;
    };
    const Case cases[] = {{"XDLG", {241, 188}},  {"OPTIONS", {200, 124}},    {"EFFECTS", {200, 124}},
                          {"CDLG", {200, 124}},  {"COLORDLG", {200, 124}},   {"MOTIONDLG", {200, 124}},
                          {"SCENE", {200, 124}}, {"OBJECTLIST", {200, 124}}, {"PROGRESS", {185, 47}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = loadTemplate(c.name);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(c.size.cx, t->size.cx);
        EXPECT_EQ(c.size.cy, t->size.cy);
        EXPECT_EQ(L"MS Sans Serif", t->font);
        EXPECT_EQ(8, t->pointSize);
        EXPECT_TRUE(t->style & WS_POPUP);
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Comparing the masked value with zero
        // demands that neither is set.
        EXPECT_EQ(0u, t->style & WS_CAPTION);
        // Both sides are truth values: PROGRESS must have WS_VISIBLE and each other template must
        // lack it.
        EXPECT_EQ(std::string(c.name) == "PROGRESS", (t->style & WS_VISIBLE) != 0);  // modeless, shown at once
    }
}

TEST(PanelResources, ControlsStandWhereTheirPanelsPlaceThem) {
    struct Case {
        const char *dialog;
        int id;  // 0: find the static by its text
        const wchar_t *text;
        RECT box;  // dialog units: x, y, x + cx, y + cy
    };
    // Turns a position and size into the corner form that loadTemplate stores: at(8, 54, 40, 12)
    // is {8, 54, 48, 66}.
    auto at = [](int x, int y, int cx, int cy) { return RECT{x, y, x + cx, y + cy}; };
    const Case cases[] = {
        {"XDLG", IDC_VELOCITY, nullptr, at(8, 54, 40, 12)},
        {"XDLG", IDC_VELOCITY_RANDOM, nullptr, at(8, 72, 40, 12)},
        {"XDLG", IDC_GRAVITY, nullptr, at(8, 90, 40, 12)},
        {"XDLG", IDC_START_FRAME, nullptr, at(133, 54, 40, 12)},
        {"XDLG", IDC_LIFESPAN, nullptr, at(133, 72, 40, 12)},
        {"XDLG", IDC_LIFESPAN_RANDOM, nullptr, at(133, 90, 40, 12)},
        {"XDLG", IDC_BIRTHRATE, nullptr, at(133, 108, 40, 12)},
        {"XDLG", IDOK, nullptr, at(97, 174, 48, 11)},
        {"XDLG", 0, L"recycle", at(23, 123, 24, 10)},
        {"XDLG", 0, L"inherit velocity from parent", at(23, 139, 87, 10)},
        {"OPTIONS", IDC_MAX_FRAMES, nullptr, at(9, 30, 40, 12)},
        {"OPTIONS", IDC_MAX_BOUNCES, nullptr, at(9, 54, 40, 12)},
        {"OPTIONS", IDOK, nullptr, at(76, 109, 48, 11)},
        {"EFFECTS", IDC_WIND_X, nullptr, at(8, 32, 20, 12)},
        {"EFFECTS", IDC_WIND_Z, nullptr, at(8, 72, 20, 12)},
        {"EFFECTS", IDC_GUST_Y, nullptr, at(52, 52, 20, 12)},
        {"EFFECTS", IDC_TURB_X, nullptr, at(96, 32, 20, 12)},
        {"EFFECTS", IDC_SWIRL_PHASE, nullptr, at(144, 72, 20, 12)},
        {"EFFECTS", IDC_FREQ_MIN, nullptr, at(96, 92, 20, 12)},
        {"EFFECTS", IDC_FREQ_MAX, nullptr, at(144, 92, 20, 12)},
        {"PROGRESS", IDC_ABORT, nullptr, at(68, 35, 46, 11)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + std::to_string(c.id));
        const auto t = loadTemplate(c.dialog);
        ASSERT_TRUE(t.has_value());
        // A case with an id is matched by id alone. The cases with id 0 are static texts, found by
        // their exact text.
        const auto item = std::find_if(t->items.begin(), t->items.end(),
                                       [&](const TemplateItem &i) { return c.id ? i.id == c.id : i.text == c.text; });
        ASSERT_NE(t->items.end(), item);
        EXPECT_TRUE(sameRect(c.box, item->box))
            << item->box.left << "," << item->box.top << " " << item->box.right - item->box.left << "x"
            << item->box.bottom - item->box.top;
    }
    // "Continue" is the owner-drawn button 1; Abort is the default push button 3.
    for (const char *name : {"XDLG", "OPTIONS", "EFFECTS", "CDLG", "COLORDLG", "MOTIONDLG", "SCENE", "OBJECTLIST"}) {
        const auto t = loadTemplate(name);
        ASSERT_TRUE(t.has_value()) << name;
        const auto ok =
            std::find_if(t->items.begin(), t->items.end(), [](const TemplateItem &i) { return i.id == IDOK; });
        ASSERT_NE(t->items.end(), ok) << name;
        // The button type is a number in the low bits and not a flag. BS_DEFPUSHBUTTON (1) shares
        // a bit with BS_OWNERDRAW (11), so a plain bit test would accept the wrong type; masking
        // and comparing does not.
        EXPECT_EQ(DWORD(BS_OWNERDRAW), ok->style & BS_TYPEMASK) << name;
    }
    const auto progress = loadTemplate("PROGRESS");
    ASSERT_TRUE(progress.has_value());
    const auto abort = std::find_if(progress->items.begin(), progress->items.end(),
                                    [](const TemplateItem &i) { return i.id == IDC_ABORT; });
    ASSERT_NE(progress->items.end(), abort);
    EXPECT_EQ(DWORD(BS_DEFPUSHBUTTON), abort->style & BS_TYPEMASK);
    EXPECT_EQ(L"Abort", abort->text);
}

// Checks the version rule first as a plain function, then the function pointer that the choice
// leaves in setPixelFn.
TEST(PixelCall, VersionThreePointFiveOrMoreUsesTheCallWithoutResult) {
    struct Case {
        unsigned major, minor;
        bool setPixelV;
    };
    // "%d.%d" read as a number: 3.10 is 3.1, below 3.5.
    const Case cases[] = {{3, 10, false}, {3, 1, false}, {3, 5, true}, {3, 50, true}, {3, 51, true},
                          {3, 9, true},   {4, 0, true},  {6, 1, true}, {2, 99, false}};
    for (const Case &c : cases)
        EXPECT_EQ(c.setPixelV, panels::usesSetPixelV(c.major, c.minor)) << c.major << "." << c.minor;
    // Start from the older call, so that the next step has something to change. The pointers are
    // compared as void pointers because SetPixel and SetPixelV have different return types.
    panels::choosePixelCall(3, 10);
    EXPECT_EQ(reinterpret_cast<void *>(&SetPixel), reinterpret_cast<void *>(zelvar::setPixelFn));
    // Choosing again by the running system's version must replace SetPixel. It also leaves
    // setPixelFn on that choice for the tests that follow.
    zelvar::platformSeam().chooseDrawingCalls();  // Wine reports 6.1
    EXPECT_EQ(reinterpret_cast<void *>(&SetPixelV), reinterpret_cast<void *>(zelvar::setPixelFn));
}

// showMessage holds this thread until the box closes, so the looking and the closing are done by a
// Robot on a second thread, started beforehand.
TEST(MessageBoxes, ErrorBoxIsSystemModalAndOwnedByTheFocusWindow) {
    HWND owner = CreateWindowExA(0, "STATIC", "focus owner", WS_POPUP | WS_VISIBLE, 10, 10, 100, 40, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    SetForegroundWindow(owner);
    SetFocus(owner);
    // The owner check below means something only if the window really got the focus, so the test
    // stops here if it did not.
    ASSERT_EQ(owner, GetFocus());
    Robot r([&] {
        HWND box = waitForMessageBox();
        EXPECT_EQ("dialog box failure", messageBoxText(box));
        EXPECT_EQ(owner, GetWindow(box, GW_OWNER));
        // A system modal box is recognised by its topmost style; the plain box in the next test
        // must lack it.
        EXPECT_TRUE(GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
        dismissMessageBox(box);
    });
    zelvar::platformSeam().showMessage("dialog box failure", zelvar::BoxStyle::SystemModalError);
    // The script uses owner by reference, so it must have ended before the window is destroyed.
    r.join();
    DestroyWindow(owner);
}

// The focus window is there to be passed over: a box that took the focus window as its owner would
// fail the owner check.
TEST(MessageBoxes, PlainErrorBoxHasNoOwner) {
    HWND focus = CreateWindowExA(0, "STATIC", "focus", WS_POPUP | WS_VISIBLE, 10, 10, 100, 40, nullptr, nullptr,
                                 nullptr, nullptr);
    SetFocus(focus);
    Robot r([&] {
        HWND box = waitForMessageBox();
        EXPECT_EQ("Create a particle instance first", messageBoxText(box));
        EXPECT_EQ(nullptr, GetWindow(box, GW_OWNER));
        EXPECT_FALSE(GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
        dismissMessageBox(box);
    });
    zelvar::platformSeam().showMessage("Create a particle instance first", zelvar::BoxStyle::PlainError);
    r.join();
    DestroyWindow(focus);
}

namespace {

// Handles everything waiting in this thread's queue, as the host's loop does between calls.
void pump() {
    MSG m;
    // The null window takes messages for each window of the thread. PeekMessageA does not wait, so
    // the loop ends once the queue is empty.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

class ProgressWindow : public PanelTest {};

// Written as 0xRRGGBB, the form in which pixel() returns colours.
constexpr uint32_t white = 0xFFFFFF;

}  // namespace

// In a window of 326 by 76 the track runs from 16 to 314 and from 28 to 41. Half done ends at 16 +
// 298 / 2 = 165. A width of 277 gives 16 * 277 / 326 = 13.6 and 314 * 277 / 326 = 266.8, both cut
// down, to 13 and 266. Right and bottom are exclusive.
TEST(ProgressBar, ScalesWithTheWindowOnBothEdges) {
    struct Case {
        SIZE window;
        int done, total;
        RECT want;
    };
    const Case cases[] = {
        {{326, 76}, 10, 10, {16, 28, 314, 41}},
        {{326, 76}, 0, 10, {16, 28, 16, 41}},
        {{326, 76}, 5, 10, {16, 28, 165, 41}},
        {{652, 152}, 10, 10, {32, 56, 628, 82}},
        {{277, 76}, 10, 10, {13, 28, 266, 41}},
        {{326, 76}, 15, 10, {16, 28, 314, 41}},  // more than the total stays in the track
        {{326, 76}, 3, 0, {16, 28, 16, 41}},  // no total: nothing to show
    };
    for (const Case &c : cases) {
        const RECT got = panels::progressBar(c.window, c.done, c.total);
        EXPECT_TRUE(sameRect(c.want, got))
            << c.window.cx << "x" << c.window.cy << " " << c.done << "/" << c.total << ": " << got.left << ","
            << got.top << "," << got.right << "," << got.bottom;
    }
}

TEST_F(ProgressWindow, FullBarReachesTheTrackEndAtAnySize) {
    HWND w = static_cast<HWND>(zelvar::platformSeam().openProgress(nullptr, "Calculating paths"));
    ASSERT_NE(nullptr, w);
    // The size {0, 0} stands for the size the window opens with; the second round enlarges the
    // same window.
    for (SIZE size : {SIZE{0, 0}, SIZE{420, 130}}) {
        if (size.cx) SetWindowPos(w, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        UpdateWindow(w);
        pump();
        const RECT r = windowRect(w);
        // The scale comes from the real window, as its size in pixels depends on the dialog font.
        // At 420 by 130, end is int(404.5) = 404 and mid is int(59.01) = 59.
        const double sx = (r.right - r.left) / 326.0, sy = (r.bottom - r.top) / 76.0;
        const int mid = int(34.5 * sy), end = int(314 * sx);
        // In the second round the bar was full before, so going back to 0 must also take the white
        // away again.
        zelvar::platformSeam().reportProgress(w, 0, 200);
        EXPECT_NE(white, pixel(w, {int(16 * sx) + 2, mid}));
        zelvar::platformSeam().reportProgress(w, 200, 200);
        // The bar's right edge is exclusive: end - 1 is the last white column. The two checks
        // after it look just outside the bar, to the right and below.
        EXPECT_EQ(white, pixel(w, {int(16 * sx) + 1, mid}));
        EXPECT_EQ(white, pixel(w, {end - 1, mid}));
        EXPECT_NE(white, pixel(w, {end + 1, mid}));
        EXPECT_NE(white, pixel(w, {end - 1, int(41 * sy) + 1}));
        saveScreenshot(w, size.cx ? "progress_large" : "progress");
    }
    zelvar::platformSeam().closeProgress(w);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(ProgressWindow, AbortSetsTheFlagAndASecondPressKeepsIt) {
    // The flag is shared by the whole process, so it is cleared before the test and again after
    // it; a leftover 1 would look like an abort.
    zelvar::abortRequested = 0;
    HWND w = static_cast<HWND>(zelvar::platformSeam().openProgress(nullptr, "Building BSP"));
    ASSERT_NE(nullptr, w);
    pump();
    HWND abort = GetDlgItem(w, IDC_ABORT);
    ASSERT_NE(nullptr, abort);
    for (int press = 0; press < 2; ++press) {
        // The messages go to the button itself, at a point in its own client area. They do nothing
        // until pump() dispatches them, and then the button makes a click of the pair.
        PostMessageA(abort, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageA(abort, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        pump();
        // The flag is set and not counted or toggled, so it is still 1 after the second press.
        EXPECT_EQ(1, zelvar::abortRequested) << "press " << press;
        EXPECT_TRUE(IsWindowVisible(w));  // the caller decides when to stop
    }
    zelvar::platformSeam().closeProgress(w);
    zelvar::abortRequested = 0;
}

namespace {

// The host of a long path computation: an emitter object of many points at the origin. The
// whole evaluate pass of a frame runs in one go, as a host that renders it without handling
// window messages in between does.
constexpr int32_t manyPoints = 2560;
int32_t manyPointsOf(LWItemID) { return manyPoints; }
const char *emitterFile(LWItemID) { return "emitter.lwo"; }
int32_t noPolygons(LWItemID) { return 0; }
// The test stores a pointer to this table in state->objectInfo, so it has to outlive the test
// body. Its functions ignore the item id and give the same answer for each item.
const LWObjectInfo bigObject{emitterFile, manyPointsOf, noPolygons};

// Distinct colours of the window's pixels.
std::size_t coloursOf(HWND w) {
    const RECT r = windowRect(w);
    std::vector<uint32_t> seen;
    for (int y = 0; y < r.bottom - r.top; y += 2)
        for (int x = 0; x < r.right - r.left; x += 2) {
            const uint32_t c = pixel(w, {x, y});
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
    return seen.size();
}

}  // namespace

// The window paints itself when it opens and takes an Abort click at its next progress step,
// though the host handles no window message while the pass runs.
TEST_F(ProgressWindow, PaintsAtOnceAndTakesAbortPartWayThroughALongPass) {
    zelvar::abortRequested = 0;
    state->objectInfo = &bigObject;
    state->itemInfo = &originItems;
    zelvar::secondsPerFrame = 1.0 / 30.0;
    inst->recompute = 1;
    int object = 0;
    // A null result means no error. The point count from bigObject must have reached the instance
    // before the pass can start.
    ASSERT_EQ(nullptr, zelvar::emitterNewTime(inst, &object, 0, 0.0));
    ASSERT_EQ(manyPoints, inst->pointCount);

    constexpr int gate = manyPoints / 4;  // where the robot looks and presses Abort
    std::atomic<int> stage{0};  // 1: the host waits at the gate, 2: go on, 3: Abort seen, 4: go on
    // The robot writes these plain variables and the host reads them only after r.join(), which
    // makes the writes visible without atomics.
    std::size_t colours = 0;
    // The 8 by 12 pixels under the first letter are split between the two counters: pure black
    // counts as ink and another colour as plate, 96 together.
    uint32_t captionInk = 0, plate = 0;
    bool abortFaced = false;
    Robot r([&] {
        // A failed assertion leaves only this script, not the test. The host's own waits have a
        // time limit, so it still goes on.
        ASSERT_TRUE(waitUntil([&] { return stage == 1; }));
        HWND w = static_cast<HWND>(state->progressWindow);
        ASSERT_TRUE(w != nullptr && IsWindowVisible(w));
        colours = coloursOf(w);
        // The caption's first letter is drawn in black on the light caption plate at (10, 4).
        for (int y = 4; y < 16; ++y)
            for (int x = 10; x < 18; ++x) (pixel(w, {x, y}) == 0 ? captionInk : plate) += 1;
        HWND abort = GetDlgItem(w, IDC_ABORT);
        RECT face{};
        GetClientRect(abort, &face);
        HDC dc = GetDC(abort);
        // The display may not have the exact system colour, so the colour it would really draw is
        // asked for and then packed as 0xRRGGBB to compare with pixel().
        const COLORREF buttonFace = GetNearestColor(dc, GetSysColor(COLOR_BTNFACE));
        ReleaseDC(abort, dc);
        const uint32_t faceWord = (GetRValue(buttonFace) << 16) | (GetGValue(buttonFace) << 8) | GetBValue(buttonFace);
        int facePixels = 0;
        for (int y = 0; y < face.bottom; ++y)
            for (int x = 0; x < face.right; ++x) facePixels += pixel(abort, {x, y}) == faceWord;
        // More than a third of the button must be in the face colour; the rest is left for text
        // and edges. Multiplying avoids rounding.
        abortFaced = facePixels * 3 > face.right * face.bottom;
        saveScreenshot(w, "progress_running");
        // Posted and not sent: the host is not handling messages now, and a send would wait for
        // it. Both messages are in its queue before stage lets it go on.
        PostMessageA(abort, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageA(abort, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        stage = 2;
        if (!waitUntil([&] { return stage == 3; })) return;  // Abort never seen
        saveScreenshot(w, "progress_aborted");
        stage = 4;
    });
    int abortSeenAt = -1;
    // The loop goes on after the abort, as a host would still evaluate the rest of the points, and
    // the last one must close the window.
    for (int i = 0; i < manyPoints; ++i) {
        LWDisplacementAccess access{};
        zelvar::emitterEvaluate(inst, &access);
        if (i == gate) {
            stage = 1;
            waitUntil([&] { return stage == 2; }, 10000);
        }
        // The test for a negative abortSeenAt keeps the first point at which the flag was seen;
        // the flag stays set for the rest of the pass.
        if (zelvar::abortRequested && abortSeenAt < 0) {
            abortSeenAt = i;
            stage = 3;
            waitUntil([&] { return stage == 4; }, 10000);
        }
    }
    r.join();
    int withPaths = 0;
    for (int i = 0; i < manyPoints; ++i) withPaths += inst->particles[i].pathDone;

    EXPECT_GT(colours, 20u) << "the window shows its picture";
    EXPECT_GT(captionInk, 8u) << "the caption is written";
    EXPECT_GT(plate, 8u) << "on its plate";
    EXPECT_TRUE(abortFaced) << "the Abort button is drawn";
    // Checked first and fatally, because a value of -1 would slip through the two comparisons
    // after it.
    ASSERT_GE(abortSeenAt, gate) << "Abort was never seen";
    // With the gate at 640 the flag must be seen by point 660.
    EXPECT_LE(abortSeenAt, gate + manyPoints / 128) << "seen at the next progress step";
    // The point at which the flag shows up still gets its path. Seen at 660, points 0 to 660 have
    // one, 661 in all.
    EXPECT_EQ(abortSeenAt + 1, withPaths) << "the points after the abort get no path";
    EXPECT_EQ(nullptr, state->progressWindow) << "closed at the last point all the same";
    zelvar::abortRequested = 0;
}

namespace {

class DialogFailure : public PanelTest {};

}  // namespace

// Covers three causes of failure: an unknown name, a panel with nothing to edit, and a module
// without the template. In each case runDialog must return false and not open anything that waits
// for input.
TEST_F(DialogFailure, RunDialogReportsPanelsThatCannotBeMade) {
    EXPECT_FALSE(zelvar::platformSeam().runDialog("NO SUCH PANEL", nullptr));
    zelvar::editedInstance = nullptr;
    for (const char *name : {"XDLG", "EFFECTS", "SCENE", "CDLG", "MOTIONDLG"})
        EXPECT_FALSE(zelvar::platformSeam().runDialog(name, nullptr)) << name;
    // COLORDLG edits editedAgeShader and not editedInstance, so it has a case of its own.
    zelvar::editedAgeShader = nullptr;
    EXPECT_FALSE(zelvar::platformSeam().runDialog("COLORDLG", nullptr));
    // A module without the templates: the dialog itself cannot be created.
    zelvar::editedInstance = inst;
    // kernel32 is loaded in each Win32 process and has no such template. GetModuleHandleA adds no
    // reference, so nothing has to be freed.
    state->moduleHandle = GetModuleHandleA("kernel32.dll");
    EXPECT_FALSE(zelvar::platformSeam().runDialog("XDLG", nullptr));
    state->moduleHandle = nullptr;
}

TEST_F(DialogFailure, AProgressWindowThatCannotBeMadeBeepsAndSaysSo) {
    state->moduleHandle = GetModuleHandleA("kernel32.dll");
    // The robot must be running before openProgress, which does not return until the message box
    // is closed.
    Robot r([&] {
        HWND box = waitForMessageBox();
        EXPECT_EQ("dialog box failure", messageBoxText(box));
        dismissMessageBox(box);
    });
    EXPECT_EQ(nullptr, zelvar::platformSeam().openProgress(nullptr, "Building scene"));
    r.join();
    // Later tests must not look for their templates in kernel32.
    state->moduleHandle = nullptr;
}

namespace {

class PanelTitles : public PanelTest {};

// Whether any pixel of a layout rectangle of the panel has the colour.
bool colourIn(HWND dlg, SIZE layout, const RECT &area, uint32_t rgb) {
    const POINT from = layoutPoint(dlg, layout, area.left, area.top),
                to = layoutPoint(dlg, layout, area.right, area.bottom);
    for (int y = from.y; y < to.y; ++y)
        for (int x = from.x; x < to.x; ++x)
            if (pixel(dlg, {x, y}) == rgb) return true;
    return false;
}

}  // namespace

TEST_F(PanelTitles, EveryPanelDrawsItsTitleInTheTitleColourWhereItBelongs) {
    constexpr uint32_t title = 0xDCDCDC;
    constexpr SIZE layout{350, 202};
    auto *collider = static_cast<zelvar::CollisionInstance *>(zelvar::collideCreate());
    ASSERT_NE(nullptr, collider);
    // The panels edit these objects in place. They live on the stack, so the global pointers to
    // them are taken back before the test returns.
    zelvar::FollowerInstance follower;
    zelvar::AgeShaderInstance shader;
    // COLORDLG finds its shader here, which is why its case has no edited instance.
    zelvar::editedAgeShader = &shader;
    inst->pointCount = 10;
    struct Case {
        const char *dialog;
        void *edited;
        POINT at;  // layout position of the title
    };
    const Case cases[] = {
        {"OPTIONS", nullptr, {240, 2}},     {"EFFECTS", inst, {240, 1}},     {"CDLG", collider, {240, 2}},
        {"MOTIONDLG", &follower, {240, 2}}, {"COLORDLG", nullptr, {200, 1}}, {"SCENE", inst, {240, 1}},
        {"OBJECTLIST", nullptr, {240, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        // Set before the dialog starts, since runDialog takes no instance and finds it here.
        zelvar::editedInstance = c.edited;
        Robot r([&] {
            HWND dlg = waitForPanel(IDOK);
            // Pixels may be read only after the panel has handled its input and painted; without
            // this the title could be missing by chance.
            settle(dlg);
            // The title must lie in a box of 105 by 14 layout units. From x = 240 that reaches
            // 345, just inside the layout width of 350.
            EXPECT_TRUE(colourIn(dlg, layout, {c.at.x, c.at.y, c.at.x + 105, c.at.y + 14}, title));
            EXPECT_FALSE(colourIn(dlg, layout, {20, c.at.y, 125, c.at.y + 14}, title));  // the strip's left end
            pressContinue(dlg);
        });
        EXPECT_TRUE(zelvar::platformSeam().runDialog(c.dialog, nullptr));
        r.join();
    }
    // The loop ended with a null instance; the fixture's own one is put back before the collider
    // goes.
    zelvar::editedInstance = inst;
    zelvar::editedAgeShader = nullptr;
    zelvar::collideDestroy(collider);
}
