/*
 * Exercises the collision displacement handler through the function table it gives the host, then
 * the search that reads its instances. A test starts an EmitterHost, activates the collider,
 * creates instances, and ties an item to object bytes with giveObject. The following newTime call
 * loads those bytes, so a test makes that call before it looks at a tree, a box or a hit. Results
 * show up in the instance, in the list and union box of moduleState, and in the recompute flag of
 * a registered emitter.
 */
#include "emitter/collision/collision_handler.h"

#include "emitter/collision/collision_search.h"
#include "tests/collision/lwob_bytes.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace zelvar;
using emittertest::EmitterHost;
using emittertest::HandEmitter;

namespace {

// Opaque keys: the tests use them to look up host.items and compare them, and never read through
// them.
LWItemID itemA = reinterpret_cast<LWItemID>(0x100);
LWItemID itemB = reinterpret_cast<LWItemID>(0x200);

// An upward-facing square at height y, from x0 to x1 and z 0 to 1, plus an unused point.
std::vector<uint8_t> square(float y, float x0 = 0, float x1 = 1) {
    // The polygon names points 0 to 3 only. Point 4 sits three units lower and widens the bounding
    // box without adding a surface: square(2) has its face at y 2 but a box from -1 to 2.
    return lwob::object({{x0, y, 0}, {x0, y, 1}, {x1, y, 1}, {x1, y, 0}, {x0, y - 3, 0}}, {{0, 1, 2, 3}});
}

// Plays the scene file in both directions: load takes strings from the front of lines, and save
// appends to written. Both states carry the address of this object, so it must stay in place while
// they are in use.
struct SceneLines {
    std::deque<std::string> lines;
    std::vector<std::string> written;

    LWLoadState loadState() {
        return {LWIO_SCENE, this, [](void *data, char *buffer, int32_t max) -> int32_t {
                    auto *self = static_cast<SceneLines *>(data);
                    // -1 signals the end of input, which keeps it apart from an empty line, whose
                    // length is 0.
                    if (self->lines.empty()) return -1;
                    // One place is kept for the terminator. Whatever is cut off is dropped with
                    // the line and does not come back on the next read.
                    std::string line = self->lines.front().substr(0, size_t(max - 1));
                    self->lines.pop_front();
                    std::snprintf(buffer, size_t(max), "%s", line.c_str());
                    return int32_t(line.size());
                }};
    }
    LWSaveState saveState() {
        return {LWIO_SCENE, this, [](void *data, const char *text, int32_t length) {
                    // The string is built from the given length, so the text need not end in a
                    // zero.
                    static_cast<SceneLines *>(data)->written.emplace_back(text, size_t(length));
                }};
    }
};

CollisionInstance *create(const DisplacementHandler &collide) {
    return static_cast<CollisionInstance *>(collide.create());
}

}  // namespace

TEST(CollisionHandler, SlotsAndDefaults) {
    EmitterHost host;
    const DisplacementHandler collide = host.activateCollider();
    EXPECT_EQ(1, collide.flags(nullptr));
    CollisionInstance *inst = create(collide);
    ASSERT_NE(nullptr, inst);
    EXPECT_EQ(1, inst->reload);
    EXPECT_EQ(0.5, inst->elasticity);
    EXPECT_EQ(1.0, inst->threshold);
    EXPECT_EQ(0.0, inst->roughness);
    EXPECT_EQ(nullptr, inst->tree);
    // An empty box is stored inside out, with min above max, so the first point merged in replaces
    // both limits.
    EXPECT_EQ(1000000, inst->boundsMin.y);
    EXPECT_EQ(-1000000, inst->boundsMax.y);
    LWDisplacementAccess access{{1, 2, 3}, {4, 5, 6}};
    // A collider does not move the points of its own object: pos still holds its 4 and 6
    // afterwards.
    collide.evaluate(inst, &access);
    EXPECT_EQ(4, access.pos[0]);
    EXPECT_EQ(6, access.pos[2]);
}

