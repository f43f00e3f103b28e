// The playback module's option panels and reading-progress dialog, opened from their
// activations in the built QuandraPlay.p and driven by a robot thread as a user would.
#include "host/lwhost.h"
#include "playback/panels/resource_ids.h"
#include "tests/playback/qmf_writer.h"
#include "tests/winkit/robot.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Message boxes are awaited and taken under this title, so it must match what the module puts on
// its boxes character for character.
const char *const TITLE = "QUANDREL.DLL";
// runPanel finds a panel by its caption, so each of these three belongs with one activation class:
// DisplacementInterface, ShaderInterface and ItemMotionInterface in this order.
const char *const displacementCaption = "Quandrel Displacement Options";
const char *const shaderCaption = "Quandrel Shader Options";
const char *const itemMotionCaption = "Quandrel Item Motion Options";

// The host as the panels see it: a main window, a file requester answering from a queue, and
// the scene's frame rate.
struct FakeHost {
    HWND window = nullptr;
    HostDisplayInfo display{};
    // The rate of 24 is relied on by the Escape test, which expects 0.25 s to land on file frame
    // 6. Changing it moves that expected position.
    LWSceneInfo scene{24.0, 1, 60, 1};
    // Consumed from the front, one per request. An empty queue makes the requester answer 0, as if
    // nothing had been chosen.
    std::deque<std::string> answers;
    // The folder as the module passed it in, recorded before the answer overwrites the same
    // buffer.
    std::vector<std::string> foldersOffered;
    // Unlike the two queues above, this is not cleared between tests, so a test should look at the
    // last entry and not at the count.
    std::vector<std::string> titles;
};

// Global because the module gets plain function pointers and raw addresses from it, with no user
// pointer through which a test could pass its own host.
FakeHost host;

// Stands in for the host's file dialog. It records the request first, even when there is no answer
// left, then splits the queued path into the three output buffers. Length is taken as the capacity
// of each of them, and snprintf cuts a longer string to fit.
int32_t fileRequest(const char *title, char *name, char *path, char *fullName, int32_t length) {
    host.titles.push_back(title);
    host.foldersOffered.push_back(path);
    if (host.answers.empty()) return 0;
    std::string answer = host.answers.front();
    host.answers.pop_front();
    // Both separators count, since answers may mix them. For C:\a\b.qmf the folder is C:\a and the
    // name b.qmf. Without a separator the folder is empty, and slash + 1 wraps round to 0 so that
    // the whole answer becomes the name.
    std::size_t slash = answer.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? "" : answer.substr(0, slash);
    std::snprintf(path, std::size_t(length), "%s", folder.c_str());
    std::snprintf(name, std::size_t(length), "%s", answer.substr(slash + 1).c_str());
    std::snprintf(fullName, std::size_t(length), "%s", answer.c_str());
    return 1;
}

// The service lookup handed to each activation. It compares names, ignores the second argument and
// gives null for a service this host does not offer. The addresses returned point at globals, so
// they stay valid for as long as the module is loaded.
void *global(const char *name, int32_t) {
    std::string service = name;
    if (service == HOSTDISPLAYINFO_NAME) return &host.display;
    if (service == LWFILEREQ_NAME) return reinterpret_cast<void *>(&fileRequest);
    if (service == LWSCENEINFO_NAME) return &host.scene;
    return nullptr;
}

// The loaded plugin and what the tests need from it. SetUpTestSuite fills it in order: library,
// descriptor, serverData, then the three handler tables, each of which is written by its own
// activation and afterwards called directly by the tests.
struct Module {
    HMODULE library = nullptr;
    const ModuleDescriptor *descriptor = nullptr;
    // Returned by the module's startup and passed back on each activation, so startup has to come
    // first.
    void *serverData = nullptr;
    DisplacementHandler displacement{};
    ShaderHandler shader{};
    ItemMotionHandler itemMotion{};

    // Walks the module's server table up to the record with a null class name, which ends it. An
    // unknown name gives null and the callers here call the result at once, so they must pass
    // names the module lists.
    ActivateFunc *server(const char *className) const {
        for (const ServerRecord *s = descriptor->serverDefs; s->className; ++s)
            if (std::strcmp(s->className, className) == 0) return s->activate;
        return nullptr;
    }
};

Module module;

