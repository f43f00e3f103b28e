// readCollisionObject: the reader bound to the host's services and the progress window.
#include "emitter/collision/collision_reader.h"

#include "emitter/module.h"
#include "emitter/seam.h"
#include "emitter/texts.h"

#include <vector>

namespace zelvar {

namespace {

// Looks the services up in moduleState at each call, so it finds the window that ProgressWindow
// opened without being handed it; with no message service or window, the call does nothing.
class HostReport final : public CollisionReadReport {
public:
    void info(const char *text, const char *second) override {
        if (moduleState && moduleState->messages) moduleState->messages->info(text, second);
    }
    void error(const char *text, const char *second) override {
        if (moduleState && moduleState->messages) moduleState->messages->error(text, second);
    }
    void progress(int done, int total) override {
        if (moduleState && moduleState->progressWindow)
            windowSeam().reportProgress(moduleState->progressWindow, done, total);
    }
};

// Closes the progress window on every way out, exceptions included.
class ProgressWindow {
public:
    // Needs a non-null moduleState. The handle is stored there rather than in this object, because
    // HostReport::progress reads it from there.
    ProgressWindow() {
        void *parent = moduleState->displayInfo ? moduleState->displayInfo->window : nullptr;
        moduleState->progressWindow = windowSeam().openProgress(parent, captionTree);
    }
    ~ProgressWindow() {
        if (moduleState->progressWindow) windowSeam().closeProgress(moduleState->progressWindow);
        moduleState->progressWindow = nullptr;
    }
    // A copy's destructor would close the shared window while the original still needs it.
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;
};

// Appends only the bytes each read delivered: a 70000-byte file arrives as 65536, then 4464.
std::vector<uint8_t> readWholeFile(std::FILE *file) {
    std::vector<uint8_t> data;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) data.insert(data.end(), block, block + got);
    return data;
}

}  // namespace

int readCollisionObject(std::FILE *file, LWItemID item, std::vector<CollisionPolygon> &polygons, CollisionBounds &box) {
    // parseCollisionObject resets both outputs as well, but reading the file can throw before it
    // runs, and stale polygons would then remain.
    polygons.clear();
    box = CollisionBounds{};
    ObjectFrame frame;
    // Without item info the frame keeps its defaults, unit axes at the origin, so file points keep
    // their coordinates.
    if (moduleState->itemInfo) {
        double v[3];
        moduleState->itemInfo->param(item, LWIP_W_POSITION, 0.0, v);
        frame.position = toVec3(v);
        moduleState->itemInfo->param(item, LWIP_RIGHT, 0.0, v);
        frame.right = toVec3(v);
        moduleState->itemInfo->param(item, LWIP_UP, 0.0, v);
        frame.up = toVec3(v);
        moduleState->itemInfo->param(item, LWIP_FORWARD, 0.0, v);
        frame.forward = toVec3(v);
    }
    // Must be open before parsing starts, or progress calls are dropped; it closes once the result
    // is known.
    ProgressWindow window;
    std::vector<uint8_t> data = readWholeFile(file);
    HostReport report;
    return parseCollisionObject(data, frame, report, polygons, box) ? 1 : 0;
}

}  // namespace zelvar
