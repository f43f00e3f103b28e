// Running out of memory while an object is read or its tree built fails that load with the
// module's text instead of ending the host; the instance keeps what it had.
#include "emitter/collision/collision_handler.h"

#include "emitter/emitter.h"

#include "emitter/module.h"
#include "emitter/workers.h"
#include "tests/collision/lwob_bytes.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

namespace {
long allocationsLeft = -1;  // below 0: no limit
}

void *operator new(std::size_t size) {
    if (allocationsLeft == 0) throw std::bad_alloc();
    if (allocationsLeft > 0) --allocationsLeft;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

using namespace zelvar;

namespace {

// A rolling 8 x 8 grid of triangles: enough polygons that the tree splits some of them.
std::vector<uint8_t> terrain() {
    std::vector<lwob::Point> points;
    const int n = 8;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            points.push_back({float(x), float(std::sin(x * 0.9) * std::cos(z * 0.7)), float(z)});
    std::vector<std::vector<uint16_t>> polygons;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            auto at = [&](int dx, int dz) { return uint16_t((z + dz) * (n + 1) + x + dx); };
            polygons.push_back({at(0, 0), at(0, 1), at(1, 1)});
            polygons.push_back({at(0, 0), at(1, 1), at(1, 0)});
        }
    return lwob::object(points, polygons);
}

}  // namespace

TEST(CollisionMemory, ExhaustedMemoryFailsTheLoadAndKeepsTheOldTree) {
    emittertest::EmitterHost host;
    const DisplacementHandler collide = host.activateCollider();
    LWItemID item = reinterpret_cast<LWItemID>(0x10);
    host.giveObject(item, lwob::object({{0, 5, 0}, {0, 5, 1}, {1, 5, 1}}, {{0, 1, 2}}), "first.lwo");
    auto *inst = static_cast<CollisionInstance *>(collide.create());
    ASSERT_EQ(nullptr, collide.newTime(inst, item, 0, 0));
    const BspTree *first = inst->tree.get();
    host.giveObject(item, terrain(), "terrain.lwo");

    long limit = 0;
    for (;; ++limit) {
        inst->reload = 1;
        allocationsLeft = limit;
        const char *result = collide.newTime(inst, item, 1, 0);
        allocationsLeft = -1;
        if (!result) break;
        ASSERT_STREQ("Byte my ass!", result) << limit;
        ASSERT_EQ(first, inst->tree.get()) << limit;
        ASSERT_EQ(5, moduleState->boundsMax.y) << limit;
        ASSERT_EQ(nullptr, moduleState->progressWindow) << limit;
    }
    EXPECT_GT(limit, 100);  // the tree's own allocations were among those refused
    EXPECT_NE(first, inst->tree.get());
    EXPECT_EQ(0, moduleState->boundsMin.x);
    EXPECT_EQ(8, moduleState->boundsMax.z);
}

TEST(CollisionMemory, CreateWithoutMemoryGivesNoInstance) {
    emittertest::EmitterHost host;
    const DisplacementHandler collide = host.activateCollider();
    allocationsLeft = 0;
    LWInstance inst = collide.create();
    allocationsLeft = -1;
    EXPECT_EQ(nullptr, inst);
    EXPECT_EQ(nullptr, moduleState->colliders);
}

// Memory that runs out inside a path leaves that point where the host put it but still counts
// it, so every later call of the frame is for the next point; the next frame goes on with the
// paths from there.
TEST(CollisionMemory, ExhaustedMemoryInAPathLeavesThePointAndCountsIt) {
    emittertest::EmitterHost host(emittertest::Services::notYet);
    const DisplacementHandler emit = host.activateEmitter();
    const DisplacementHandler collide = host.activateCollider();
    LWItemID ground = reinterpret_cast<LWItemID>(0x10), source = reinterpret_cast<LWItemID>(0x20);
    host.giveObject(ground, lwob::object({{-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}, {50, 0, -50}}, {{0, 1, 2, 3}}),
                    "ground.lwo");
    ASSERT_EQ(nullptr, collide.newTime(collide.create(), ground, 0, 0));
    host.items[source].points = 3;
    host.items[source].moveTo({0, 5, 0});
    auto *inst = static_cast<EmitterInstance *>(emit.create());
    ASSERT_EQ(nullptr, emit.newTime(inst, source, 30, 1.0));

    // Checked once memory is back: a failing check needs memory itself.
    int32_t counted[3];
    double height[3];
    allocationsLeft = 0;
    for (int i = 0; i < 3; ++i) {
        LWDisplacementAccess a{{0, 0, 0}, {1, 5, 3}};
        emit.evaluate(inst, &a);
        counted[i] = inst->evalIndex;
        height[i] = a.pos[1];
    }
    allocationsLeft = -1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, counted[i]);
        EXPECT_EQ(5, height[i]) << i;
    }

    ASSERT_EQ(nullptr, emit.newTime(inst, source, 31, 31 / 30.0));
    for (int i = 0; i < 3; ++i) {
        LWDisplacementAccess a{{0, 0, 0}, {1, 5, 3}};
        emit.evaluate(inst, &a);
        EXPECT_EQ(i + 1, inst->evalIndex);
        EXPECT_EQ(1, inst->particles[i].pathDone) << i;
    }
}

// Memory that runs out while forEach hands its jobs out must not make it give up while jobs
// handed out still run: the caller does what is left itself, and every index runs once. Only
// without memory for its first step, before any job is handed out, does it throw.
TEST(WorkersMemory, ForEachRunsEveryIndexOnceWhenMemoryRunsOutHandingJobsOut) {
    constexpr size_t n = 200;
    for (long limit = 0; limit < 12; ++limit) {
        std::vector<std::atomic<int>> runs(n);
        const std::function<void(size_t)> job = [&](size_t i) { runs[i].fetch_add(1); };
        bool threw = false;
        {
            Workers workers(4);
            allocationsLeft = limit;
            try {
                workers.forEach(n, job);
            } catch (const std::bad_alloc &) {
                threw = true;
            }
            allocationsLeft = -1;
        }
        size_t once = 0;
        for (const std::atomic<int> &r : runs) once += r.load() == 1;
        EXPECT_EQ(limit == 0, threw) << limit;
        EXPECT_EQ(threw ? 0 : n, once) << limit;
    }
}
