/*
 * Runs the plugin module inside a test process by playing the LightWave host around it. An
 * EmitterHost installs a recording window seam, starts the module and publishes itself through one
 * file-level pointer; the service tables handed out by globalFunction then answer from that host's
 * items and settings and log what was asked. Because of that shared pointer, only one host can be
 * in use at a time. HandEmitter links a hand-built instance into the module's list, while
 * loadLines and saveLines drive a handler's scene I/O through in-memory lines.
 */
#include "tests/emitter/emitter_host.h"

#include "emitter/collision/collision_handler.h"
#include "emitter/emitter_handler.h"
#include "emitter/random.h"
#include "emitter/servers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace emittertest {

void RecordingSeam::clear() {
    boxes.clear();
    beeps = 0;
    dialogs.clear();
    dialogsSucceed = false;
    progress.clear();
}

void RecordingSeam::showMessage(const char *text, zelvar::BoxStyle style) {
    boxes.push_back({text ? text : "", style});
}

void RecordingSeam::beep() { ++beeps; }

// The handle is the record's position counted from 1, so the first window is not null and handles
// stay good when the vector grows. Calling clear() makes earlier handles stale.
void *RecordingSeam::openProgress(void *, const char *caption) {
    progress.push_back({caption ? caption : "", {}, false});
    return reinterpret_cast<void *>(progress.size());
}

// Turns the handle back into an index; at() throws on a null or stale handle that falls outside
// the list.
void RecordingSeam::reportProgress(void *window, int done, int total) {
    progress.at(reinterpret_cast<size_t>(window) - 1).reports.emplace_back(done, total);
}

void RecordingSeam::closeProgress(void *window) { progress.at(reinterpret_cast<size_t>(window) - 1).closed = true; }

bool RecordingSeam::runDialog(const char *name, void *) {
    dialogs.push_back(name);
    return dialogsSucceed;
}

void RecordingSeam::chooseDrawingCalls() {}

namespace {

// The service callbacks carry no user data, so this is their only way to the host. They use it
// unchecked and may run only between the host's constructor and destructor.
EmitterHost *current = nullptr;

// Uses find rather than operator[], so asking about an unknown item falls back to the shared
// default without adding an entry.
const Item &itemFor(LWItemID id) {
    auto it = current->items.find(id);
    return it == current->items.end() ? current->others : it->second;
}

const LWObjectInfo objectInfo{
    [](LWItemID id) -> const char * {
        // Counted before the lookup, so requests for items without a file count too. The returned
        // text points into the item and lasts only until its file name changes.
        ++current->fileNameRequests;
        const Item &item = itemFor(id);
        return item.file.empty() ? nullptr : item.file.c_str();
    },
    [](LWItemID id) { return itemFor(id).points; },
    [](LWItemID id) { return itemFor(id).points; },
};

const LWItemInfo itemInfo{
    [](int32_t, LWItemID) -> LWItemID { return nullptr; },
    [](LWItemID) -> LWItemID { return nullptr; },
    [](LWItemID) { return "item"; },
    [](LWItemID id, int32_t code, double t, double out[3]) {
        const Item &item = itemFor(id);
        Vec3 v;
        switch (code) {
            // Local and world position give the same answer, as for an item without a parent.
            // Position is the only value here that depends on the time.
            case LWIP_POSITION:
            case LWIP_W_POSITION: v = item.worldPosition(t); break;
            case LWIP_RIGHT: v = item.right; break;
            case LWIP_UP: v = item.up; break;
            case LWIP_FORWARD: v = item.forward; break;
            case LWIP_SCALING: v = {1, 1, 1}; break;
            case LWIP_PIVOT: v = item.pivot; break;
            default: break;
        }
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    },
};

// A missing second line is stored as "(none)", which keeps it distinct from an empty one.
void message(bool error, const char *text, const char *second) {
    current->messages.push_back({error, text ? text : "", second ? second : "(none)"});
}
const LWMessageFuncs messageFuncs{[](const char *text, const char *second) { message(false, text, second); },
                                  [](const char *text, const char *second) { message(true, text, second); }};

int32_t fileRequest(const char *, char *, char *, char *, int32_t) { return 0; }
LWSceneInfo sceneInfo{30, 0, 60, 1};

// The name is logged before the check for missing services, so refused requests show up in asked
// as well.
void *globalFunction(const char *name, int32_t) {
    EmitterHost &h = *current;
    h.asked.push_back(name);
    if (h.missing[name]) return nullptr;
    std::string n = name;
    if (n == LWOBJECTINFO_NAME) return const_cast<LWObjectInfo *>(&objectInfo);
    if (n == LWITEMINFO_NAME) return const_cast<LWItemInfo *>(&itemInfo);
    if (n == LWMESSAGES_NAME) return const_cast<LWMessageFuncs *>(&messageFuncs);
    if (n == HOSTDISPLAYINFO_NAME) return &h.display;
    if (n == LWFILEREQ_NAME) return reinterpret_cast<void *>(&fileRequest);
    if (n == LWSCENEINFO_NAME) {
        // The rate is refreshed on each request in one shared structure, so pointers handed out
        // earlier see the new value too.
        sceneInfo.framesPerSecond = h.framesPerSecond;
        return &sceneInfo;
    }
    return nullptr;
}

// Runs while the host's state reference is being initialised, before current is set, so startup
// must not call the service tables. The seam goes in first so that window calls made during
// startup are already recorded. A null state throws because a reference cannot hold it.
zelvar::ModuleState &startModule(RecordingSeam &seam) {
    zelvar::setWindowSeam(&seam);
    zelvar::ModuleState *state = zelvar::moduleStartup(nullptr);
    if (!state) throw std::runtime_error("the module did not start");
    return *state;
}

}  // namespace

