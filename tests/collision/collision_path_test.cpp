// Bounces through the path step against collision objects loaded by the handler.
#include "emitter/path_step.h"

#include "emitter/collision/collision_handler.h"
#include "emitter/module.h"
#include "emitter/random.h"
#include "tests/collision/lwob_bytes.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace zelvar;
using emittertest::EmitterHost;
using emittertest::HandEmitter;

namespace {

// A wide upward-facing square at height y.
std::vector<uint8_t> ground(float y) {
    // With these corners (v1 - v0) x (v2 - v0) = (0,0,100) x (100,0,100) = (0, 10000, 0), which
    // points up. Reversing the order would turn the square's back to falling particles.
    return lwob::object({{-50, y, -50}, {-50, y, 50}, {50, y, 50}, {50, y, -50}}, {{0, 1, 2, 3}});
}

// Members are built in the order written: collide and emitter both take their values from host, so
// host must stay first.
struct Scene {
    EmitterHost host;
    DisplacementHandler collide = host.activateCollider();
    HandEmitter emitter{host.state, 1, nullptr};
    std::vector<std::unique_ptr<PathSegment>> segments;

    // Goes through the handler's own load. The settings are in place before newTime, and each call
    // takes a fresh item and file name, starting with 0x1010 and ground1.lwo, so several grounds
    // stand side by side in the order of their creation.
    CollisionInstance *addGround(float y, double elasticity = 0.5, double threshold = 1.0, double roughness = 0) {
        ++colliders;
        auto item = reinterpret_cast<LWItemID>(uintptr_t(0x1000 + 16 * colliders));
        host.giveObject(item, ground(y), "ground" + std::to_string(colliders) + ".lwo");
        auto *inst = static_cast<CollisionInstance *>(collide.create());
        inst->elasticity = elasticity;
        inst->threshold = threshold;
        inst->roughness = roughness;
        // EXPECT, since a gtest ASSERT returns without a value and cannot stand in a function that
        // returns a pointer.
        EXPECT_EQ(nullptr, collide.newTime(inst, item, 0, 0));
        return inst;
    }

    // A segment already born: the path step only searches from it.
    PathSegment *start(double t, Vec3 pos, Vec3 vel, double gravity) {
        emitter.inst.gravity = gravity;
        emitter.inst.particles[0].pathDone = 1;
        emitter.inst.particles[0].lifespan = 1000;
        segments.push_back(std::make_unique<PathSegment>());
        PathSegment *s = segments.back().get();
        s->startTime = t;
        s->startPos = pos;
        s->startVel = vel;
        return s;
    }

    PathSegment *step(PathSegment *s) {
        LWDisplacementAccess access{};
        PathSegment *next = nextPathSegment(s, emitter.inst, access);
        // The scene takes over the new segment, to which s->next points as well. Null means no hit
        // and adds nothing.
        if (next) segments.emplace_back(next);
        return next;
    }

    int colliders = 0;
};

}  // namespace

// At 12 units a second and 30 steps a second the particle falls 0.4 a step: 1, 0.6, 0.2, -0.2. It
// crosses 0 halfway through the third step, 2.5 / 30 s after the start.
TEST(CollisionPath, FallingParticleHitsHalfwayThroughTheThirdFrameStep) {
    for (double elasticity : {0.5, 0.8}) {
        Scene scene;
        scene.addGround(0, elasticity);
        PathSegment *s = scene.start(2.0, {0, 1, 0}, {0, -12, 0}, 0);
        PathSegment *next = scene.step(s);
        ASSERT_NE(nullptr, next) << elasticity;
        EXPECT_EQ(next, s->next);
        EXPECT_NEAR(2.0 + 2.5 / 30, next->startTime, 1e-12) << elasticity;
        EXPECT_NEAR(0, next->startPos.y, 1e-12) << elasticity;
        EXPECT_NEAR(0, next->startVel.x, 1e-12);
        EXPECT_NEAR(12 * elasticity, next->startVel.y, 1e-12) << elasticity;
        EXPECT_EQ(0, next->atRest);
    }
}

