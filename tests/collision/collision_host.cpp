/*
 * Plays the host program for collision tests: it answers the module's requests for services by
 * name, and records messages and progress windows instead of showing them. The service tables hold
 * plain function pointers, which cannot capture anything, so they reach the live CollisionHost
 * through one shared pointer. Its constructor starts the module and activates the handler,
 * giveObject writes object bytes to disk and ties the path to an item, and the destructor undoes
 * the set-up.
 */
#include "tests/collision/collision_host.h"

#include "emitter/seam.h"
#include "emitter/servers.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace collision_test {

// Emptied when a host is constructed, not when it ends, so the records can still be read after the
// host is gone.
std::vector<ProgressRecord> progressWindows;

namespace {

// Set for the lifetime of a host. The callbacks below read it unchecked, so they may run only
// while a host exists, and there can be just one at a time.
CollisionHost *current = nullptr;

LWObjectInfo objectInfo{
    [](LWItemID item) -> const char * {
        ++current->fileNameRequests;
        auto it = current->files.find(item);
        // The pointer belongs to the string in the map and holds until that entry is changed or
        // removed.
        return it == current->files.end() ? nullptr : it->second.c_str();
    },
    [](LWItemID) -> int32_t { return 0; },
    [](LWItemID) -> int32_t { return 0; },
};

LWItemInfo itemInfo{
    [](int32_t, LWItemID) -> LWItemID { return nullptr; },
    [](LWItemID) -> LWItemID { return nullptr; },
    [](LWItemID) -> const char * { return "item"; },
    [](LWItemID, int32_t code, double, double out[3]) {
        Vec3 v;
        switch (code) {
            case LWIP_RIGHT: v = current->right; break;
            case LWIP_UP: v = current->up; break;
            case LWIP_FORWARD: v = current->forward; break;
            case LWIP_POSITION:
            case LWIP_W_POSITION: v = current->worldPosition; break;
            // Scaling is reported as 1, so a test that wants a scaled object must lengthen the
            // axis vectors themselves.
            case LWIP_SCALING: v = {1, 1, 1}; break;
            default: break;
        }
        out[0] = v.x, out[1] = v.y, out[2] = v.z;
    },
};

LWMessageFuncs messageFuncs{
    [](const char *text, const char *second) {
        // Both parts are joined into one string that a test can compare; a null second part is
        // spelled out, as in "info: text|(null)".
        current->messages.push_back(std::string("info: ") + text + "|" + (second ? second : "(null)"));
    },
    [](const char *text, const char *second) {
        current->messages.push_back(std::string("error: ") + text + "|" + (second ? second : "(null)"));
    },
};

// The module's window-system seam, recording instead of drawing.
class RecordingSeam : public zelvar::WindowSeam {
public:
    void showMessage(const char *, zelvar::BoxStyle) override {}
    void beep() override {}
    void *openProgress(void *, const char *caption) override {
        progressWindows.push_back({caption, 0, false});
        // The handle is the record's position counted from 1, so the first window is not mistaken
        // for null. The other calls subtract 1 again, and at() throws on a handle that was never
        // given out.
        return reinterpret_cast<void *>(progressWindows.size());
    }
    void reportProgress(void *window, int, int) override {
        ++progressWindows.at(reinterpret_cast<size_t>(window) - 1).reports;
    }
    void closeProgress(void *window) override {
        progressWindows.at(reinterpret_cast<size_t>(window) - 1).closed = true;
    }
    bool runDialog(const char *, void *) override { return false; }
    void chooseDrawingCalls() override {}
};
RecordingSeam recordingSeam;

HostDisplayInfo displayInfo{nullptr, nullptr};
LWSceneInfo sceneInfo{30.0, 0, 60, 1};
int32_t fileRequest(const char *, char *, char *, char *, int32_t) { return 0; }

void *global(const char *name, int32_t) {
    std::string n = name;
    if (n == LWOBJECTINFO_NAME) return &objectInfo;
    if (n == LWITEMINFO_NAME) return &itemInfo;
    if (n == LWMESSAGES_NAME) return &messageFuncs;
    if (n == HOSTDISPLAYINFO_NAME) return &displayInfo;
    if (n == LWFILEREQ_NAME) return reinterpret_cast<void *>(&fileRequest);
    if (n == LWSCENEINFO_NAME) return &sceneInfo;
    // A null answer tells the caller that this host does not offer the service.
    return nullptr;
}

}  // namespace

CollisionHost::CollisionHost() {
    // Must come before the module starts, since the callbacks go through this pointer.
    current = this;
    progressWindows.clear();
    zelvar::setWindowSeam(&recordingSeam);
    zelvar::moduleStartup(nullptr);
    if (zelvar::activateCollideHandler(HANDLER_VERSION, global, &handler, zelvar::moduleState) != AFUNC_OK)
        throw std::runtime_error("collision handler refused its activation");
    // Test programs run side by side (and in several build trees at once): each host gets a
    // folder no other process can be using.
    static int counter = 0;
    const auto base = std::filesystem::temp_directory_path();
    std::random_device entropy;
    for (int attempt = 0;; ++attempt) {
        const auto p = base / ("zelvar-collision-" + std::to_string(entropy()) + "-" + std::to_string(counter++));
        // Returns false if the folder already exists, so a name that is taken leads to another try
        // and a folder is never shared.
        if (std::filesystem::create_directory(p)) {
            folder_ = p.string();
            break;
        }
        if (attempt == 100) throw std::runtime_error("cannot make a temporary folder in " + base.string());
    }
}

CollisionHost::~CollisionHost() {
    while (zelvar::moduleState->colliders) handler.destroy(zelvar::moduleState->colliders);
    // Runs after the loop above has destroyed the remaining instances, which needs the module
    // state; that loop ends because destroy unlinks the instance it is given.
    zelvar::moduleShutdown(zelvar::moduleState);
    zelvar::setWindowSeam(nullptr);
    std::error_code ignored;
    // The error_code form does not throw on a failed removal, which matters inside a destructor.
    std::filesystem::remove_all(folder_, ignored);
    current = nullptr;
}

std::string CollisionHost::giveObject(LWItemID item, const std::vector<uint8_t> &bytes, const std::string &name) {
    std::string path = (std::filesystem::path(folder_) / name).string();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Giving the same item a second object replaces its path, and the handler sees it at its next
    // load.
    files[item] = path;
    return path;
}

OneParticleEmitter::OneParticleEmitter() {
    inst.particles = &particle;
    inst.pointCount = 1;
    inst.recompute = 0;
    // The module keeps the address of inst, so this object must not move until the destructor
    // unregisters it.
    zelvar::registerEmitter(&inst);
}

OneParticleEmitter::~OneParticleEmitter() { zelvar::unregisterEmitter(&inst); }

}  // namespace collision_test
