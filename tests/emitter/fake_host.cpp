// The recording host and seam of the emitter's unit tests.
#include "tests/emitter/fake_host.h"

#include "emitter/emitter_handler.h"
#include "emitter/random.h"
#include "emitter/servers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fakehost {

// Plays the animation host for a test: static service tables answer from one current Host, and a
// seam writes what the module shows into one log. Fixture resets that state, installs the seam and
// starts the module record, so it has to exist before activateEmitter runs. The activation calls
// globalFunction for each service it wants, and later calls through the service tables look items
// up in the same Host. loadLines and saveLines then drive the activated handler with lines kept in
// vectors. Because all of this is file-level state, two Fixtures alive at once would share and
// reset each other's host and log.
static SeamLog seamLog;

// The seam every test of this program sees, recording into seamLog.
namespace {
class RecordingSeam : public zelvar::WindowSeam {
public:
    void showMessage(const char *text, zelvar::BoxStyle style) override {
        // A std::string cannot be built from a null pointer, so a null text is logged as an empty
        // one.
        seamLog.boxes.push_back({text ? text : "", style});
    }
    void beep() override { ++seamLog.beeps; }
    void *openProgress(void *, const char *caption) override {
        seamLog.progressOpened.push_back(caption);
        // The address of a static gives a non-null handle without allocating. It is the same for
        // every window, so the log cannot tell two open windows apart.
        static int token;
        return &token;
    }
    void reportProgress(void *, int done, int total) override { seamLog.progress.emplace_back(done, total); }
    void closeProgress(void *) override { ++seamLog.progressClosed; }
    bool runDialog(const char *name, void *) override {
        seamLog.dialogs.push_back(name);
        return seamLog.dialogsSucceed;
    }
    void chooseDrawingCalls() override {}
};
RecordingSeam recordingSeam;
}  // namespace
static Host *current = nullptr;
static Host fallback;

SeamLog &seam() { return seamLog; }
Host &host() { return current ? *current : fallback; }

// The pointer leads into the map and holds until that item is erased or Fixture replaces the host;
// adding other items does not move it.
static Item *find(LWItemID id) {
    auto it = host().items.find(id);
    return it == host().items.end() ? nullptr : &it->second;
}

static const char *objectFilename(LWItemID) { return "object.lwo"; }
static int32_t objectPoints(LWItemID id) { return find(id) ? find(id)->points : 0; }
static int32_t objectPolygons(LWItemID id) { return objectPoints(id); }
static const LWObjectInfo objectInfo{objectFilename, objectPoints, objectPolygons};