// The folder sits beside the bin folder, not in it. CreateDirectory simply fails when the folder
// is already there, which is why its result is ignored.
std::string filesFolder() {
    const char *bin = std::getenv("ZELVAR_BIN");
    std::string folder = std::string(bin ? bin : ".") + "/../playback_panel_files";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Resolves the bin/.. part and turns the slashes round, so C:\b\bin/../x.qmf becomes C:\b\x.qmf.
// The tests compare this text with what panels and saved settings show, and the progress test
// takes its first three characters as the drive root.
std::string absolute(const std::string &path) {
    char full[MAX_PATH] = {};
    _fullpath(full, path.c_str(), sizeof full);
    return full;
}

// Writes the file once and reuses it in later tests and runs. The name must therefore stand for
// one fixed content: ten_by_five.qmf has 10 frames of 5 particles wherever it is asked for. Other
// counts under an existing name would be silently ignored, so give changed content a new name.
std::string motionFile(const std::string &name, uint32_t particles, uint32_t frames) {
    std::string path = absolute(filesFolder() + "/" + name);
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        qmftest::writeFile(path, qmftest::countingFile(particles, frames));
    return path;
}

// Runs a handler's save callback against a fake save state and collects each line it writes. The
// tests use this to see what an instance holds, since its data is otherwise opaque to them.
std::vector<std::string> savedLines(LWError (*save)(LWInstance, const LWSaveState *), LWInstance instance) {
    std::vector<std::string> lines;
    // The lambda captures nothing, so it converts to the plain function pointer the state wants.
    // The vector travels through the data pointer instead.
    LWSaveState state{LWIO_SCENE, &lines, [](void *data, const char *text, int32_t length) {
                          // The given length may count closing zero bytes. They are stripped
                          // below, because a std::string keeps them and would then differ from the
                          // expected text.
                          std::string line(text, std::size_t(length));
                          while (!line.empty() && line.back() == '\0') line.pop_back();
                          static_cast<std::vector<std::string> *>(data)->push_back(line);
                      }};
    save(instance, &state);
    return lines;
}

// Compares whole lines, so FirstFrame 1 is not found in FirstFrame 10.
bool hasLine(const std::vector<std::string> &lines, const std::string &line) {
    for (const auto &l : lines)
        if (l == line) return true;
    return false;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string all;
    for (const auto &l : lines) all += l + " | ";
    return all;
}

// The reverse of savedLines: feeds prepared lines to a handler's load callback. Tests use it to
// give an instance its motion file without opening a panel, and close the list with QuandraEnd.
void loadLines(LWError (*load)(LWInstance, const LWLoadState *), LWInstance instance,
               const std::vector<std::string> &lines) {
    // Lives on this stack frame and borrows the caller's lines, so it serves load only while that
    // call runs.
    struct Reader {
        const std::vector<std::string> *lines;
        std::size_t next = 0;
    } reader{&lines};
    LWLoadState state{LWIO_SCENE, &reader, [](void *data, char *buffer, int32_t max) -> int32_t {
                          auto *r = static_cast<Reader *>(data);
                          // A negative length tells the reader that the lines are used up. It
                          // differs from 0, which is what an empty line would return.
                          if (r->next >= r->lines->size()) return -1;
                          // Text longer than the buffer is cut, and the length returned below is
                          // measured on what was really copied.
                          std::snprintf(buffer, std::size_t(max), "%s", (*r->lines)[r->next++].c_str());
                          return int32_t(std::strlen(buffer));
                      }};
    load(instance, &state);
}

// Opens a panel from its activation while `drive` works it from a second thread; a guard
// cancels the panel when the robot is done or lost.
int32_t runPanel(const char *className, void *instance, const char *caption, const std::function<void(HWND)> &drive,
                 bool *found = nullptr) {
    // The robot must be running before the activation is called, because that call stays in the
    // panel's modal loop until the panel closes. All window work in drive therefore happens on
    // this second thread while the test's own thread serves the messages.
    std::thread robotThread([&] {
        HWND panel = robot::waitForDialog(caption);
        if (found) *found = panel != nullptr;
        // Without a panel, drive is not run, and the values a test collects keep their initial
        // state.
        if (!panel) return;
        drive(panel);
        // The panel may already be gone if drive closed it. When drive leaves it open, as the
        // second opening in the repeat count test does, this posted cancel is what ends the modal
        // loop.
        if (::IsWindow(panel)) ::PostMessageA(panel, WM_COMMAND, IDCANCEL, 0);
    });
    int32_t result = module.server(className)(HANDLER_VERSION, global, instance, module.serverData);
    // Joining before returning means that whatever drive wrote into the test's locals is complete
    // and visible when the test checks it.
    robotThread.join();
    return result;
}

// Reads the control's own enabled flag. A control in a disabled panel still counts as enabled, and
// an id the panel does not have counts as disabled.
bool enabled(HWND panel, int id) { return ::IsWindowEnabled(::GetDlgItem(panel, id)) != 0; }

// Waits for the window to be destroyed, so drive does not return while the close is still under
// way and the cancel in runPanel finds nothing to do.
void clickAndWaitClosed(HWND panel, int id) {
    robot::click(panel, id);
    robot::waitUntil([&] { return !::IsWindow(panel); });
}

}  // namespace

class PlaybackPanels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The module is kept for the whole process. When the suite is set up again, as with
        // repeated runs, this avoids a second load, startup and round of activations.
        if (module.library) return;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "FakeHostWindow";
        ::RegisterClassA(&wc);
        // Visible and enabled, because the first test checks that the modal loop leaves this
        // window enabled again.
        host.window = ::CreateWindowA("FakeHostWindow", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 300, 200,
                                      nullptr, nullptr, wc.hInstance, nullptr);
        host.display.instance = wc.hInstance;
        host.display.window = host.window;
        std::string path = std::string(std::getenv("ZELVAR_BIN")) + "/QuandraPlay.p";
        module.library = ::LoadLibraryA(path.c_str());
        ASSERT_NE(nullptr, module.library) << path;
        // The exported symbol is a data object and not a function, so its address is cast straight
        // to a descriptor pointer.
        module.descriptor =
            reinterpret_cast<const ModuleDescriptor *>(::GetProcAddress(module.library, "_mod_descrip"));
        ASSERT_NE(nullptr, module.descriptor);
        module.serverData = module.descriptor->startup();
        ASSERT_NE(nullptr, module.serverData);
        // These three activations fill the handler tables. The interface activations run later
        // through runPanel, with an instance made by the matching create in place of the table.
        ASSERT_EQ(
            AFUNC_OK,
            module.server("DisplacementHandler")(HANDLER_VERSION, global, &module.displacement, module.serverData));
        ASSERT_EQ(AFUNC_OK, module.server("ShaderHandler")(HANDLER_VERSION, global, &module.shader, module.serverData));
        ASSERT_EQ(AFUNC_OK,
                  module.server("ItemMotionHandler")(HANDLER_VERSION, global, &module.itemMotion, module.serverData));
    }
    // An answer left unused by one test must not feed the next, and the folder count in the
    // sharing test assumes an empty list at the start.
    void SetUp() override {
        host.answers.clear();
        host.foldersOffered.clear();
    }
};