TEST(CollisionHandler, SettingsLinesInTheirOrder) {
    EmitterHost host;
    const DisplacementHandler collide = host.activateCollider();
    CollisionInstance *inst = create(collide);
    inst->elasticity = 0.75;
    inst->threshold = 2;
    inst->roughness = 0.1;
    SceneLines scene;
    LWSaveState save = scene.saveState();
    EXPECT_EQ(nullptr, collide.save(inst, &save));
    // The order is part of the format, because load tells the values apart by line position and
    // not by keyword.
    EXPECT_EQ((std::vector<std::string>{"Threshold 2.000000", "Elasticity 0.750000", "Roughness 0.100000"}),
              scene.written);

    CollisionInstance *back = create(collide);
    // A new instance already has reload at 1. Clearing it here means that the 1 checked below must
    // come from load.
    back->reload = 0;
    SceneLines in;
    // Load consumes one heading line before the settings. Without this entry the threshold line
    // would be taken as the heading and the others would shift by one.
    in.lines = {"Plugin DisplacementHandler 1 ZELVAR_Collide"};
    in.lines.insert(in.lines.end(), scene.written.begin(), scene.written.end());
    LWLoadState load = in.loadState();
    EXPECT_EQ(nullptr, collide.load(back, &load));
    EXPECT_EQ(2, back->threshold);
    EXPECT_EQ(0.75, back->elasticity);
    EXPECT_EQ(0.1, back->roughness);
    EXPECT_EQ(1, back->reload);
}

// Each value is read from behind the width of the expected keyword, whatever letters stand there.
// A line that is too short gives 0, while a line that is absent leaves the default in place.
// Number parsing stops at the first foreign character, so "2x" gives 2 and "abc" gives 0, and a
// negative roughness is stored unclamped.
TEST(CollisionHandler, LoadReadsByPositionAfterTheKeyword) {
    struct Case {
        const char *name;
        std::deque<std::string> lines;
        double threshold, elasticity, roughness;
    } cases[] = {
        {"values by position, keywords unchecked",
         {"head", "Xxxxxxxxx 3", "Yyyyyyyyyy 0.25", "Zzzzzzzzz 0.5"},
         3,
         0.25,
         0.5},
        {"lines too short for their keyword", {"head", "Thr", "", "Roughness"}, 0, 0, 0},
        {"missing lines keep the values", {"head", "Threshold 4"}, 4, 0.5, 0.0},
        {"text that is no number", {"head", "Threshold abc", "Elasticity 2x", "Roughness -1"}, 0, 2, -1},
    };
    for (const Case &c : cases) {
        EmitterHost host;
        const DisplacementHandler collide = host.activateCollider();
        CollisionInstance *inst = create(collide);
        SceneLines in;
        in.lines = c.lines;
        LWLoadState load = in.loadState();
        EXPECT_EQ(nullptr, collide.load(inst, &load)) << c.name;
        EXPECT_EQ(c.threshold, inst->threshold) << c.name;
        EXPECT_EQ(c.elasticity, inst->elasticity) << c.name;
        EXPECT_EQ(c.roughness, inst->roughness) << c.name;
    }
}

// Each load asks the host for the file name once, so fileNameRequests serves as the load counter:
// it stays at 1 while reload is clear and rises by one for each request.
TEST(CollisionHandler, LoadsOncePerReloadRequest) {
    EmitterHost host;
    const DisplacementHandler collide = host.activateCollider();
    HandEmitter emitter{host.state, 1, nullptr};
    host.giveObject(itemA, square(0), "ground.lwo");
    CollisionInstance *inst = create(collide);
    EXPECT_EQ(nullptr, collide.newTime(inst, itemA, 0, 0.0));
    EXPECT_NE(nullptr, inst->tree);
    EXPECT_EQ(itemA, inst->objectItem);
    EXPECT_EQ(1, emitter.inst.recompute);
    EXPECT_EQ(1, host.fileNameRequests);
    ASSERT_EQ(1u, host.seam.progress.size());
    EXPECT_EQ("Building BSP", host.seam.progress[0].caption);
    EXPECT_EQ(1u, host.seam.progress[0].reports.size());
    EXPECT_TRUE(host.seam.progress[0].closed);
    EXPECT_EQ(nullptr, moduleState->progressWindow);

    // Cleared so that the next check can tell a call that loaded nothing from one that did.
    emitter.inst.recompute = 0;
    const BspTree *tree = inst->tree.get();
    EXPECT_EQ(nullptr, collide.newTime(inst, itemB, 1, 1 / 30.0));
    EXPECT_EQ(itemB, inst->objectItem);  // the item is stored at every call
    EXPECT_EQ(1, host.fileNameRequests);
    EXPECT_EQ(tree, inst->tree.get());
    EXPECT_EQ(0, emitter.inst.recompute);

    // Each way of asking for a reload: copy, load and the panel's flag.
    CollisionInstance *other = create(collide);
    // The instance now sits on itemB, so the reload will ask for that item's name; without a file
    // there it would fail.
    host.items[itemB].file = host.items[itemA].file;
    // The second argument receives the settings: inst is the one that loads again in the next
    // newTime, taking the count from 1 to 2.
    EXPECT_EQ(nullptr, collide.copy(other, inst));
    EXPECT_EQ(1, emitter.inst.recompute);
    EXPECT_EQ(nullptr, collide.newTime(inst, itemB, 2, 2 / 30.0));
    EXPECT_EQ(2, host.fileNameRequests);
    SceneLines in;
    in.lines = {"head", "Threshold 1", "Elasticity 1", "Roughness 0"};
    LWLoadState load = in.loadState();
    collide.load(inst, &load);
    // Load drops the tree at once, so the instance has no surface until the next newTime builds
    // one.
    EXPECT_EQ(nullptr, inst->tree);
    EXPECT_EQ(nullptr, collide.newTime(inst, itemB, 3, 3 / 30.0));
    EXPECT_EQ(3, host.fileNameRequests);
    EXPECT_NE(nullptr, inst->tree);
    inst->reload = 1;
    // Frame and time repeat those of the previous call, which shows that the flag alone triggers
    // the load.
    EXPECT_EQ(nullptr, collide.newTime(inst, itemB, 3, 3 / 30.0));
    EXPECT_EQ(4, host.fileNameRequests);
}

