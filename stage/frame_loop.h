// The host's frame loop: place items, tell handlers the time, displace points, move items,
// shade polygons, and hand each finished frame to the outputs.
#pragma once

#include "stage/plugin_host.h"
#include "stage/scene_runtime.h"

#include <array>
#include <vector>

namespace stage {

struct PolygonShade {
    std::array<double, 3> color{0, 0, 0};
    double transparency = 0;
};

struct ObjectFrame {
    ItemState *item = nullptr;
    std::vector<Vec3> world;  // every point after displacement and placement
    std::vector<PolygonShade> shading;  // one per polygon
};

struct FrameResult {
    int frame = 0;
    double time = 0;
    std::vector<ObjectFrame> objects;  // in object order
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void frame(SceneRuntime &scene, const FrameResult &result) = 0;
};

// Dispatches waiting window messages between evaluate calls and between frames (win32).
class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Between evaluate calls: may skip when it dispatched a moment ago.
    virtual void dispatch() {}
    // Between frames: always.
    virtual void dispatchNow() {}
};

struct FrameRange {
    int first = 1, last = 1, step = 1;
};

void runFrames(SceneRuntime &scene, PluginHost &plugins, const FrameRange &range, const std::vector<FrameSink *> &sinks,
               MessagePump &pump, const std::function<void(int done, int total)> &progress = {});

}  // namespace stage