TEST_F(PlaybackPanels, DisplacementPanelWithoutAFileShowsNothingToEdit) {
    LWInstance instance = module.displacement.create();
    std::vector<std::string> usage;
    std::vector<std::string> texts;
    std::vector<int> enabledIds;
    std::string help;
    bool found = false;
    int32_t result = runPanel(
        "DisplacementInterface", instance, displacementCaption,
        [&](HWND panel) {
            for (int id : {IDC_USAGE_START, IDC_USAGE_END, IDC_FIRST_FRAME, IDC_LAST_FRAME, IDC_REPEAT})
                usage.push_back(robot::text(panel, id));
            for (int id : {IDC_FILE_NAME, IDC_FRAME_COUNT, IDC_PATH_COUNT}) texts.push_back(robot::text(panel, id));
            // Collects the ids that are enabled, in this order, so one comparison covers both
            // sides: Load, Continue and Help must be on the list and the other twelve must not,
            // the text labels included.
            for (int id : {IDC_LOAD, IDC_FILE_NAME, IDC_FRAME_COUNT, IDC_PATH_COUNT, IDC_USAGE_START, IDC_USAGE_END,
                           IDC_REPEAT, IDC_FIRST_FRAME, IDC_LAST_FRAME, IDC_DEAD_X, IDC_DEAD_Y, IDC_DEAD_Z,
                           IDC_PLACE_BEHIND_CAMERA, IDC_CONTINUE, IDC_PANEL_HELP})
                if (enabled(panel, id)) enabledIds.push_back(id);
            robot::paintNow(panel);
            robot::screenshot(panel, "displacement_panel_no_file");
            // Help opens a message box over the panel. It has to be taken away before Escape is
            // pressed, or the key would not reach the panel.
            robot::click(panel, IDC_PANEL_HELP);
            help = robot::takeMessageBox(TITLE);
            robot::press(panel, VK_ESCAPE);
            robot::waitUntil([&] { return !::IsWindow(panel); });
        },
        &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(AFUNC_OK, result);
    EXPECT_EQ((std::vector<std::string>{"0", "0", "0", "0", "0"}), usage);
    EXPECT_EQ((std::vector<std::string>{"Name: n/a", "Frames: n/a", "Paths: n/a"}), texts);
    EXPECT_EQ((std::vector<int>{IDC_LOAD, IDC_CONTINUE, IDC_PANEL_HELP}), enabledIds);
    EXPECT_EQ("Help Not Available At This Time.", help);
    EXPECT_TRUE(::IsWindowEnabled(host.window));  // the modal loop gave it back
    module.displacement.destroy(instance);
}

TEST_F(PlaybackPanels, LoadChoosesAFileThroughTheHostRequester) {
    std::string path = motionFile("ten_by_five.qmf", 5, 10);
    LWInstance instance = module.displacement.create();
    host.answers.push_back(path);
    std::vector<std::string> texts;
    std::vector<std::string> usage;
    bool usageEnabled = false, deadSpotEnabled = false;
    runPanel("DisplacementInterface", instance, displacementCaption, [&](HWND panel) {
        robot::click(panel, IDC_LOAD);
        // The file is read on the panel's thread after the click, so the robot waits for the label
        // to change before it reads anything else.
        robot::waitUntil([&] { return robot::text(panel, IDC_FRAME_COUNT) != "Frames: n/a"; });
        for (int id : {IDC_FILE_NAME, IDC_FRAME_COUNT, IDC_PATH_COUNT}) texts.push_back(robot::text(panel, id));
        for (int id : {IDC_USAGE_START, IDC_USAGE_END, IDC_FIRST_FRAME, IDC_LAST_FRAME, IDC_REPEAT})
            usage.push_back(robot::text(panel, id));
        usageEnabled =
            enabled(panel, IDC_USAGE_START) && enabled(panel, IDC_REPEAT) && enabled(panel, IDC_PLACE_BEHIND_CAMERA);
        deadSpotEnabled = enabled(panel, IDC_DEAD_X) && enabled(panel, IDC_DEAD_Y) && enabled(panel, IDC_DEAD_Z);
        robot::paintNow(panel);
        robot::screenshot(panel, "displacement_panel_with_file");
        clickAndWaitClosed(panel, IDC_CONTINUE);
    });
    ASSERT_EQ(1u, host.titles.size() >= 1 ? 1u : 0u);
    // The last title belongs to this load, since older ones from other tests may still be in the
    // list.
    EXPECT_EQ("Access Particle Motion Data File", host.titles.back());
    EXPECT_EQ((std::vector<std::string>{"Name: " + path, "Frames: 10", "Paths: 5"}), texts);
    // Ten frames are numbered from 0, so both end fields become 9. The order is usage start, usage
    // end, first frame, last frame, repeat.
    EXPECT_EQ((std::vector<std::string>{"0", "9", "0", "9", "0"}), usage);
    EXPECT_TRUE(usageEnabled);
    EXPECT_TRUE(deadSpotEnabled);
    auto lines = savedLines(module.displacement.save, instance);
    EXPECT_TRUE(hasLine(lines, "MotionDataFile " + path)) << joined(lines);
    module.displacement.destroy(instance);
}

// One case of a refused Continue: what is typed, in order, the message expected, the field that
// must get the focus, and the lines that show how far storing had got.
struct StoreFailure {
    std::vector<std::pair<int, const char *>> typed;
    const char *message;
    int focusId;
    std::vector<std::string> storedLines;  // in the saved settings after Escape
};

// Storing goes field by field and is not undone by a refusal or by the Escape after it. With first
// frame 10 and last frame 5 both are saved, although 10 is outside 0 to 5. With 1.5 and x1 in the
// dead spot, x is saved as 1.5 while y stays 0.
TEST_F(PlaybackPanels, DisplacementStoreStopsAtTheFirstBadField) {
    std::string path = motionFile("ten_by_five.qmf", 5, 10);
    // A failed range check puts the focus on the field it checks, not on the field read last.
    const StoreFailure cases[] = {
        {{{IDC_FIRST_FRAME, "10"}, {IDC_LAST_FRAME, "5"}},
         "Please enter an integer between 0 and 5.",
         IDC_FIRST_FRAME,
         {"FirstFrame 10", "LastFrame 5"}},
        {{{IDC_USAGE_START, "2"}, {IDC_FIRST_FRAME, "abc"}},
         "Please enter an integer.",
         IDC_FIRST_FRAME,
         {"Usage 2 9 0", "FirstFrame 0"}},
        {{{IDC_DEAD_X, "1.5"}, {IDC_DEAD_Y, "x1"}},
         "Please enter a number.",
         IDC_DEAD_Y,
         {"DeadSpot 1.500000 0.000000 0.000000"}},
        {{{IDC_USAGE_END, "10"}}, "Please enter an integer between 0 and 9.", IDC_USAGE_END, {"Usage 0 10 0"}},
        {{{IDC_USAGE_START, "5"}, {IDC_USAGE_END, "4"}},
         "Please enter an integer between 0 and 4.",
         IDC_USAGE_START,
         {"Usage 5 4 0"}},
    };
    for (const auto &c : cases) {
        // A new instance for each case, because values stored by a refused Continue would
        // otherwise show up in the next one.
        LWInstance instance = module.displacement.create();
        loadLines(module.displacement.load, instance, {"MotionDataFile " + path, "QuandraEnd"});
        std::string message;
        bool open = false, focused = false;
        runPanel("DisplacementInterface", instance, displacementCaption, [&](HWND panel) {
            for (auto [id, text] : c.typed) robot::setText(panel, id, text);
            robot::click(panel, IDC_CONTINUE);
            message = robot::takeMessageBox(TITLE);
            HWND field = ::GetDlgItem(panel, c.focusId);
            // The focus moves only after the message box has been dismissed, so it is awaited
            // rather than read once.
            focused = robot::waitForFocus(panel, field);
            open = ::IsWindowVisible(panel) != 0;
            // Comparing addresses picks out the first case, which works because c is a reference
            // into the array. A copy would never match.
            if (&c == &cases[0]) {
                robot::paintNow(panel);
                robot::screenshot(panel, "displacement_panel_range_focus");
            }
            robot::press(panel, VK_ESCAPE);
            robot::waitUntil([&] { return !::IsWindow(panel); });
        });
        EXPECT_EQ(c.message, message);
        EXPECT_TRUE(open) << c.message;
        EXPECT_TRUE(focused) << c.message << " focus " << c.focusId;
        auto lines = savedLines(module.displacement.save, instance);
        for (const auto &line : c.storedLines) EXPECT_TRUE(hasLine(lines, line)) << line << " in " << joined(lines);
        module.displacement.destroy(instance);
    }
}

// The count wraps modulo 65536 without a message: 65536 is kept as 0, 65537 as 1 and -1 as 65535.
// Each result is checked twice, in the saved line and in the field when the panel is opened again.
TEST_F(PlaybackPanels, RepeatCountIsKeptIn16Bits) {
    std::string path = motionFile("ten_by_five.qmf", 5, 10);
    const struct {
        const char *typed;
        const char *stored;
    } cases[] = {{"65536", "0"}, {"-1", "65535"}, {"7", "7"}, {"65537", "1"}};
    for (const auto &c : cases) {
        LWInstance instance = module.displacement.create();
        loadLines(module.displacement.load, instance, {"MotionDataFile " + path, "QuandraEnd"});
        runPanel("DisplacementInterface", instance, displacementCaption, [&](HWND panel) {
            robot::setText(panel, IDC_REPEAT, c.typed);
            clickAndWaitClosed(panel, IDC_CONTINUE);
        });
        auto lines = savedLines(module.displacement.save, instance);
        EXPECT_TRUE(hasLine(lines, std::string("Usage 0 9 ") + c.stored)) << c.typed << ": " << joined(lines);
        std::string shown;
        // Only reads the field. The panel is left open here and closed by the cancel in runPanel.
        runPanel("DisplacementInterface", instance, displacementCaption,
                 [&](HWND panel) { shown = robot::text(panel, IDC_REPEAT); });
        EXPECT_EQ(c.stored, shown) << c.typed;
        module.displacement.destroy(instance);
    }
}

TEST_F(PlaybackPanels, PlaceBehindCameraDisablesTheDeadSpotAndWarnsWhenChecked) {
    std::string path = motionFile("ten_by_five.qmf", 5, 10);
    LWInstance instance = module.displacement.create();
    loadLines(module.displacement.load, instance, {"MotionDataFile " + path, "QuandraEnd"});
    std::string warning;
    // Each flag starts at the value that fails its check, so a robot that never reached the panel
    // cannot make the test pass.
    bool deadSpotAfterCheck = true, deadSpotAfterUncheck = false, warnedOnUncheck = true;
    runPanel("DisplacementInterface", instance, displacementCaption, [&](HWND panel) {
        robot::click(panel, IDC_PLACE_BEHIND_CAMERA);
        warning = robot::takeMessageBox(TITLE);
        // Joined with or, so a single field left enabled fails the check. The test after
        // unchecking uses and, because there all three must be back.
        deadSpotAfterCheck = enabled(panel, IDC_DEAD_X) || enabled(panel, IDC_DEAD_Y) || enabled(panel, IDC_DEAD_Z);
        robot::click(panel, IDC_PLACE_BEHIND_CAMERA);
        // Unchecking should bring no box, which can only be shown by waiting a while, here 500 ms.
        // If one does come it is taken on the next line, so that it does not block the remaining
        // steps.
        warnedOnUncheck = robot::messageBoxAppears(TITLE, 500);
        if (warnedOnUncheck) robot::takeMessageBox(TITLE);
        deadSpotAfterUncheck = enabled(panel, IDC_DEAD_X) && enabled(panel, IDC_DEAD_Y) && enabled(panel, IDC_DEAD_Z);
        // A third click leaves the box checked for the picture and for the saved line looked up
        // after Escape.
        robot::click(panel, IDC_PLACE_BEHIND_CAMERA);
        robot::takeMessageBox(TITLE);
        robot::paintNow(panel);
        robot::screenshot(panel, "displacement_panel_behind_camera");
        robot::press(panel, VK_ESCAPE);
        robot::waitUntil([&] { return !::IsWindow(panel); });
    });
    EXPECT_EQ(
        "Warning: Dead particles may not always be behind the camera\n"
        "when an item motion plugin or targeting is used.",
        warning);
    EXPECT_FALSE(deadSpotAfterCheck);
    EXPECT_FALSE(warnedOnUncheck);
    EXPECT_TRUE(deadSpotAfterUncheck);
    // Stored by the click: Escape keeps it.
    EXPECT_TRUE(hasLine(savedLines(module.displacement.save, instance), "DeadBehindCamera 1"));
    module.displacement.destroy(instance);
}

// Escape treats the two kinds of change differently. The file chosen with Load belongs to the
// instance at once and stays, while the 3 and the 42 typed afterwards exist only in the fields and
// are lost. Contrast this with a refused Continue, which does store values.
TEST_F(PlaybackPanels, EscapeDropsTypedValuesKeepsTheLoadedFileAndCopiesTheFrameRate) {
    std::string path = motionFile("ten_by_five.qmf", 5, 10);
    LWInstance instance = module.displacement.create();
    host.answers.push_back(path);
    runPanel("DisplacementInterface", instance, displacementCaption, [&](HWND panel) {
        robot::click(panel, IDC_LOAD);
        robot::waitUntil([&] { return robot::text(panel, IDC_FRAME_COUNT) == "Frames: 10"; });
        robot::setText(panel, IDC_FIRST_FRAME, "3");
        robot::setText(panel, IDC_DEAD_X, "42");
        robot::press(panel, VK_ESCAPE);
        robot::waitUntil([&] { return !::IsWindow(panel); });
    });
    auto lines = savedLines(module.displacement.save, instance);
    EXPECT_TRUE(hasLine(lines, "MotionDataFile " + path)) << joined(lines);
    EXPECT_TRUE(hasLine(lines, "FirstFrame 0")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, "DeadSpot 0.000000 0.000000 0.000000")) << joined(lines);
    // At the scene's 24 frames a second, 0.25 s is file frame 6 (at the default 30 it would be 7.5).
    module.displacement.newTime(instance, nullptr, 6, 0.25);
    // Starts zeroed, so the position checked below is what evaluate put there for the time set by
    // newTime.
    LWDisplacementAccess access{};
    module.displacement.evaluate(instance, &access);
    EXPECT_DOUBLE_EQ(6.0, access.pos[0]);
    module.displacement.destroy(instance);
}

