/*
 * Prepares the module for each panel test and lets the test see which cursor confinement the
 * panels asked for. Cursor requests pass through a recording function into a shared list under a
 * mutex, since panel and robot run on different threads. One environment installs the Win32 seam
 * for the whole program, while each test gets its own module state and instance.
 */
#include "tests/win32/emitter_panels/panel_fixture.h"

namespace robot {

namespace {

std::mutex clipMutex;
std::vector<ClipRequest> requests;

// Notes the request, then passes it on, so the cursor is really confined. A null rectangle means
// release and is stored as freed with an empty RECT.
BOOL WINAPI recordClip(const RECT *r) {
    {
        std::lock_guard<std::mutex> lock(clipMutex);
        requests.push_back({r == nullptr, r ? *r : RECT{}});
    }
    return ClipCursor(r);
}

// Every test of the program runs on the module's Win32 seam, as the loaded module does.
class Win32SeamEnvironment : public ::testing::Environment {
    void SetUp() override { zelvar::setWindowSeam(&zelvar::platformSeam()); }
    void TearDown() override { zelvar::setWindowSeam(nullptr); }
};
::testing::Environment *const seamEnvironment = ::testing::AddGlobalTestEnvironment(new Win32SeamEnvironment);

void writeLine(void *data, const char *text, int32_t length) {
    // Builds the string from the given length, so the text needs no terminator.
    static_cast<std::vector<std::string> *>(data)->emplace_back(text, size_t(length));
}

}  // namespace

void ClipWatch::start() {
    std::lock_guard<std::mutex> lock(clipMutex);
    // Drops requests left by an earlier test, so last() is empty until a panel asks.
    requests.clear();
    zelvar::panels::clipCursorFn = recordClip;
}

void ClipWatch::stop() { zelvar::panels::clipCursorFn = ClipCursor; }

std::optional<ClipRequest> ClipWatch::last() {
    std::lock_guard<std::mutex> lock(clipMutex);
    if (requests.empty()) return std::nullopt;
    return requests.back();
}

std::vector<ClipRequest> ClipWatch::all() {
    std::lock_guard<std::mutex> lock(clipMutex);
    return requests;
}

bool sameRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT windowRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

std::vector<std::string> savedLines(zelvar::EmitterInstance &inst) {
    std::vector<std::string> lines;
    LWSaveState save{LWIO_SCENE, &lines, writeLine};
    zelvar::emitterSave(&inst, &save);
    return lines;
}

namespace {

LWItemID noItem(int32_t, LWItemID) { return nullptr; }
LWItemID noNext(LWItemID) { return nullptr; }
const char *emitterName(LWItemID) { return "emitter"; }
void atOrigin(LWItemID, int32_t code, double, double out[3]) {
    // Zeroes the vector first; codes not handled below, such as position, keep that zero.
    out[0] = out[1] = out[2] = 0;
    if (code == LWIP_RIGHT) out[0] = 1;
    if (code == LWIP_UP) out[1] = 1;
    if (code == LWIP_FORWARD) out[2] = 1;
    if (code == LWIP_SCALING) out[0] = out[1] = out[2] = 1;
}

}  // namespace

const LWItemInfo originItems{noItem, noNext, emitterName, atOrigin};

void PanelTest::SetUp() {
    state = zelvar::moduleStartup(nullptr);
    ASSERT_NE(state, nullptr);
    inst = static_cast<zelvar::EmitterInstance *>(zelvar::emitterCreate());
    ASSERT_NE(inst, nullptr);
    // Must be set before a panel opens, as the panels edit this instance.
    zelvar::editedInstance = inst;
    ClipWatch::start();
}

void PanelTest::TearDown() {
    // Undoes SetUp in reverse, so the instance is destroyed while the module state still exists.
    ClipWatch::stop();
    zelvar::editedInstance = nullptr;
    if (inst) zelvar::emitterDestroy(inst);
    zelvar::moduleShutdown(state);
}

}  // namespace robot
