// The host's frame loop: place items, tell handlers the time, displace points, move items,
// shade polygons, and hand each finished frame to the outputs.
#pragma once

#include "stage/plugin_host.h"
#include "stage/scene_runtime.h"

#include <array>
#include <functional>
#include <vector>

namespace stage {

struct PolygonShade {
    std::array<double, 3> color{0, 0, 0};
    double transparency = 0;
};

struct ObjectFrame {
    ItemState *item = nullptr;
    std::vector<Vec3> world;  // every point after displacement and placement; empty when nothing reads them
    std::vector<PolygonShade> shading;  // one per polygon; empty when nothing shaded the object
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
    // Whether it reads the world points of an object. Objects with displacement handlers are
    // placed for their handlers anyway; the others only for a sink that reads them (or for
    // their shading), and their `world` stays empty otherwise.
    virtual bool readsPoints(const ItemState &) const { return true; }
    // Whether it reads the polygons' shading of an object; the objects without shaders are
    // shaded only for a sink that does, and their `shading` stays empty otherwise.
    virtual bool readsShading(const ItemState &) const { return false; }
    // After the last frame: completes the output. Throws StageError when it could not be written.
    virtual void finish() {}
};

// Dispatches waiting window messages between evaluate calls and between frames (win32).
class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Between evaluate calls: may skip when it dispatched a moment ago. Inline, as the loop
    // calls it after every point: a pump without windows costs nothing there.
    void dispatch() {
        if (betweenCalls_) dispatchBetweenCalls();
    }
    // Between frames: always.
    virtual void dispatchNow() {}

protected:
    // `betweenCalls`: whether there is anything to dispatch between evaluate calls.
    explicit MessagePump(bool betweenCalls = false) : betweenCalls_(betweenCalls) {}
    virtual void dispatchBetweenCalls() {}

private:
    bool betweenCalls_;
};

struct FrameRange {
    int first = 1, last = 1, step = 1;
    // Frames first, first + step, ... up to last; 0 when last is before first.
    long long count() const;
    int frame(long long n) const { return static_cast<int>(first + n * static_cast<long long>(step)); }
};

// What a run plays: the scene's own frames before the range (FirstFrame by FrameStep, up to
// LastFrame) for the handlers alone, then the range, whose frames go to the outputs. Handlers
// that build up state from frame to frame (particles born and bounced, followers, playback)
// therefore reach every frame of the range as a full run of the scene does.
struct FramePlan {
    FrameRange before;  // empty when the range starts at or before the scene's first frame
    FrameRange range;
    long long total() const { return before.count() + range.count(); }
};
FramePlan planFrames(const SceneDocument &doc, const FrameRange &range);

// What a run tells of its frames, the ones before the range included.
struct FrameEvents {
    std::function<void(int frame)> starts;  // before the frame is played
    std::function<void(long long done, long long total, long long before)> played;  // after it
};

// Plays the plan; frames of the range are handed to every sink.
void runFrames(SceneRuntime &scene, PluginHost &plugins, const FramePlan &plan, const std::vector<FrameSink *> &sinks,
               MessagePump &pump, const FrameEvents &events = {});

}  // namespace stage