// Forty paths make 39 the highest index and ten frames make 9 the highest usage end. The robot
// types one bad value at a time and corrects it before the next Continue, so each message can be
// tied to one field, and the last Continue succeeds.
TEST_F(PlaybackPanels, ItemMotionPanelChecksPathIndexAndUsageAgainstTheFile) {
    std::string path = motionFile("forty_paths.qmf", 40, 10);
    LWInstance instance = module.itemMotion.create();
    loadLines(module.itemMotion.load, instance, {"MotionDataFile " + path, "QuandraEnd"});
    std::vector<std::string> messages;
    std::vector<std::string> texts;
    std::vector<bool> focusedAtFault;  // path index, then usage end
    runPanel("ItemMotionInterface", instance, itemMotionCaption, [&](HWND panel) {
        for (int id : {IDC_FILE_NAME, IDC_FRAME_COUNT, IDC_PATH_COUNT}) texts.push_back(robot::text(panel, id));
        robot::setText(panel, IDC_PATH_INDEX, "40");
        robot::click(panel, IDC_CONTINUE);
        messages.push_back(robot::takeMessageBox(TITLE));
        focusedAtFault.push_back(robot::waitForFocus(panel, ::GetDlgItem(panel, IDC_PATH_INDEX)));
        robot::setText(panel, IDC_PATH_INDEX, "39");
        robot::setText(panel, IDC_USAGE_END, "10");
        robot::click(panel, IDC_CONTINUE);
        messages.push_back(robot::takeMessageBox(TITLE));
        focusedAtFault.push_back(robot::waitForFocus(panel, ::GetDlgItem(panel, IDC_USAGE_END)));
        robot::setText(panel, IDC_USAGE_END, "9");
        robot::setText(panel, IDC_SPIN_SPEED, "12.5");
        robot::click(panel, IDC_AUTO_SPIN);
        // The check mark is awaited so that the picture shows it and Continue finds it set.
        robot::waitUntil([&] { return ::SendDlgItemMessageA(panel, IDC_AUTO_SPIN, BM_GETCHECK, 0, 0) == BST_CHECKED; });
        robot::paintNow(panel);
        robot::screenshot(panel, "item_motion_panel");
        clickAndWaitClosed(panel, IDC_CONTINUE);
    });
    EXPECT_EQ((std::vector<std::string>{"Name: " + path, "Frames: 10", "Paths: 40"}), texts);
    EXPECT_EQ((std::vector<std::string>{"Please enter an integer between 0 and 39.",
                                        "Please enter an integer between 0 and 9."}),
              messages);
    EXPECT_EQ((std::vector<bool>{true, true}), focusedAtFault);
    auto lines = savedLines(module.itemMotion.save, instance);
    EXPECT_TRUE(hasLine(lines, "MotionIndex 39")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, "Usage 0 9 0")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, "AutoSpin 1")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, "SpinSpeed 12.500000")) << joined(lines);
    module.itemMotion.destroy(instance);
}