// Falling 2 units gives an impact speed of about 6.27, and each bounce halves it: 6.27, 3.13 and
// 1.57 are above the threshold and bounce, 0.78 is not and rests. Those are the three bounces
// expected at the end.
TEST(CollisionPath, BouncesLoseSpeedUntilTheThresholdThenRest) {
    Scene scene;
    scene.addGround(0, 0.5, 1.0);
    const double g = 9.8;
    PathSegment *s = scene.start(0, {0, 2, 0}, {0.3, 0, 0}, g);
    int bounces = 0;
    for (;;) {
        PathSegment *next = scene.step(s);
        ASSERT_NE(nullptr, next) << "bounce " << bounces;
        double dt = next->startTime - s->startTime;
        Vec3 impact{s->startVel.x, s->startVel.y - g * dt, s->startVel.z};
        double speed = std::sqrt(impact.x * impact.x + impact.y * impact.y + impact.z * impact.z);
        EXPECT_NEAR(0, next->startPos.y, 1e-9);
        if (speed > 1.0) {
            ASSERT_EQ(0, next->atRest) << "bounce " << bounces;
            EXPECT_NEAR(speed * 0.5,
                        std::sqrt(next->startVel.x * next->startVel.x + next->startVel.y * next->startVel.y), 1e-9);
            EXPECT_GT(next->startVel.y, 0) << "bounce " << bounces;  // mirrored upward
            EXPECT_NEAR(impact.x * 0.5, next->startVel.x, 1e-9);
            s = next;
            ++bounces;
            // Ends the loop with a failure if the speed never drops to the threshold.
            ASSERT_LT(bounces, 50);
            continue;
        }
        EXPECT_EQ(1, next->atRest);
        EXPECT_EQ(0, next->startVel.x);
        EXPECT_EQ(0, next->startVel.y);
        break;
    }
    EXPECT_GE(bounces, 3);
}

TEST(CollisionPath, RoughnessDrawsThreeNumbersPerBounceAndNoneWithout) {
    struct Case {
        double roughness;
        int draws;
    } cases[] = {{0.0, 0}, {0.4, 3}};
    for (const Case &c : cases) {
        Scene scene;
        scene.addGround(0, 0.5, 1.0, c.roughness);
        PathSegment *s = scene.start(0, {0, 1, 0}, {1, -12, 0}, 0);
        // Seeded only once the scene is ready, so the state read after the step reflects just the
        // draws of the bounce.
        reseed(1234);
        PathSegment *next = scene.step(s);
        ASSERT_NE(nullptr, next);
        uint32_t after = randomSeedValue();
        reseed(1234);
        for (int i = 0; i < c.draws; ++i) nextRandom();
        EXPECT_EQ(randomSeedValue(), after) << c.roughness;
        double mirrorX = 0.5 * 1, mirrorY = 0.5 * 12;
        if (c.roughness == 0) {
            EXPECT_NEAR(mirrorX, next->startVel.x, 1e-9);
            EXPECT_NEAR(mirrorY, next->startVel.y, 1e-9);
        } else {
            // Roughness turns the direction but keeps the speed, here hypot(0.5, 6) or about 6.02.
            EXPECT_NEAR(std::hypot(mirrorX, mirrorY),
                        std::hypot(std::hypot(next->startVel.x, next->startVel.y), next->startVel.z), 1e-9);
        }
    }
}

TEST(CollisionPath, FirstCreatedColliderWinsOverANearerOne) {
    Scene scene;
    scene.addGround(0.3f, 0.5);  // created first, farther along the step
    scene.addGround(0.5f, 0.9);
    // Frame step 2 runs from 0.6 to 0.2 and crosses both planes.
    PathSegment *s = scene.start(0, {0, 1, 0}, {0, -12, 0}, 0);
    PathSegment *next = scene.step(s);
    ASSERT_NE(nullptr, next);
    EXPECT_NEAR(0.3, next->startPos.y, 1e-7);
    // The plane at 0.3 is reached after 0.3 of the 0.4 units that the second step covers, hence
    // 0.75.
    EXPECT_NEAR((1 + 0.75) / 30, next->startTime, 1e-7);
    // 12 * 0.5: the elasticity is that of the collider chosen; the nearer one would give 10.8.
    EXPECT_NEAR(6, next->startVel.y, 1e-6);
}

TEST(CollisionPath, StartBelowEveryColliderIsNotSearchedUnderGravity) {
    // Rising from inside the ground's half-space would hit its surface from below; below the
    // lowest collision point by more than the tolerance, no step is tested at all.
    struct Case {
        double startY;
        bool hits;
    } cases[] = {{-2e-5, false}, {-5e-6, true}};
    // The heights lie on either side of the tolerance: 2e-5 below the ground is too deep, 5e-6 is
    // still searched.
    for (const Case &c : cases) {
        Scene scene;
        scene.addGround(0);
        PathSegment *s = scene.start(0, {0, c.startY, 0}, {0, 3, 0}, 9.8);
        PathSegment *next = scene.step(s);
        EXPECT_EQ(c.hits, next != nullptr) << c.startY;
    }
}

TEST(CollisionPath, BounceThatTurnsBackIntoTheObjectHitsAtOnce) {
    Scene scene;
    scene.addGround(0, 0.5, 1.0);
    // The start lies on the plane and moves into it, so the hit takes no time and speed 4 comes
    // back as 4 * 0.5 = 2.
    PathSegment *s = scene.start(1.5, {0, 0, 0}, {0, -4, 0}, 0);
    PathSegment *next = scene.step(s);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(1.5, next->startTime);  // hit offset 0
    EXPECT_EQ(0, next->startPos.y);
    EXPECT_NEAR(2, next->startVel.y, 1e-12);
}