TEST(CollisionHandler, FailuresReportAndKeepTheOldTree) {
    struct Case {
        const char *name;
        bool hasFile;
        std::vector<uint8_t> bytes;  // empty with hasFile: a name that does not exist
        const char *result;
        std::vector<emittertest::Message> messages;
    } cases[] = {
        {"no file name", false, {}, "Byte my ass!", {}},
        {"file missing", true, {}, "Byte my ass!", {{true, "Failed to open file", ""}}},
        {"not an object",
         true,
         {'J', 'U', 'N', 'K', 0, 0, 0, 0, 'J', 'U', 'N', 'K'},
         "Bad polygon!",
         {{false, "Try a LightWave Object File", ""}}},
        {"non-planar",
         true,
         lwob::object({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0.1f, 0}}, {{0, 1, 2, 3}}),
         "Bad polygon!",
         {{true, "Non-planar polygons in collision", "objects are not allowed."}}},
    };
    for (const Case &c : cases) {
        EmitterHost host;
        const DisplacementHandler collide = host.activateCollider();
        HandEmitter emitter{host.state, 1, nullptr};
        host.giveObject(itemA, square(2), "first.lwo");
        CollisionInstance *inst = create(collide);
        // A good first load supplies the tree and box that the failing second load must leave
        // alone.
        ASSERT_EQ(nullptr, collide.newTime(inst, itemA, 0, 0)) << c.name;
        const BspTree *tree = inst->tree.get();
        Vec3 unionMin = moduleState->boundsMin;
        emitter.inst.recompute = 0;

        host.items[itemA].file.clear();
        if (c.hasFile && c.bytes.empty()) host.items[itemA].file = "/nonexistent/zelvar/nothing.lwo";
        if (!c.bytes.empty()) host.giveObject(itemA, c.bytes, "second.lwo");
        inst->reload = 1;
        const char *result = collide.newTime(inst, itemA, 1, 1 / 30.0);
        ASSERT_NE(nullptr, result) << c.name;
        EXPECT_STREQ(c.result, result) << c.name;
        EXPECT_EQ(c.messages, host.messages) << c.name;
        // The request is used up even by a failure, so a bad object is not tried again at each
        // frame.
        EXPECT_EQ(0, inst->reload) << c.name;
        EXPECT_EQ(tree, inst->tree.get()) << c.name;
        // The box belongs with the tree: both stay as they were.
        EXPECT_EQ(2, inst->boundsMax.y) << c.name;
        EXPECT_EQ(unionMin.y, moduleState->boundsMin.y) << c.name;
        EXPECT_EQ(0, emitter.inst.recompute) << c.name;
        for (const auto &p : host.seam.progress) EXPECT_TRUE(p.closed) << c.name;
    }
}

