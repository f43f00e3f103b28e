#include "stage/scene_runtime.h"

#include "stage/error.h"
#include "stage/plugin_config.h"

#include <cmath>
#include <map>

namespace stage {

// Object paths are made absolute: plug-ins open them from a folder of their own.
SceneRuntime::SceneRuntime(const std::filesystem::path &sceneFile) : doc_(readScene(sceneFile)) {
    build(std::filesystem::absolute(sceneFile).parent_path());
}

SceneRuntime::SceneRuntime(SceneDocument doc, const std::filesystem::path &folder) : doc_(std::move(doc)) {
    build(folder.empty() ? folder : std::filesystem::absolute(folder));
}

void SceneRuntime::build(const std::filesystem::path &folder) {
    std::map<std::string, std::shared_ptr<LwobObject>> loaded;
    size_t first = items_.size();
    // Rebuilt from the document: indices of earlier items stay valid, ids of new ones are added.
    items_.reserve(doc_.items.size());
    int objectNumber = 0;
    for (size_t k = 0; k < first; ++k)
        if (items_[k].kind == ItemKind::Object) ++objectNumber;
    for (size_t k = first; k < doc_.items.size(); ++k) {
        const SceneItem &it = doc_.items[k];
        ItemState s;
        s.index = k;
        s.kind = it.kind;
        if (it.kind == ItemKind::Object) {
            s.objectNumber = ++objectNumber;
            if (!it.isNull) {
                s.objectFile = resolveHostPath(it.objectPath, folder);
                auto found = loaded.find(s.objectFile);
                if (found != loaded.end()) {
                    s.geometry = std::make_shared<LwobObject>(*found->second);
                } else {
                    // The object's own error names the object file; the scene line says who loads it.
                    try {
                        s.geometry = std::make_shared<LwobObject>(readLwob(s.objectFile));
                    } catch (const StageError &e) {
                        throw StageError(it.file + ":" + std::to_string(it.line) + ": LoadObject: " + e.what());
                    }
                    loaded[s.objectFile] = s.geometry;
                }
            }
        }
        items_.push_back(std::move(s));
    }
    objectItems_.clear();
    for (size_t k = 0; k < items_.size(); ++k)
        if (items_[k].kind == ItemKind::Object) objectItems_.push_back(k);
    ++placedRound_;
}

ItemState *SceneRuntime::object(int number) { return const_cast<ItemState *>(objectState(number)); }

std::vector<ItemState *> SceneRuntime::objects() {
    std::vector<ItemState *> out;
    for (ItemState &s : items_)
        if (s.kind == ItemKind::Object) out.push_back(&s);
    return out;
}

void SceneRuntime::setCurrentTime(double seconds) {
    currentTime_ = seconds;
    clearOverrides();
}

void SceneRuntime::clearOverrides() {
    for (ItemState &s : items_) {
        s.positionOverride.reset();
        s.rotationOverride.reset();
    }
    ++placedRound_;
}

void SceneRuntime::overridePosition(ItemState &s, const Vec3 &position) {
    s.positionOverride = position;
    ++placedRound_;
}

void SceneRuntime::overrideRotation(ItemState &s, const Vec3 &rotation) {
    s.rotationOverride = rotation;
    ++placedRound_;
}

std::array<double, CHANNELS> SceneRuntime::channels(const ItemState &s, double seconds, bool withOverrides) const {
    std::array<double, CHANNELS> v = sceneItem(s).motion.at(seconds * doc_.framesPerSecond);
    if (withOverrides && seconds == currentTime_) {
        if (s.positionOverride)
            for (int c = 0; c < 3; ++c) v[CX + c] = (*s.positionOverride)[static_cast<size_t>(c)];
        if (s.rotationOverride)
            for (int c = 0; c < 3; ++c) v[CH + c] = (*s.rotationOverride)[static_cast<size_t>(c)] / degToRad;
    }
    return v;
}

Placement SceneRuntime::localPlacementAt(const ItemState &s, double seconds) const {
    return localPlacement(channels(s, seconds), sceneItem(s).pivot);
}

void SceneRuntime::startPlacements(double seconds) const {
    if (seconds != placedTime_) {
        placedTime_ = seconds;
        ++placedRound_;
    }
    if (placedIn_.size() != items_.size()) {
        placedIn_.assign(items_.size(), 0);
        startedIn_.assign(items_.size(), 0);
        unaimedIn_.assign(items_.size(), 0);
        placed_.resize(items_.size());
        unaimed_.resize(items_.size());
        ++placedRound_;
    }
    if (placedRound_ == 0) ++placedRound_;  // a stamp of 0 marks entries never filled
}

// An item placed through its parents with none of them aimed at its target, for an item that
// is still waiting for its own placement.
Placement SceneRuntime::unaimedPlacement(size_t k, double seconds) const {
    std::vector<size_t> chain;
    for (size_t at = k;;) {
        chain.push_back(at);
        const int parent = doc_.items[at].parent;
        const ItemState *p = parent > 0 ? objectState(parent) : nullptr;
        if (!p || chain.size() > items_.size()) break;
        at = p->index;
    }
    Placement world = localPlacementAt(items_[chain.back()], seconds);
    for (size_t n = chain.size() - 1; n-- > 0;) world = compose(localPlacementAt(items_[chain[n]], seconds), world);
    return world;
}

// Turns the item's forward axis toward a point (bank and scaling stay its own).
void SceneRuntime::aim(Placement &p, const ItemState &s, const Vec3 &to, double seconds) const {
    double dx = to[0] - p.position[0], dy = to[1] - p.position[1], dz = to[2] - p.position[2];
    if (dx == 0 && dy == 0 && dz == 0) return;
    auto v = channels(s, seconds);
    p.axes = rotationRows(std::atan2(dx, dz), -std::atan2(dy, std::sqrt(dx * dx + dz * dz)), v[CB] * degToRad);
    scaleRows(p.axes, v);
}

// The item's placement in the world: its own, then its parent's; an item with a target turns
// its forward axis toward the target's origin. A placement needs its parent's, and the position
// of its target, which needs the target's parent's: those are worked out first, on a stack of
// the items waiting for them. Where items wait for each other (an item aiming at a child of its
// own, say), the one still waiting is taken as placed before its aim.
Placement SceneRuntime::worldPlacement(const ItemState &s, double seconds) const {
    startPlacements(seconds);
    const uint64_t round = placedRound_;
    auto placed = [&](size_t k) { return placedIn_[k] == round; };
    auto started = [&](size_t k) { return startedIn_[k] == round; };
    auto unaimed = [&](size_t k) { return unaimedIn_[k] == round; };
    auto parentOf = [&](size_t k) -> const ItemState * {
        const int n = doc_.items[k].parent;
        return n > 0 ? objectState(n) : nullptr;
    };
    // A placement through a parent: the parent's own, else (while it waits) its unaimed one.
    auto through = [&](const Placement &local, size_t parent) {
        if (placed(parent)) return compose(local, placed_[parent]);
        if (unaimed(parent)) return compose(local, unaimed_[parent]);
        return compose(local, unaimedPlacement(parent, seconds));
    };
    std::vector<size_t> stack{s.index};
    while (!stack.empty()) {
        const size_t k = stack.back();
        if (placed(k)) {
            stack.pop_back();
            continue;
        }
        startedIn_[k] = round;
        const ItemState *parent = parentOf(k);
        if (!unaimed(k)) {
            if (parent && !started(parent->index)) {
                stack.push_back(parent->index);
                continue;
            }
            const Placement local = localPlacementAt(items_[k], seconds);
            unaimed_[k] = parent ? through(local, parent->index) : local;
            unaimedIn_[k] = round;
        }
        Placement p = unaimed_[k];
        const int targetNumber = doc_.items[k].target;
        if (const ItemState *target = targetNumber > 0 ? objectState(targetNumber) : nullptr;
            target && target != &items_[k]) {
            const ItemState *base = parentOf(target->index);
            if (base && !started(base->index)) {
                stack.push_back(base->index);
                continue;
            }
            // The target's position does not depend on where the target aims.
            const Placement local = localPlacementAt(*target, seconds);
            aim(p, items_[k], base ? through(local, base->index).position : local.position, seconds);
        }
        placed_[k] = p;
        placedIn_[k] = round;
        stack.pop_back();
    }
    return placed_[s.index];
}

const ItemState *SceneRuntime::objectState(int number) const {
    if (number < 1 || static_cast<size_t>(number) > objectItems_.size()) return nullptr;
    return &items_[objectItems_[static_cast<size_t>(number - 1)]];
}

void itemParameter(const SceneRuntime &scene, const ItemState &s, int32_t code, double seconds, double out[3]) {
    auto v = scene.channels(s, seconds);
    switch (code) {
        case LWIP_POSITION: out[0] = v[CX], out[1] = v[CY], out[2] = v[CZ]; return;
        case LWIP_ROTATION: out[0] = v[CH] * degToRad, out[1] = v[CP] * degToRad, out[2] = v[CB] * degToRad; return;
        case LWIP_SCALING: out[0] = v[CSX], out[1] = v[CSY], out[2] = v[CSZ]; return;
        case LWIP_PIVOT:
            for (int c = 0; c < 3; ++c) out[c] = scene.sceneItem(s).pivot[static_cast<size_t>(c)];
            return;
        case LWIP_RIGHT:
        case LWIP_UP:
        case LWIP_FORWARD: {
            Placement w = scene.worldPlacement(s, seconds);
            const Vec3 &a = w.axes[static_cast<size_t>(code - LWIP_RIGHT)];
            out[0] = a[0], out[1] = a[1], out[2] = a[2];
            return;
        }
        case LWIP_W_POSITION: {
            Placement w = scene.worldPlacement(s, seconds);
            out[0] = w.position[0], out[1] = w.position[1], out[2] = w.position[2];
            return;
        }
        default: out[0] = out[1] = out[2] = 0.0;
    }
}

void SceneRuntime::merge(const SceneDocument &other, const std::filesystem::path &otherFolder) {
    int shift = static_cast<int>(doc_.objectIndices().size());
    // Items are rebuilt from scratch so the ids match the document again.
    std::vector<SceneItem> merged = doc_.items;
    auto insertAt = [&](ItemKind kind) {
        size_t at = std::string::npos;
        for (size_t k = 0; k < merged.size(); ++k)
            if (merged[k].kind == kind) at = k + 1;
        if (at == std::string::npos) {
            // No item of that kind yet: objects go first, lights before the camera.
            at = 0;
            for (size_t k = 0; k < merged.size(); ++k)
                if (kind == ItemKind::Light ? merged[k].kind == ItemKind::Object : kind == ItemKind::Camera) at = k + 1;
        }
        return at;
    };
    for (ItemKind kind : {ItemKind::Object, ItemKind::Light, ItemKind::Camera}) {
        size_t at = insertAt(kind);
        for (const SceneItem &src : other.items) {
            if (src.kind != kind) continue;
            SceneItem it = src;
            if (it.parent > 0) it.parent += shift;
            if (it.target > 0) it.target += shift;
            if (!it.isNull && !it.objectPath.empty())
                it.objectPath = resolveHostPath(it.objectPath, std::filesystem::absolute(otherFolder));
            // The LoadObject line must name the file from the first scene's folder, so it is written anew.
            for (SceneLine &l : it.lines)
                if (l.kind == SceneLine::Text && l.text.rfind("LoadObject", 0) == 0 && !it.objectPath.empty())
                    l.text = "LoadObject " + it.objectPath;
            merged.insert(merged.begin() + static_cast<long>(at++), std::move(it));
        }
    }
    std::filesystem::path folder = std::filesystem::absolute(doc_.fileName).parent_path();
    doc_.items = std::move(merged);
    items_.clear();
    build(folder);
}

// The parent argument matters to the host only for bones, which stage has none of.
LWItemID SceneRuntime::firstItem(int32_t type, LWItemID) {
    for (ItemState &s : items_)
        if (static_cast<int>(s.kind) == type) return &s;
    return nullptr;
}

LWItemID SceneRuntime::nextItem(LWItemID id) {
    ItemState *s = item(id);
    for (size_t k = static_cast<size_t>(s - items_.data()) + 1; k < items_.size(); ++k)
        if (items_[k].kind == s->kind) return &items_[k];
    return nullptr;
}

const char *SceneRuntime::itemName(LWItemID id) { return sceneItem(*item(id)).name.c_str(); }

void SceneRuntime::itemParam(LWItemID id, int32_t code, double time, double out[3]) {
    itemParameter(*this, *item(id), code, time, out);
}

const char *SceneRuntime::objectFilename(LWItemID id) {
    ItemState *s = item(id);
    if (s->kind != ItemKind::Object || s->objectFile.empty()) return nullptr;
    return s->objectFile.c_str();
}

int32_t SceneRuntime::objectPointCount(LWItemID id) {
    ItemState *s = item(id);
    return s->geometry ? static_cast<int32_t>(s->geometry->points.size()) : 0;
}

int32_t SceneRuntime::objectPolygonCount(LWItemID id) {
    ItemState *s = item(id);
    return s->geometry ? static_cast<int32_t>(s->geometry->polygons.size()) : 0;
}

LWSceneInfo SceneRuntime::sceneInfo() {
    return {doc_.framesPerSecond, doc_.firstFrame, doc_.lastFrame, doc_.frameStep};
}

}  // namespace stage
