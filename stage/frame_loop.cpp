#include "stage/frame_loop.h"

#include <algorithm>
#include <cmath>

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

void displace(SceneRuntime &scene, PluginHost &plugins, ObjectFrame &of, double time, MessagePump &pump) {
    ItemState &s = *of.item;
    std::vector<HandlerInstance *> handlers;
    for (HandlerInstance &h : plugins.instances())
        if (h.cls == HandlerClass::Displacement && h.item == &s) handlers.push_back(&h);
    const auto &pts = s.geometry->points;
    of.world.resize(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) of.world[i] = toVec(pts[i]);
    std::vector<int32_t> flags;
    for (HandlerInstance *h : handlers) {
        HandlerCall call(*h);
        flags.push_back(h->displacement.flags ? h->displacement.flags(h->instance) : 0);
    }
    auto pass = [&](bool world) {
        for (size_t k = 0; k < handlers.size(); ++k) {
            if (((flags[k] & LWDMF_WORLD) != 0) != world || !handlers[k]->displacement.evaluate) continue;
            HandlerCall call(*handlers[k]);
            for (size_t i = 0; i < pts.size(); ++i) {
                LWDisplacementAccess a{};
                for (int c = 0; c < 3; ++c) {
                    a.objectPos[c] = pts[i][static_cast<size_t>(c)];
                    a.pos[c] = of.world[i][static_cast<size_t>(c)];
                }
                handlers[k]->displacement.evaluate(handlers[k]->instance, &a);
                of.world[i] = {a.pos[0], a.pos[1], a.pos[2]};
                pump.dispatch();
            }
        }
    };
    pass(false);
    Placement place = scene.worldPlacement(s, time);
    for (Vec3 &p : of.world) p = place.apply(p);
    pass(true);
}

void shade(PluginHost &plugins, ObjectFrame &of, const std::vector<int32_t> &shaderFlags) {
    ItemState &s = *of.item;
    const LwobObject &g = *s.geometry;
    of.shading.resize(g.polygons.size());
    for (size_t i = 0; i < g.polygons.size(); ++i) {
        const LwobPolygon &poly = g.polygons[i];
        const int surfNumber = polygonSurface(g, poly);
        const LwobSurface *surf = surfNumber >= 0 ? &g.surfaces[static_cast<size_t>(surfNumber)] : nullptr;
        LWShaderAccess a{};
        a.objectItem = &s;
        a.polygon = static_cast<int32_t>(i);
        Vec3 spot{0, 0, 0};
        for (uint16_t p : poly.points)
            for (int c = 0; c < 3; ++c) spot[static_cast<size_t>(c)] += of.world[p][static_cast<size_t>(c)];
        for (int c = 0; c < 3; ++c)
            a.spot[c] =
                poly.points.empty() ? 0 : spot[static_cast<size_t>(c)] / static_cast<double>(poly.points.size());
        auto base = surfaceColor(surf);
        for (int c = 0; c < 3; ++c) a.color[c] = base[static_cast<size_t>(c)];
        a.transparency = surfaceTransparency(surf);
        auto &list = plugins.instances();
        for (size_t k = 0; k < list.size(); ++k) {
            HandlerInstance &h = list[k];
            if (h.cls != HandlerClass::Shader || h.item != &s || !h.shader.evaluate) continue;
            if (h.surface >= 0 && h.surface != surfNumber) continue;
            double before[3] = {a.color[0], a.color[1], a.color[2]};
            double beforeT = a.transparency;
            HandlerCall call(h);
            h.shader.evaluate(h.instance, &a);
            // Only what the shader's flags announce is taken.
            if (!(shaderFlags[k] & LWSHF_COLOR))
                for (int c = 0; c < 3; ++c) a.color[c] = before[c];
            if (!(shaderFlags[k] & LWSHF_TRANSPARENCY)) a.transparency = beforeT;
        }
        of.shading[i].color = {a.color[0], a.color[1], a.color[2]};
        of.shading[i].transparency = a.transparency;
    }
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

void playFrame(SceneRuntime &scene, PluginHost &plugins, int f, MessagePump &pump, FrameResult &result) {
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
    result = FrameResult{};
    result.frame = f;
    result.time = t;
    for (ItemState *o : scene.objects()) {
        ObjectFrame of;
        of.item = o;
        result.objects.push_back(std::move(of));
    }
    // Objects with displacement handlers are displaced where the items were placed from
    // their keys; the others are placed after item motion, so they follow it.
    auto hasDisplacement = [&](const ItemState *s) {
        for (const HandlerInstance &h : list)
            if (h.cls == HandlerClass::Displacement && h.item == s) return true;
        return false;
    };
    for (ObjectFrame &of : result.objects)
        if (of.item->geometry && hasDisplacement(of.item)) displace(scene, plugins, of, t, pump);
    motionScene = &scene;
    for (HandlerInstance &h : list) {
        if (h.cls != HandlerClass::ItemMotion || !h.motion.evaluate) continue;
        motionItem = h.item;
        HandlerCall call(h);
        LWItemMotionAccess a{h.item, f, t, motionGet, motionSet};
        h.motion.evaluate(h.instance, &a);
        pump.dispatch();
    }
    motionItem = nullptr;
    for (ObjectFrame &of : result.objects) {
        if (!of.item->geometry || hasDisplacement(of.item)) continue;
        Placement place = scene.worldPlacement(*of.item, t);
        for (const auto &p : of.item->geometry->points) of.world.push_back(place.apply(toVec(p)));
    }
    for (ObjectFrame &of : result.objects)
        if (of.item->geometry) shade(plugins, of, shaderFlags);
    for (HandlerInstance &h : list)
        if (h.cls == HandlerClass::Shader && h.shader.cleanup) {
            HandlerCall call(h);
            h.shader.cleanup(h.instance);
        }
    pump.dispatchNow();
}

void runFrames(SceneRuntime &scene, PluginHost &plugins, const FramePlan &plan, const std::vector<FrameSink *> &sinks,
               MessagePump &pump, const FrameEvents &events) {
    const long long total = plan.total(), before = plan.before.count();
    long long done = 0;
    FrameResult result;
    for (const FrameRange *part : {&plan.before, &plan.range}) {
        const bool output = part == &plan.range;
        for (long long n = 0, count = part->count(); n < count; ++n) {
            const int f = part->frame(n);
            if (events.starts) events.starts(f);
            playFrame(scene, plugins, f, pump, result);
            if (output)
                for (FrameSink *s : sinks) s->frame(scene, result);
            ++done;
            if (events.played) events.played(done, total, before);
        }
    }
}

}  // namespace stage