TEST(CollisionHandler, UnionBoxFollowsCreateLoadAndDestroy) {
    EmitterHost host;
    const DisplacementHandler collide = host.activateCollider();
    HandEmitter emitter{host.state, 1, nullptr};
    host.giveObject(itemA, square(2, 0, 1), "a.lwo");
    host.giveObject(itemB, square(5, -4, -2), "b.lwo");
    CollisionInstance *a = create(collide);
    CollisionInstance *b = create(collide);
    // New instances go to the end of the list, so it runs in creation order; the search relies on
    // this for precedence.
    EXPECT_EQ(a, moduleState->colliders);
    EXPECT_EQ(b, a->next);
    collide.newTime(a, itemA, 0, 0);
    collide.newTime(b, itemB, 0, 0);
    // The union mixes both boxes: min x -4 and max y 5 come from b, min y -1 and max x 1 from a.
    EXPECT_EQ(-4, moduleState->boundsMin.x);
    EXPECT_EQ(-1, moduleState->boundsMin.y);  // the unused point three below
    EXPECT_EQ(1, moduleState->boundsMax.x);
    EXPECT_EQ(5, moduleState->boundsMax.y);

    emitter.inst.recompute = 0;
    collide.destroy(b);
    // Removing a collider changes what particles can hit, so emitters are told to recompute, and
    // the union shrinks to the box of a.
    EXPECT_EQ(1, emitter.inst.recompute);
    EXPECT_EQ(nullptr, a->next);
    EXPECT_EQ(0, moduleState->boundsMin.x);
    EXPECT_EQ(2, moduleState->boundsMax.y);

    collide.destroy(a);
    EXPECT_EQ(nullptr, moduleState->colliders);
    // With no instances left, the union returns to the inside-out empty box.
    EXPECT_EQ(1000000, moduleState->boundsMin.x);
    EXPECT_EQ(1000000, moduleState->boundsMin.y);
    EXPECT_EQ(1000000, moduleState->boundsMin.z);
    EXPECT_EQ(-1000000, moduleState->boundsMax.x);
    EXPECT_EQ(-1000000, moduleState->boundsMax.y);
    EXPECT_EQ(-1000000, moduleState->boundsMax.z);
}

TEST(CollisionHandler, ObjectIsPlacedWithItsFrameAtTimeZero) {
    EmitterHost host;
    const DisplacementHandler collide = host.activateCollider();
    host.items[itemA].moveTo({0, 10, 0});
    // An up axis of length 2 doubles heights before the position is added: the face at 1 lands at
    // 2 * 1 + 10 = 12, and the loose point at -2 lands at 2 * -2 + 10 = 6.
    host.items[itemA].up = {0, 2, 0};
    host.giveObject(itemA, square(1), "a.lwo");
    CollisionInstance *inst = create(collide);
    collide.newTime(inst, itemA, 0, 0);
    EXPECT_EQ(12, inst->boundsMax.y);
    EXPECT_EQ(6, inst->boundsMin.y);  // the unused point at -2
    auto hit = searchColliders({0.5, 13, 0.5}, {0.5, 11, 0.5});
    ASSERT_TRUE(hit.has_value());
    EXPECT_DOUBLE_EQ(12, hit->point.y);
}

TEST(SearchColliders, FirstCreatedInstanceWinsEvenWhenFarther) {
    EmitterHost host;
    const DisplacementHandler collide = host.activateCollider();
    host.giveObject(itemA, square(0), "low.lwo");
    host.giveObject(itemB, square(1), "high.lwo");
    CollisionInstance *low = create(collide);
    CollisionInstance *high = create(collide);
    low->elasticity = 0.25;
    low->threshold = 3;
    low->roughness = 0.5;
    collide.newTime(low, itemA, 0, 0);
    collide.newTime(high, itemB, 0, 0);

    // The step crosses the high square at distance 1 and the low one at distance 2. The low one is
    // returned because its instance was created first; distance does not decide between instances.
    auto hit = searchColliders({0.5, 2, 0.5}, {0.5, -1, 0.5});
    ASSERT_TRUE(hit.has_value());
    EXPECT_DOUBLE_EQ(0, hit->point.y);
    EXPECT_DOUBLE_EQ(2, hit->distance);
    EXPECT_DOUBLE_EQ(1, hit->planeNormal.y);
    EXPECT_DOUBLE_EQ(0, hit->planeD);
    EXPECT_EQ(0.25, hit->elasticity);
    EXPECT_EQ(3, hit->threshold);
    EXPECT_EQ(0.5, hit->roughness);

    // A step that only the second one's plane meets.
    auto second = searchColliders({0.5, 2, 0.5}, {0.5, 0.5, 0.5});
    ASSERT_TRUE(second.has_value());
    EXPECT_DOUBLE_EQ(1, second->point.y);
    EXPECT_EQ(0.5, second->elasticity);

    // Instances without a tree are passed over.
    high->tree.reset();
    EXPECT_FALSE(searchColliders({0.5, 2, 0.5}, {0.5, 0.5, 0.5}).has_value());
}