TEST_F(PlaybackPanels, EnterMovesToTheNextFieldAndNeverCloses) {
    LWInstance instance = module.itemMotion.create();
    std::vector<std::pair<int, int>> moves;  // focus before and after each Enter
    bool openAfter = false;
    runPanel("ItemMotionInterface", instance, itemMotionCaption, [&](HWND panel) {
        ::PostMessageA(panel, WM_NEXTDLGCTL, WPARAM(::GetDlgItem(panel, IDC_USAGE_START)), TRUE);
        // The focus change was posted and not sent, so it happens some time later on the panel's
        // thread.
        robot::waitUntil([&] { return robot::focusOf(panel) == ::GetDlgItem(panel, IDC_USAGE_START); });
        // Twenty presses go well past the first few fields, so that Enter is also tried on other
        // controls and must not close the panel there.
        for (int i = 0; i < 20; ++i) {
            HWND before = robot::focusOf(panel);
            robot::press(panel, VK_RETURN);
            // Gives up after a second. A key press that moved nothing is then recorded with the
            // same id twice, which the loop over moves reports.
            robot::waitUntil([&] { return robot::focusOf(panel) != before; }, 1000);
            moves.emplace_back(::GetDlgCtrlID(before), ::GetDlgCtrlID(robot::focusOf(panel)));
        }
        EXPECT_TRUE(robot::drain(panel));  // every Enter handled
        openAfter = ::IsWindowVisible(panel) != 0;
    });
    ASSERT_EQ(20u, moves.size());
    EXPECT_EQ(std::make_pair(IDC_USAGE_START, IDC_USAGE_END), moves[0]);
    EXPECT_EQ(std::make_pair(IDC_USAGE_END, IDC_REPEAT), moves[1]);
    EXPECT_EQ(std::make_pair(IDC_REPEAT, IDC_FIRST_FRAME), moves[2]);
    for (auto [before, after] : moves) EXPECT_NE(before, after);
    EXPECT_TRUE(openAfter);
    module.itemMotion.destroy(instance);
}

