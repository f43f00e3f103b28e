#include "stage/frame_loop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace stage {

namespace {

// The item-motion access record carries no context, so its calls find the item here.
SceneRuntime *motionScene = nullptr;
ItemState *motionItem = nullptr;

void motionGet(int32_t code, double time, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    if (!motionScene || !motionItem) return;
    if (code == LWIP_POSITION || code == LWIP_ROTATION || code == LWIP_SCALING) {
        auto v = motionScene->channels(*motionItem, time, false);
        const double k = code == LWIP_ROTATION ? degToRad : 1.0;
        int base = code == LWIP_POSITION ? CX : code == LWIP_ROTATION ? CH : CSX;
        for (int c = 0; c < 3; ++c) out[c] = v[static_cast<size_t>(base + c)] * k;
        return;
    }
    itemParameter(*motionScene, *motionItem, code, time, out);
}

void motionSet(int32_t code, const double value[3]) {
    if (!motionScene || !motionItem || !value) return;
    if (code == LWIP_POSITION)
        motionScene->overridePosition(*motionItem, Vec3{value[0], value[1], value[2]});
    else if (code == LWIP_ROTATION)
        motionScene->overrideRotation(*motionItem, Vec3{value[0], value[1], value[2]});
}

Vec3 toVec(const std::array<float, 3> &p) { return {p[0], p[1], p[2]}; }

// What the loop looks up once per run instead of at every frame, point or polygon: each
// object's handlers, and each polygon's surface with the colour and transparency it starts from.
struct ObjectWork {
    ItemState *item = nullptr;
    std::vector<HandlerInstance *> displacement;
    struct Shader {
        HandlerInstance *handler;
        size_t index;  // in the plug-in host's list, for its flags of the frame
    };
    std::vector<Shader> shaders;
    struct Start {
        int surface;  // -1: none
        std::array<double, 3> color;
        double transparency;
    };
    std::vector<Start> polygons;
    std::vector<Vec3> points;  // of an object with displacement handlers: its points in double
    // The placement of the object's points at the last frame, and the points it placed when
    // it was the same twice in a row: an object that stays where it is is placed once.
    Placement lastPlacement;
    bool placedValid = false;
    std::vector<Vec3> placed;
};

struct RunWork {
    std::vector<ObjectWork> objects;  // in object order
    std::vector<HandlerInstance *> motion;
};

RunWork lookUp(SceneRuntime &scene, PluginHost &plugins) {
    RunWork work;
    auto &list = plugins.instances();
    for (ItemState *o : scene.objects()) {
        ObjectWork w;
        w.item = o;
        for (size_t k = 0; k < list.size(); ++k) {
            HandlerInstance &h = list[k];
            if (h.item != o) continue;
            if (h.cls == HandlerClass::Displacement) w.displacement.push_back(&h);
            if (h.cls == HandlerClass::Shader && h.shader.evaluate) w.shaders.push_back({&h, k});
        }
        if (o->geometry && !w.displacement.empty()) {
            const auto &pts = o->geometry->points;
            w.points.resize(pts.size());
            std::transform(pts.begin(), pts.end(), w.points.begin(), toVec);
        }
        if (o->geometry) {
            const LwobObject &g = *o->geometry;
            w.polygons.reserve(g.polygons.size());
            for (const LwobPolygon &poly : g.polygons) {
                const int surf = polygonSurface(g, poly);
                const LwobSurface *surface = surf >= 0 ? &g.surfaces[static_cast<size_t>(surf)] : nullptr;
                w.polygons.push_back({surf, surfaceColor(surface), surfaceTransparency(surface)});
            }
        }
        work.objects.push_back(std::move(w));
    }
    for (HandlerInstance &h : list)
        if (h.cls == HandlerClass::ItemMotion && h.motion.evaluate) work.motion.push_back(&h);
    return work;
}

// Every point of the object placed in the world at `time`: into `world` (sized already), or,
// where it is placed as it was the frame before, where those points are kept. Returns where
// they are.
const Vec3 *placePoints(const SceneRuntime &scene, ObjectWork &work, double time, std::vector<Vec3> &world) {
    const Placement place = scene.worldPlacement(*work.item, time);
    const auto &pts = work.item->geometry->points;
    auto placeInto = [&](std::vector<Vec3> &to) {
        for (size_t i = 0, n = pts.size(); i < n; ++i) to[i] = place.apply(toVec(pts[i]));
    };
    // The same placement to the bit places every point where it placed it before.
    static_assert(sizeof(Placement) == 15 * sizeof(double), "compared as bytes: no padding");
    const bool same = std::memcmp(&place, &work.lastPlacement, sizeof place) == 0;
    if (!same) {
        work.lastPlacement = place;
        work.placedValid = false;
        placeInto(world);
        return world.data();
    }
    if (!work.placedValid) {
        work.placed.resize(pts.size());
        placeInto(work.placed);
        work.placedValid = true;
    }
    return work.placed.data();
}

// The same, always into `world`.
void placePointsInto(const SceneRuntime &scene, ObjectWork &work, double time, std::vector<Vec3> &world) {
    const Vec3 *placed = placePoints(scene, work, time, world);
    if (placed != world.data()) std::copy(placed, placed + world.size(), world.begin());
}

void displace(SceneRuntime &scene, ObjectWork &work, ObjectFrame &of, double time, MessagePump &pump) {
    ItemState &s = *of.item;
    const std::vector<HandlerInstance *> &handlers = work.displacement;
    const auto &pts = s.geometry->points;
    // Every element is written below: a list that kept its room from the last frame is not
    // cleared first.
    of.world.resize(pts.size());
    std::vector<int32_t> flags;
    bool objectPass = false;
    for (HandlerInstance *h : handlers) {
        HandlerCall call(*h);
        flags.push_back(h->displacement.flags ? h->displacement.flags(h->instance) : 0);
        objectPass |= !(flags.back() & LWDMF_WORLD) && h->displacement.evaluate;
    }
    // The first handler of a pass reads the points where they lie (`start`) and writes them to
    // `world`, the ones after it read them there: no pass copies them first.
    auto pass = [&](bool world, const Vec3 *start) {
        const Vec3 *from = start;
        for (size_t k = 0; k < handlers.size(); ++k) {
            const auto evaluate = handlers[k]->displacement.evaluate;
            if (((flags[k] & LWDMF_WORLD) != 0) != world || !evaluate) continue;
            const LWInstance instance = handlers[k]->instance;
            HandlerCall call(*handlers[k]);
            // One record for every call: both its fields are set anew for each point. They are
            // copied in whole, and read back one coordinate at a time (volatile keeps the
            // compiler from pairing the loads): a load wider than the stores that wrote it, ours
            // or the handler's, waits for them to reach the cache, a stall that cost more than
            // the call itself.
            LWDisplacementAccess a{};
            static_assert(sizeof a.objectPos == sizeof(Vec3) && sizeof a.pos == sizeof(Vec3));
            const Vec3 *object = work.points.data();
            Vec3 *to = of.world.data();
            for (size_t i = 0, n = work.points.size(); i < n; ++i) {
                std::memcpy(a.objectPos, &object[i], sizeof a.objectPos);
                std::memcpy(a.pos, &from[i], sizeof a.pos);
                evaluate(instance, &a);
                const volatile double *pos = a.pos;
                to[i] = {pos[0], pos[1], pos[2]};
                pump.dispatch();
            }
            from = to;
        }
        if (from != of.world.data()) std::copy(from, from + of.world.size(), of.world.begin());
    };
    if (objectPass) {
        pass(false, work.points.data());
        const Placement placement = scene.worldPlacement(s, time);
        for (Vec3 &p : of.world) p = placement.apply(p);
        pass(true, of.world.data());
    } else {
        // No handler moves the points in the object's own space: placed straight from the object.
        pass(true, placePoints(scene, work, time, of.world));
    }
}

void shade(const ObjectWork &work, ObjectFrame &of, const std::vector<int32_t> &shaderFlags) {
    ItemState &s = *of.item;
    const LwobObject &g = *s.geometry;
    of.shading.resize(g.polygons.size());
    if (work.shaders.empty()) {
        // No shader to hand a spot to: every polygon keeps the colour it starts from.
        for (size_t i = 0; i < g.polygons.size(); ++i)
            of.shading[i] = {work.polygons[i].color, work.polygons[i].transparency};
        return;
    }
    for (size_t i = 0; i < g.polygons.size(); ++i) {
        const LwobPolygon &poly = g.polygons[i];
        const ObjectWork::Start &start = work.polygons[i];
        LWShaderAccess a{};
        a.objectItem = &s;
        a.polygon = static_cast<int32_t>(i);
        Vec3 spot{0, 0, 0};
        for (uint16_t p : poly.points)
            for (int c = 0; c < 3; ++c) spot[static_cast<size_t>(c)] += of.world[p][static_cast<size_t>(c)];
        for (int c = 0; c < 3; ++c)
            a.spot[c] =
                poly.points.empty() ? 0 : spot[static_cast<size_t>(c)] / static_cast<double>(poly.points.size());
        for (int c = 0; c < 3; ++c) a.color[c] = start.color[static_cast<size_t>(c)];
        a.transparency = start.transparency;
        for (const ObjectWork::Shader &sh : work.shaders) {
            HandlerInstance &h = *sh.handler;
            if (h.surface >= 0 && h.surface != start.surface) continue;
            double before[3] = {a.color[0], a.color[1], a.color[2]};
            double beforeT = a.transparency;
            HandlerCall call(h);
            h.shader.evaluate(h.instance, &a);
            // Only what the shader's flags announce is taken.
            if (!(shaderFlags[sh.index] & LWSHF_COLOR))
                for (int c = 0; c < 3; ++c) a.color[c] = before[c];
            if (!(shaderFlags[sh.index] & LWSHF_TRANSPARENCY)) a.transparency = beforeT;
        }
        of.shading[i].color = {a.color[0], a.color[1], a.color[2]};
        of.shading[i].transparency = a.transparency;
    }
}

// What a frame makes of each object besides what its handlers need, in object order.
struct FrameNeeds {
    std::vector<char> points, shading;
};

// Plays frame f: handlers told the time, points displaced, items moved, the points of the other
// objects placed and their polygons shaded where `needs` asks for them.
void playFrame(SceneRuntime &scene, PluginHost &plugins, RunWork &work, int f, MessagePump &pump,
               const FrameNeeds &needs, FrameResult &result) {
    const HandlerReport &report = plugins.report();
    double t = f / scene.document().framesPerSecond;
    scene.setCurrentTime(t);
    pump.dispatchNow();
    auto &list = plugins.instances();
    std::vector<int32_t> shaderFlags(list.size(), 0);
    for (size_t k = 0; k < list.size(); ++k) {
        HandlerInstance &h = list[k];
        HandlerCall call(h);
        if (h.cls == HandlerClass::Displacement && h.displacement.newTime) {
            if (LWError e = h.displacement.newTime(h.instance, h.item, f, t)) report(h, "newTime", e);
        } else if (h.cls == HandlerClass::Shader) {
            if (h.shader.init)
                if (LWError e = h.shader.init(h.instance)) report(h, "init", e);
            if (h.shader.newTime)
                if (LWError e = h.shader.newTime(h.instance, f, t)) report(h, "newTime", e);
            if (h.shader.flags) shaderFlags[k] = h.shader.flags(h.instance);
        }
    }
    result.frame = f;
    result.time = t;
    // The frame's records are reused: their lists keep their room from frame to frame.
    result.objects.resize(work.objects.size());
    for (size_t i = 0; i < work.objects.size(); ++i) {
        ObjectFrame &of = result.objects[i];
        of.item = work.objects[i].item;
        // Displaced objects and placed ones write every point anew.
        if (!of.item->geometry || (work.objects[i].displacement.empty() && !needs.points[i])) of.world.clear();
        of.shading.clear();
    }
    // Objects with displacement handlers are displaced where the items were placed from
    // their keys; the others are placed after item motion, so they follow it.
    for (size_t i = 0; i < work.objects.size(); ++i)
        if (work.objects[i].item->geometry && !work.objects[i].displacement.empty())
            displace(scene, work.objects[i], result.objects[i], t, pump);
    motionScene = &scene;
    for (HandlerInstance *h : work.motion) {
        motionItem = h->item;
        HandlerCall call(*h);
        LWItemMotionAccess a{h->item, f, t, motionGet, motionSet};
        h->motion.evaluate(h->instance, &a);
        pump.dispatch();
    }
    motionItem = nullptr;
    for (size_t i = 0; i < work.objects.size(); ++i) {
        ObjectFrame &of = result.objects[i];
        if (!of.item->geometry || !work.objects[i].displacement.empty() || !needs.points[i]) continue;
        of.world.resize(of.item->geometry->points.size());
        placePointsInto(scene, work.objects[i], t, of.world);
    }
    for (size_t i = 0; i < work.objects.size(); ++i)
        if (work.objects[i].item->geometry && needs.shading[i]) shade(work.objects[i], result.objects[i], shaderFlags);
    for (HandlerInstance &h : list)
        if (h.cls == HandlerClass::Shader && h.shader.cleanup) {
            HandlerCall call(h);
            h.shader.cleanup(h.instance);
        }
    pump.dispatchNow();
}

}  // namespace