static LWItemID itemFirst(int32_t, LWItemID) { return nullptr; }
static LWItemID itemNext(LWItemID) { return nullptr; }
static const char *itemName(LWItemID) { return "item"; }
static void itemParam(LWItemID id, int32_t code, double t, double out[3]) {
    zelvar::Vec3 v;
    // Items have no parent here, so local and world position get the same answer. An unknown item
    // or code leaves v at its default.
    if (const Item *item = find(id)) switch (code) {
            case LWIP_POSITION:
            case LWIP_W_POSITION: v = item->worldPosition(t); break;
            case LWIP_RIGHT: v = item->right; break;
            case LWIP_UP: v = item->up; break;
            case LWIP_FORWARD: v = item->forward; break;
            case LWIP_SCALING: v = {1, 1, 1}; break;
            case LWIP_PIVOT: v = item->pivot; break;
            default: break;
        }
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
static const LWItemInfo itemInfo{itemFirst, itemNext, itemName, itemParam};

static void messageInfo(const char *, const char *) {}
static void messageError(const char *text, const char *) { host().errors.push_back(text ? text : ""); }
static const LWMessageFuncs messages{messageInfo, messageError};

static int32_t fileRequest(const char *, char *, char *, char *, int32_t) { return 0; }
static LWSceneInfo sceneInfo{30, 0, 60, 1};

static void *globalFunction(const char *name, int32_t) {
    Host &h = host();
    // Logged before the missing check, so a refused request shows up in asked as well.
    h.asked.push_back(name);
    if (h.missing[name]) return nullptr;
    std::string n = name;
    if (n == LWOBJECTINFO_NAME) return const_cast<LWObjectInfo *>(&objectInfo);
    if (n == LWITEMINFO_NAME) return const_cast<LWItemInfo *>(&itemInfo);
    if (n == LWMESSAGES_NAME) return const_cast<LWMessageFuncs *>(&messages);
    if (n == HOSTDISPLAYINFO_NAME) return &h.display;
    if (n == LWFILEREQ_NAME) return reinterpret_cast<void *>(&fileRequest);
    if (n == LWSCENEINFO_NAME) {
        // The rate is copied when the service is asked for; a later change to framesPerSecond
        // reaches the module's table with the next request.
        sceneInfo.framesPerSecond = h.framesPerSecond;
        return &sceneInfo;
    }
    return nullptr;
}

GlobalFunc *Host::global() const { return globalFunction; }

Fixture::Fixture() {
    // Static, so current still points at a live Host after the Fixture has gone. The assignment
    // below wipes what an earlier test left in it.
    static Host fresh;
    fresh = Host();
    current = &fresh;
    seamLog = SeamLog();
    zelvar::setWindowSeam(&recordingSeam);
    zelvar::moduleStartup(nullptr);
    zelvar::secondsPerFrame = 1.0 / 30.0;
    zelvar::abortRequested = 0;
    zelvar::forceRecompute = 0;
    zelvar::editedInstance = nullptr;
    zelvar::editedAgeShader = nullptr;
    // These module values are globals that outlive a test; a fixed seed makes each test start from
    // the same draws.
    zelvar::reseed(1);
}

// The loop ends because emitterDestroy unlinks the head it is given. Emitters go before the record
// that lists them, and the seam is removed last so it still covers the shutdown.
Fixture::~Fixture() {
    while (zelvar::moduleState && zelvar::moduleState->emitters) zelvar::emitterDestroy(zelvar::moduleState->emitters);
    zelvar::moduleShutdown(zelvar::moduleState);
    zelvar::setWindowSeam(nullptr);
}

DisplacementHandler activateEmitter(int32_t *result) {
    DisplacementHandler h{};
    int32_t r = zelvar::activateEmitterHandler(HANDLER_VERSION, host().global(), &h, zelvar::moduleState);
    if (result) *result = r;
    return h;
}

namespace {
struct LineReader {
    std::vector<std::string> lines;
    size_t next = 0;
};
}  // namespace

static int32_t readLine(void *data, char *buffer, int32_t max) {
    auto *r = static_cast<LineReader *>(data);
    if (r->next >= r->lines.size()) return -1;
    // The index moves on before the cut, so the rest of a long line is lost: with max 256, a line
    // of 300 characters arrives as 255 plus the terminator.
    const std::string &line = r->lines[r->next++];
    int32_t n = static_cast<int32_t>(line.size());
    if (n > max - 1) n = max - 1;
    std::memcpy(buffer, line.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

size_t loadLines(const DisplacementHandler &h, LWInstance inst, const std::vector<std::string> &lines) {
    LineReader reader{{"Plugin DisplacementHandler 1 ZELVAR"}, 0};
    reader.lines.insert(reader.lines.end(), lines.begin(), lines.end());
    LWLoadState state{LWIO_SCENE, &reader, readLine};
    EXPECT_EQ(nullptr, h.load(inst, &state));
    // The header counts as one read line and is taken off: if the load stops after two given
    // lines, next is 3 and the result is 2.
    return reader.next > 0 ? reader.next - 1 : 0;
}

static void writeLine(void *data, const char *text, int32_t length) {
    static_cast<std::vector<std::string> *>(data)->emplace_back(text, static_cast<size_t>(length));
}

std::vector<std::string> saveLines(const DisplacementHandler &h, LWInstance inst) {
    std::vector<std::string> lines;
    LWSaveState state{LWIO_SCENE, &lines, writeLine};
    EXPECT_EQ(nullptr, h.save(inst, &state));
    return lines;
}

}  // namespace fakehost