// A folder chosen in one panel must be offered by the next, whichever of the three it is. The
// first offer is not compared, because no load in this test came before it.
TEST_F(PlaybackPanels, RequesterFolderIsSharedBetweenThePanels) {
    std::string first = motionFile("ten_by_five.qmf", 5, 10);
    std::string folder = first.substr(0, first.find_last_of("\\/"));
    LWInstance displacement = module.displacement.create();
    LWInstance shader = module.shader.create();
    LWInstance item = module.itemMotion.create();
    // One answer for each panel, all the same file, used up in the order of the loads below.
    host.answers = {first, first, first};
    std::vector<std::string> shaderTexts;
    auto load = [&](const char *cls, LWInstance inst, const char *caption, std::vector<std::string> *texts) {
        runPanel(cls, inst, caption, [&](HWND panel) {
            robot::click(panel, IDC_LOAD);
            robot::waitUntil([&] { return robot::text(panel, IDC_FRAME_COUNT) == "Frames: 10"; });
            if (texts)
                for (int id : {IDC_FILE_NAME, IDC_FRAME_COUNT, IDC_PATH_COUNT})
                    texts->push_back(robot::text(panel, id));
            if (texts) {
                robot::paintNow(panel);
                robot::screenshot(panel, "shader_panel");
            }
        });
    };
    load("DisplacementInterface", displacement, displacementCaption, nullptr);
    load("ShaderInterface", shader, shaderCaption, &shaderTexts);
    load("ItemMotionInterface", item, itemMotionCaption, nullptr);
    ASSERT_EQ(3u, host.foldersOffered.size());
    EXPECT_EQ(folder, host.foldersOffered[1]);
    EXPECT_EQ(folder, host.foldersOffered[2]);
    EXPECT_EQ((std::vector<std::string>{"Name: " + first, "Frames: 10", "Paths: 5"}), shaderTexts);
    module.displacement.destroy(displacement);
    module.shader.destroy(shader);
    module.itemMotion.destroy(item);
}

TEST_F(PlaybackPanels, UnreadableChoiceKeepsTheFile) {
    std::string path = motionFile("ten_by_five.qmf", 5, 10);
    LWInstance instance = module.itemMotion.create();
    loadLines(module.itemMotion.load, instance, {"MotionDataFile " + path, "QuandraEnd"});
    // No test creates a file of this name, so the read has to fail.
    host.answers.push_back(absolute(filesFolder() + "/missing.qmf"));
    std::string message, name;
    runPanel("ItemMotionInterface", instance, itemMotionCaption, [&](HWND panel) {
        robot::click(panel, IDC_LOAD);
        message = robot::takeMessageBox(TITLE);
        EXPECT_TRUE(robot::drain(panel));  // the click's handler has run to its end
        name = robot::text(panel, IDC_FILE_NAME);
    });
    EXPECT_EQ("Can not gain read access to .QMF file.\n", message);
    EXPECT_EQ("Name: " + path, name);
    module.itemMotion.destroy(instance);
}

// A modal panel disables the windows of this class while it runs and must afterwards enable only
// those it disabled itself. One window starts enabled and one disabled, to tell this from enabling
// them all.
TEST_F(PlaybackPanels, RequesterWindowsDisabledBeforeStayDisabledAfter) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "WMgrRequest";
    ::RegisterClassA(&wc);
    HWND open = ::CreateWindowA("WMgrRequest", "open", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    HWND closed =
        ::CreateWindowA("WMgrRequest", "closed", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ::EnableWindow(closed, FALSE);
    LWInstance instance = module.shader.create();
    bool openDuring = true, closedDuring = true;
    runPanel("ShaderInterface", instance, shaderCaption, [&](HWND) {
        openDuring = ::IsWindowEnabled(open) != 0;
        closedDuring = ::IsWindowEnabled(closed) != 0;
    });
    EXPECT_FALSE(openDuring);
    EXPECT_FALSE(closedDuring);
    EXPECT_TRUE(::IsWindowEnabled(open));
    EXPECT_FALSE(::IsWindowEnabled(closed));
    ::DestroyWindow(open);
    ::DestroyWindow(closed);
    module.shader.destroy(instance);
}

// Picks the progress dialog out of all top-level windows by its label control, limited to visible
// windows of this process. It stores the handle through the pointer in the second argument and
// returns FALSE to end the search.
static BOOL CALLBACK findProgress(HWND wnd, LPARAM l) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(wnd, &pid);
    if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(wnd) && ::GetDlgItem(wnd, IDC_PROGRESS_LABEL)) {
        *reinterpret_cast<HWND *>(l) = wnd;
        return FALSE;
    }
    return TRUE;
}