EmitterHost::EmitterHost(Services services) : state(startModule(seam)) {
    // Must come before the services are acquired, since globalFunction reads through this pointer.
    current = this;
    // These globals outlive a host; resetting them keeps one test's leftovers out of the next, and
    // the fixed seed makes random draws repeatable.
    zelvar::secondsPerFrame = 1.0 / 30.0;
    zelvar::abortRequested = 0;
    zelvar::forceRecompute = 0;
    zelvar::editedInstance = nullptr;
    zelvar::editedAgeShader = nullptr;
    zelvar::reseed(1);
    if (services == Services::acquired) {
        if (zelvar::acquireHostServices(global()) != AFUNC_OK) throw std::runtime_error("services refused");
        // Forgets the requests made during setup, so a test sees only those it causes itself.
        asked.clear();
    }
}

// Emitters and colliders go while the module state still exists, and current stays set until
// shutdown is done so that callbacks still work. Each loop relies on the destroy call unlinking
// the list head. A HandEmitter must be gone by then, because its instance is not the module's to
// destroy.
EmitterHost::~EmitterHost() {
    while (state.emitters) zelvar::emitterDestroy(state.emitters);
    while (state.colliders) zelvar::collideDestroy(state.colliders);
    zelvar::moduleShutdown(&state);
    zelvar::editedInstance = nullptr;
    zelvar::editedAgeShader = nullptr;
    zelvar::setWindowSeam(nullptr);
    current = nullptr;
    if (!folder_.empty()) {
        // With an error code, a failed removal is ignored instead of throwing from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

GlobalFunc *EmitterHost::global() const { return globalFunction; }

// The handler starts zeroed and is returned even when activation fails, so a caller that expects
// failure passes result and checks it.
DisplacementHandler EmitterHost::activateEmitter(int32_t *result) {
    DisplacementHandler h{};
    int32_t r = zelvar::activateEmitterHandler(HANDLER_VERSION, global(), &h, &state);
    if (result) *result = r;
    return h;
}

DisplacementHandler EmitterHost::activateCollider() {
    DisplacementHandler h{};
    EXPECT_EQ(AFUNC_OK, zelvar::activateCollideHandler(HANDLER_VERSION, global(), &h, &state));
    return h;
}

// Writes the bytes to a real file and makes it the item's object file. The folder is made on the
// first call and shared by later ones, so reusing a name overwrites the earlier file.
std::string EmitterHost::giveObject(LWItemID item, const std::vector<uint8_t> &bytes, const std::string &name) {
    if (folder_.empty()) {
        // Test programs run side by side (and in several build trees at once): each host gets
        // a folder no other process can be using.
        static int counter = 0;
        const auto base = std::filesystem::temp_directory_path();
        std::random_device entropy;
        for (int attempt = 0;; ++attempt) {
            const auto p = base / ("zelvar-test-" + std::to_string(entropy()) + "-" + std::to_string(counter++));
            // Returns false when the folder already exists, which leads to another name. Only a
            // folder created here is kept, so the destructor cannot remove someone else's.
            if (std::filesystem::create_directory(p)) {
                folder_ = p.string();
                break;
            }
            if (attempt == 100) throw std::runtime_error("cannot make a temporary folder in " + base.string());
        }
    }
    std::string path = (std::filesystem::path(folder_) / name).string();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    items[item].file = path;
    return path;
}

// The particle vector gets its full size before its address is taken and must not grow afterwards.
// The instance joins at the tail, behind emitters already listed.
HandEmitter::HandEmitter(zelvar::ModuleState &state, int particleCount, LWItemID object)
    : state_(state), particles_(static_cast<std::size_t>(particleCount)) {
    inst.objectId = object;
    inst.pointCount = particleCount;
    inst.particles = particles_.data();
    inst.recompute = 0;
    inst.gravity = 9.8;
    zelvar::EmitterInstance **tail = &state_.emitters;
    while (*tail) tail = &(*tail)->next;
    *tail = &inst;
}

HandEmitter::~HandEmitter() {
    // Walks the links rather than the nodes, so removing the head needs no special case. The
    // module state must still be alive, so a HandEmitter has to be destroyed before its host.
    for (zelvar::EmitterInstance **e = &state_.emitters; *e; e = &(*e)->next) {
        if (*e == &inst) {
            *e = inst.next;
            break;
        }
    }
    inst.particles = nullptr;
    inst.effects = nullptr;
}

// Appends in call order without sorting, so segments should be added in rising time. The first one
// also sets the birth time: starts at 0 and then 2 leave birth at 0. Addresses of earlier segments
// are kept, so segments_ must not move its elements as it grows.
zelvar::PathSegment &HandEmitter::segment(int i, double startTime, Vec3 startPos, Vec3 startVel, bool atRest) {
    zelvar::Particle &p = particles_[static_cast<std::size_t>(i)];
    zelvar::PathSegment &s = segments_.emplace_back();
    s.startTime = startTime;
    s.startPos = startPos;
    s.startVel = startVel;
    s.atRest = atRest ? 1 : 0;
    if (!p.first) {
        p.first = p.current = &s;
        p.birthTime = startTime;
        p.pathDone = 1;
    } else {
        zelvar::PathSegment *last = p.first;
        while (last->next) last = last->next;
        last->next = &s;
    }
    return s;
}

namespace {

struct LineReader {
    std::vector<std::string> lines;
    size_t next = 0;
};

// Returns -1 at the end, which differs from 0 for an empty line. A long line is cut and its rest
// dropped: five characters with max 4 yield three and the terminator. max must be at least 1.
int32_t readLine(void *data, char *buffer, int32_t max) {
    auto *r = static_cast<LineReader *>(data);
    if (r->next >= r->lines.size()) return -1;
    const std::string &line = r->lines[r->next++];
    int32_t n = static_cast<int32_t>(line.size());
    if (n > max - 1) n = max - 1;
    std::memcpy(buffer, line.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

void writeLine(void *data, const char *text, int32_t length) {
    static_cast<std::vector<std::string> *>(data)->emplace_back(text, static_cast<size_t>(length));
}

}  // namespace

// Puts the plugin header line before the given lines and returns how many of the latter were
// consumed: if the loader reads the header and two more, next is 3 and the result is 2.
size_t loadLines(const DisplacementHandler &h, LWInstance inst, const std::vector<std::string> &lines) {
    LineReader reader{{"Plugin DisplacementHandler 1 ZELVAR"}, 0};
    reader.lines.insert(reader.lines.end(), lines.begin(), lines.end());
    LWLoadState state{LWIO_SCENE, &reader, readLine};
    EXPECT_EQ(nullptr, h.load(inst, &state));
    return reader.next > 0 ? reader.next - 1 : 0;
}

std::vector<std::string> saveLines(const DisplacementHandler &h, LWInstance inst) {
    std::vector<std::string> lines;
    LWSaveState state{LWIO_SCENE, &lines, writeLine};
    EXPECT_EQ(nullptr, h.save(inst, &state));
    return lines;
}

}  // namespace emittertest
