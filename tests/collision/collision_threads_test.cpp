// Paths and trees on several threads: the module must compute exactly what one thread does, in
// every case where it may take work off the host's thread and in those where it must not.
#include "emitter/collision/bsp_internal.h"
#include "emitter/collision/collision_handler.h"
#include "emitter/emitter.h"
#include "emitter/module.h"
#include "emitter/random.h"
#include "emitter/workers.h"
#include "tests/collision/bumpy_ground.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace zelvar;
using emittertest::EmitterHost;

namespace {

void setThreads(const char *value) {
#if defined(_WIN32)
    _putenv_s("ZELVAR_THREADS", value);
#else
    setenv("ZELVAR_THREADS", value, 1);
#endif
}

void clearThreads() {
#if defined(_WIN32)
    _putenv_s("ZELVAR_THREADS", "");
#else
    unsetenv("ZELVAR_THREADS");
#endif
}

struct Settings {
    const char *name;
    double roughness;
    int32_t recycle;
    int abortAfter;  // points computed before the Abort button is pressed; -1 never
};

struct PassResult {
    std::vector<PathSegment> segments;  // every particle's, one after another, `next` cleared
    std::vector<int32_t> pathDone;
    uint32_t seedAfter = 0;
    size_t progressReports = 0;
};

// One computing pass of 240 particles sprayed up over the ground, with the threads given.
PassResult computePass(const char *threads, const Settings &s) {
    setThreads(threads);
    PassResult run;
    {
        EmitterHost host;
        const auto groundItem = reinterpret_cast<LWItemID>(uintptr_t(0x1000));
        const auto emitterItem = reinterpret_cast<LWItemID>(uintptr_t(0x2000));
        // Enough polygons for its tree to be built on the workers.
        host.giveObject(groundItem, samples::encodeLwob(collisiontest::bumpyGround(36, 9, 0.3, 1.3, 0.9)),
                        "ground.lwo");
        DisplacementHandler collide = host.activateCollider();
        auto *collider = static_cast<CollisionInstance *>(collide.create());
        collider->elasticity = 0.6;
        collider->threshold = 0.4;
        collider->roughness = s.roughness;
        EXPECT_EQ(nullptr, collide.newTime(collider, groundItem, 0, 0));

        DisplacementHandler emitter = host.activateEmitter();
        auto *inst = static_cast<EmitterInstance *>(emitter.create());
        inst->style = 3;
        inst->velocity = 4;
        inst->velocityRandom = 0.6;
        inst->birthrate = 240;
        inst->startFrame = 0;
        inst->lifespan = 40;
        inst->recycle = s.recycle;
        host.items[emitterItem].moveTo({0, 2, 0});
        host.items[emitterItem].points = 240;
        EXPECT_EQ(nullptr, emitter.newTime(inst, emitterItem, 0, 0.0));
        for (int i = 0; i < 240; ++i) {
            LWDisplacementAccess access{{-6 + 0.8 * (i % 16), 0, -6 + 0.8 * (i / 16)}, {}};
            if (i == s.abortAfter) abortRequested = 1;
            emitter.evaluate(inst, &access);
        }
        run.seedAfter = randomSeedValue();
        // Reading the paths: the follower and the age shader find their emitter this way.
        EXPECT_EQ(inst, findEmitter(emitterItem));
        for (int i = 0; i < inst->pointCount; ++i) {
            run.pathDone.push_back(inst->particles[i].pathDone);
            for (const PathSegment *p = inst->particles[i].first; p; p = p->next) {
                run.segments.push_back(*p);
                run.segments.back().next = nullptr;
            }
        }
        for (const auto &w : host.seam.progress) run.progressReports += w.reports.size();
        abortRequested = 0;
        emitter.destroy(inst);
        collide.destroy(collider);
    }
    clearThreads();
    return run;
}

bool same(const PathSegment &a, const PathSegment &b) {
    return a.startTime == b.startTime && a.startPos.x == b.startPos.x && a.startPos.y == b.startPos.y &&
        a.startPos.z == b.startPos.z && a.startVel.x == b.startVel.x && a.startVel.y == b.startVel.y &&
        a.startVel.z == b.startVel.z && a.atRest == b.atRest && a.extra == b.extra;
}

}  // namespace

// Smooth objects without recycling search on the workers; rough ones and recycling emitters
// draw random numbers after a birth and stay on the host's thread. Either way the paths, the
// generator's state after the pass and the progress shown are those of one thread, also when
// the pass is aborted halfway.
TEST(PathThreads, SameAnswersAsOneThread) {
    const Settings cases[] = {
        {"smooth", 0, 0, -1},
        {"smooth, aborted", 0, 0, 131},
        {"rough", 0.3, 0, -1},
        {"recycling", 0, 1, -1},
    };
    for (const Settings &s : cases) {
        const PassResult one = computePass("1", s);
        ASSERT_GT(one.segments.size(), 2 * one.pathDone.size()) << s.name << ": the particles must bounce";
        for (const char *threads : {"2", "5"}) {
            const PassResult many = computePass(threads, s);
            EXPECT_EQ(one.pathDone, many.pathDone) << s.name << ", " << threads << " threads";
            EXPECT_EQ(one.seedAfter, many.seedAfter) << s.name << ", " << threads << " threads";
            EXPECT_EQ(one.progressReports, many.progressReports) << s.name << ", " << threads << " threads";
            ASSERT_EQ(one.segments.size(), many.segments.size()) << s.name << ", " << threads << " threads";
            size_t differ = 0;
            for (size_t i = 0; i < one.segments.size(); ++i) differ += !same(one.segments[i], many.segments[i]);
            EXPECT_EQ(0u, differ) << s.name << ", " << threads << " threads";
        }
    }
}

TEST(PathThreads, ThreadCountFromTheEnvironment) {
    const struct {
        const char *value;
        unsigned expected;  // 0: every processor
    } cases[] = {{"1", 1}, {"3", 3}, {"256", 256}, {"0", 0}, {"257", 0}, {"-2", 0}, {"4x", 0}, {"", 0}};
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    for (const auto &c : cases) {
        setThreads(c.value);
        EXPECT_EQ(c.expected ? c.expected : all, configuredThreads()) << "'" << c.value << "'";
    }
    clearThreads();
    EXPECT_EQ(all, configuredThreads());
}
