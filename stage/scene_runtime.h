// A loaded scene as the host holds it: items placed at any time, objects with their geometry,
// and the answers of the item, object and scene services.
#pragma once

#include "stage/lwob.h"
#include "stage/lwsc.h"
#include "stage/services.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stage {

struct ItemState {
    size_t index = 0;  // in the document's items
    ItemKind kind = ItemKind::Object;
    int objectNumber = 0;  // from 1 for objects, 0 otherwise
    std::string objectFile;  // resolved path; empty for null objects and other items
    std::shared_ptr<LwobObject> geometry;  // null for null objects
    // Item-motion overrides of the current frame (radians for the rotation); set through the
    // scene (SceneRuntime::overridePosition, overrideRotation), which places items anew then.
    std::optional<Vec3> positionOverride, rotationOverride;
};

class SceneRuntime : public HostScene {
public:
    // Reads the scene and every object it loads; relative paths are taken from the scene's folder.
    explicit SceneRuntime(const std::filesystem::path &sceneFile);
    explicit SceneRuntime(SceneDocument doc, const std::filesystem::path &folder);

    SceneDocument &document() { return doc_; }
    const SceneDocument &document() const { return doc_; }
    std::vector<ItemState> &items() { return items_; }
    ItemState *item(LWItemID id) { return static_cast<ItemState *>(id); }
    static LWItemID id(ItemState &s) { return &s; }
    const SceneItem &sceneItem(const ItemState &s) const { return doc_.items[s.index]; }
    ItemState *object(int number);  // from 1
    std::vector<ItemState *> objects();

    // The time the frame loop is at; overrides apply to it only.
    void setCurrentTime(double seconds);
    double currentTime() const { return currentTime_; }
    void clearOverrides();

    // The item's own channels (keys, then this frame's overrides) and its world placement.
    std::array<double, CHANNELS> channels(const ItemState &s, double seconds, bool withOverrides = true) const;
    Placement worldPlacement(const ItemState &s, double seconds) const;
    Placement localPlacementAt(const ItemState &s, double seconds) const;

    // Appends the items of another scene: objects after the last object, lights after the last
    // light, cameras after the last camera; parent and target numbers shifted.
    void merge(const SceneDocument &other, const std::filesystem::path &otherFolder);

    LWItemID firstItem(int32_t type, LWItemID parent) override;
    LWItemID nextItem(LWItemID item) override;
    const char *itemName(LWItemID item) override;
    void itemParam(LWItemID item, int32_t code, double time, double out[3]) override;
    const char *objectFilename(LWItemID object) override;
    int32_t objectPointCount(LWItemID object) override;
    int32_t objectPolygonCount(LWItemID object) override;
    LWSceneInfo sceneInfo() override;

    // Item-motion overrides of the current frame (radians for the rotation).
    void overridePosition(ItemState &s, const Vec3 &position);
    void overrideRotation(ItemState &s, const Vec3 &rotation);

private:
    void build(const std::filesystem::path &folder);
    const ItemState *objectState(int number) const;
    // World placements are kept for one time at a time, each item placed once however many
    // items it is the parent or the target of; a change of time or of an override starts anew.
    // Items are placed without recursion, so chains of any depth are placed in time linear in
    // their length.
    void startPlacements(double seconds) const;
    Placement unaimedPlacement(size_t k, double seconds) const;
    void aim(Placement &p, const ItemState &s, const Vec3 &to, double seconds) const;
    SceneDocument doc_;
    std::vector<ItemState> items_;
    std::vector<size_t> objectItems_;  // item index of object number n at n - 1
    double currentTime_ = 0.0;
    mutable double placedTime_ = 0.0;
    mutable uint64_t placedRound_ = 0;  // entries of another round are stale; 64 bits never wrap
    mutable std::vector<uint64_t> placedIn_, startedIn_, unaimedIn_;
    mutable std::vector<Placement> placed_, unaimed_;
};

// Parameter of an item in the units of the item service (radians for rotation).
void itemParameter(const SceneRuntime &scene, const ItemState &s, int32_t code, double seconds, double out[3]);

}  // namespace stage