TEST_F(PlaybackPanels, ReadingALargeFileShowsProgressAndAbortKeepsTheFramesSoFar) {
    // Large enough that reading is still going on when the robot finds the dialog and clicks
    // Abort. With a small file the dialog could be gone before that.
    const uint32_t frames = 20000;
    std::string folder = filesFolder() + "/a_folder_with_a_rather_long_name_so_the_label_must_shorten_it";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = absolute(folder + "/large.qmf");
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        qmftest::writeFile(path, qmftest::countingFile(50, frames));
    LWInstance instance = module.displacement.create();
    host.answers.push_back(path);
    std::string label, framesText;
    bool sawProgress = false, hidAtOnce = false;
    runPanel("DisplacementInterface", instance, displacementCaption, [&](HWND panel) {
        robot::click(panel, IDC_LOAD);
        HWND progress = nullptr;
        sawProgress = robot::waitUntil([&] {
            ::EnumWindows(findProgress, LPARAM(&progress));
            return progress != nullptr;
        });
        // Leaves the panel to the cancel in runPanel. The assertion after it then reports the
        // missing dialog.
        if (!sawProgress) return;
        label = robot::text(progress, IDC_PROGRESS_LABEL);
        robot::screenshot(progress, "reading_progress");
        robot::click(progress, IDCANCEL);
        hidAtOnce = robot::waitUntil([&] { return !::IsWindow(progress) || !::IsWindowVisible(progress); }, 3000);
        // Hiding the dialog and finishing the load are separate steps. The frame count appears
        // when the frames read so far have been taken over.
        robot::waitUntil([&] { return robot::text(panel, IDC_FRAME_COUNT) != "Frames: n/a"; });
        framesText = robot::text(panel, IDC_FRAME_COUNT);
    });
    ASSERT_TRUE(sawProgress);
    EXPECT_TRUE(hidAtOnce);
    // The label keeps the drive root and the end of the path, with dots between, as in Reading
    // 'C:\...name\large.qmf'... for a longer path.
    EXPECT_EQ(0u, label.find("Reading '" + path.substr(0, 3) + "...")) << label;
    std::string tail = label.substr(label.find("...") + 3);
    ASSERT_GE(tail.size(), 4u);
    tail.resize(tail.size() - 4);  // "'..."
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail) << label;
    // The shortened name is three characters of root, three dots and the tail, hence the 6. It
    // must be shorter than the full path, which proves that something was cut.
    EXPECT_LT(tail.size() + 6, path.size());
    unsigned kept = 0;
    ASSERT_EQ(1, std::sscanf(framesText.c_str(), "Frames: %u", &kept)) << framesText;
    EXPECT_GT(kept, 0u);
    // A count equal to the whole file would mean that the abort came too late or had no effect.
    EXPECT_LT(kept, frames);
    module.displacement.destroy(instance);
}

// Also run on an 8-bit display (label depth8), where the palette's low-colour column applies.
TEST_F(PlaybackPanels, ColoursPushedFaceAndGroovesAcrossReopening) {
    LWInstance instance = module.shader.create();
    std::vector<COLORREF> grooves;  // top and middle rows of the separator, per opening
    COLORREF pushed = 0, expectedPushed = 0, expectedTop = 0, expectedMiddle = 0;
    // Opened three times to show that the colours hold when the panel is created again and not
    // just on the first opening.
    for (int opening = 0; opening < 3; ++opening) {
        runPanel("ShaderInterface", instance, shaderCaption, [&](HWND panel) {
            HWND separator = ::GetDlgItem(panel, IDC_SEPARATOR_1);
            HWND button = ::GetDlgItem(panel, IDC_CONTINUE);
            EXPECT_TRUE(robot::paintNow(panel));
            HDC dc = ::GetDC(separator);
            // Eight bits per pixel or fewer selects the low-colour values in the three lines
            // below.
            bool low = ::GetDeviceCaps(dc, BITSPIXEL) * ::GetDeviceCaps(dc, PLANES) <= 8;
            // The display may be unable to show the exact colour, so the expected value goes
            // through the same nearest match as the pixels read back.
            expectedTop = ::GetNearestColor(dc, low ? RGB(49, 48, 49) : RGB(82, 81, 82));
            expectedMiddle = ::GetNearestColor(dc, low ? RGB(99, 97, 99) : RGB(49, 48, 49));
            expectedPushed = ::GetNearestColor(dc, low ? RGB(255, 255, 100) : RGB(198, 178, 115));
            ::ReleaseDC(separator, dc);
            grooves.push_back(robot::pixel(separator, 20, 0));
            grooves.push_back(robot::pixel(separator, 20, 2));
            if (opening == 2) {
                ::PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
                // The button press was posted, so the state is polled until the button reports
                // itself pushed. Only then is the pushed face painted and read.
                robot::waitUntil([&] { return (::SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; });
                EXPECT_TRUE(robot::paintNow(button));
                pushed = robot::pixel(button, 4, 4);
                // Taken while the button is still held. The release that follows lies outside the
                // button, so it does not count as a click and Continue does not close the panel.
                robot::screenshot(panel, low ? "shader_panel_pushed_8bit" : "shader_panel_pushed");
                ::PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(-50, -50));
            }
        });
    }
    ASSERT_EQ(6u, grooves.size());
    for (int i = 0; i < 3; ++i) {
        // Two entries per opening: the top row at 2 * i and the middle row at 2 * i + 1, so
        // opening 1 has entries 2 and 3.
        EXPECT_EQ(expectedTop, grooves[std::size_t(2 * i)]) << "opening " << i;
        EXPECT_EQ(expectedMiddle, grooves[std::size_t(2 * i + 1)]) << "opening " << i;
    }
    EXPECT_EQ(expectedPushed, pushed);
    module.shader.destroy(instance);
}

namespace {

// How many caption pixels have the colour, in the caption band the panel paints itself.
int captionPixels(HWND panel, COLORREF colour) {
    robot::Picture picture = robot::capture(panel);
    // The two fives cancel, so the band ends at the caption height itself. For a height of 19,
    // rows 5 to 18 are counted, which leaves out the frame above.
    const int bottom = 5 + ::GetSystemMetrics(SM_CYCAPTION) - 5;
    int count = 0;
    for (int y = 5; y < bottom && y < picture.height; ++y)
        for (int x = 5; x < picture.width - 5; ++x)
            if (picture.at(x, y) == robot::word(colour)) ++count;
    return count;
}

}  // namespace