long long FrameRange::count() const {
    // Counted in 64 bits: stepping past a last frame near the top of int would overflow.
    const long long s = step > 0 ? step : 1;
    return last >= first ? (static_cast<long long>(last) - first) / s + 1 : 0;
}

FramePlan planFrames(const SceneDocument &doc, const FrameRange &range) {
    FramePlan plan;
    plan.range = range;
    plan.before = {doc.firstFrame, doc.firstFrame - 1, range.step > 0 ? range.step : 1};
    // The scene's frames that come before the range; none past the scene's last frame.
    const long long end = std::min<long long>(static_cast<long long>(range.first) - 1, doc.lastFrame);
    if (end >= doc.firstFrame) plan.before.last = static_cast<int>(end);
    return plan;
}

void runFrames(SceneRuntime &scene, PluginHost &plugins, const FramePlan &plan, const std::vector<FrameSink *> &sinks,
               MessagePump &pump, const FrameEvents &events) {
    const long long total = plan.total(), before = plan.before.count();
    long long done = 0;
    FrameResult result;
    RunWork work = lookUp(scene, plugins);
    // Objects with shaders are shaded on every frame, as their shaders take part in it, and
    // shading needs the points; anything else is made only for the range's frames, and only
    // where some sink reads it.
    FrameNeeds beforeNeeds, rangeNeeds;
    for (const ObjectWork &w : work.objects) {
        const bool shaders = !w.shaders.empty();
        bool points = shaders, shading = shaders;
        for (const FrameSink *s : sinks) {
            points |= s->readsPoints(*w.item);
            shading |= s->readsShading(*w.item);
        }
        beforeNeeds.points.push_back(shaders);
        beforeNeeds.shading.push_back(shaders);
        rangeNeeds.points.push_back(points || shading);
        rangeNeeds.shading.push_back(shading);
    }
    for (const FrameRange *part : {&plan.before, &plan.range}) {
        const bool outputs = part == &plan.range;
        for (long long n = 0, count = part->count(); n < count; ++n) {
            const int f = part->frame(n);
            if (events.starts) events.starts(f);
            playFrame(scene, plugins, work, f, pump, outputs ? rangeNeeds : beforeNeeds, result);
            if (outputs)
                for (FrameSink *s : sinks) s->frame(scene, result);
            ++done;
            if (events.played) events.played(done, total, before);
        }
    }
}

}  // namespace stage