TEST_F(PlaybackPanels, CaptionTextFollowsTheEnabledState) {
    // The panel uses the system colours the other way round from what their names suggest: the
    // inactive caption's text colour while enabled and the active one's while disabled.
    const COLORREF enabledText = ::GetSysColor(COLOR_INACTIVECAPTIONTEXT);
    const COLORREF disabledText = ::GetSysColor(COLOR_CAPTIONTEXT);
    // The test tells the states apart by counting pixels of each colour, which says nothing when
    // both are one colour.
    if (enabledText == disabledText) GTEST_SKIP() << "the system's two caption text colours are the same";
    LWInstance instance = module.shader.create();
    int enabledCount = 0, enabledWrong = 0, disabledCount = 0, disabledWrong = 0;
    bool disabledUnderBox = false;
    runPanel("ShaderInterface", instance, shaderCaption, [&](HWND panel) {
        EXPECT_TRUE(robot::paintNow(panel));
        enabledCount = captionPixels(panel, enabledText);
        enabledWrong = captionPixels(panel, disabledText);
        robot::click(panel, IDC_PANEL_HELP);
        robot::messageBoxAppears(TITLE, 5000);
        disabledUnderBox = !::IsWindowEnabled(panel);
        // The panel is disabled before its caption has been painted again, so the count is polled
        // until the new colour shows. The box must stay up until the counts are taken, because
        // removing it enables the panel again.
        robot::waitUntil([&] { return captionPixels(panel, disabledText) > 20; });  // its caption repainted
        disabledCount = captionPixels(panel, disabledText);
        disabledWrong = captionPixels(panel, enabledText);
        robot::screenshot(panel, "shader_panel_under_message_box");
        robot::takeMessageBox(TITLE);
    });
    EXPECT_TRUE(disabledUnderBox);
    EXPECT_GT(enabledCount, 20);
    EXPECT_EQ(0, enabledWrong);
    EXPECT_GT(disabledCount, 20);
    EXPECT_EQ(0, disabledWrong);
    module.shader.destroy(instance);
}

TEST_F(PlaybackPanels, MessageLoopExportsForwardToTheApplicationObject) {
    using Filter = BOOL(WINAPI *)(MSG *);
    using Idle = void(WINAPI *)();
    // Looked up by name and cast by hand, so the compiler cannot check them: both the signatures
    // and the WINAPI calling convention have to match the exports.
    auto filter = reinterpret_cast<Filter>(::GetProcAddress(module.library, "FilterDllMsg"));
    auto idle = reinterpret_cast<Idle>(::GetProcAddress(module.library, "ProcessDllIdle"));
    ASSERT_NE(nullptr, filter);
    ASSERT_NE(nullptr, idle);
    // Nothing of the module's own owns the host window: the message is left for dispatching.
    MSG key{host.window, WM_KEYDOWN, VK_TAB, 1, 0, {}};
    EXPECT_FALSE(filter(&key));
    idle();
    idle();  // the idle steps end every time
}

namespace {

// Where a colour lies inside a button, away from its bevel and outline.
struct Ink {
    int count = 0;
    // Starts inside out, so the first matching pixel sets all four sides. The right and bottom
    // sides are the last matching pixels themselves and not one past them, as is usual for a RECT.
    RECT box{INT_MAX, INT_MAX, -1, -1};
};

// Leaves out four pixels on each side, since the bevel and outline could share the label's colour.
Ink ink(HWND button, COLORREF colour) {
    robot::Picture picture = robot::capture(button);
    Ink result;
    for (int y = 4; y < picture.height - 4; ++y)
        for (int x = 4; x < picture.width - 4; ++x)
            if (picture.at(x, y) == robot::word(colour)) {
                ++result.count;
                result.box.left = std::min<LONG>(result.box.left, x);
                result.box.top = std::min<LONG>(result.box.top, y);
                result.box.right = std::max<LONG>(result.box.right, x);
                result.box.bottom = std::max<LONG>(result.box.bottom, y);
            }
    return result;
}

// Two boxes that found nothing are equal too, so a comparison only means something together with a
// check on the count.
bool sameBox(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST_F(PlaybackPanels, ButtonLabelStaysPutAndGreysWhenDisabled) {
    const COLORREF text = ::GetSysColor(COLOR_BTNTEXT), grey = ::GetSysColor(COLOR_GRAYTEXT);
    LWInstance instance = module.shader.create();
    Ink normal, pushed, disabled, disabledBlack;
    runPanel("ShaderInterface", instance, shaderCaption, [&](HWND panel) {
        HWND button = ::GetDlgItem(panel, IDC_CONTINUE);
        EXPECT_TRUE(robot::paintNow(panel));
        normal = ink(button, text);
        ::PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        // Capturing before the button reports itself pushed would compare the normal state with
        // itself.
        robot::waitUntil([&] { return (::SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; });
        EXPECT_TRUE(robot::paintNow(button));
        pushed = ink(button, text);
        ::PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(-50, -50));
        // Waits for the release to be handled, so the button is disabled from its normal state and
        // not while it is still held.
        robot::waitUntil([&] { return (::SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) == 0; });
        ::EnableWindow(button, FALSE);
        EXPECT_TRUE(robot::paintNow(button));
        disabled = ink(button, grey);
        disabledBlack = ink(button, text);
        robot::screenshot(panel, "shader_panel_continue_disabled");
        ::EnableWindow(button, TRUE);
    });
    EXPECT_GT(normal.count, 10);
    // Equal count and equal box mean that the label neither moves nor changes shape when pushed.
    EXPECT_EQ(normal.count, pushed.count);
    EXPECT_TRUE(sameBox(normal.box, pushed.box));
    // The same number of grey pixels in the same box shows a label that is only recoloured. The
    // last check adds that nothing of the normal text colour is left beneath it.
    EXPECT_EQ(normal.count, disabled.count);
    EXPECT_TRUE(sameBox(normal.box, disabled.box));
    EXPECT_EQ(0, disabledBlack.count);
    module.shader.destroy(instance);
}
