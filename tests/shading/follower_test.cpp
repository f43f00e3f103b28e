// The particle follower through its handler record, on particles laid out by hand.
#include "emitter/shading/follower.h"

#include "emitter/servers.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zelvar {
namespace {

using emittertest::EmitterHost;
using emittertest::HandEmitter;

// What the handler set for the item in one evaluate call.
struct Placement {
    // Empty means the handler made no set call for that code, which differs from setting zeros.
    std::optional<Vec3> position;
    std::optional<Vec3> rotation;
};
// The set callback receives no user pointer, so its results have to go through a global;
// evaluate() clears it before each call.
Placement placed;

void recordSet(int32_t code, const double v[3]) {
    if (code == LWIP_POSITION) placed.position = Vec3{v[0], v[1], v[2]};
    if (code == LWIP_ROTATION) placed.rotation = Vec3{v[0], v[1], v[2]};
}
void noGet(int32_t, double, double out[3]) { out[0] = out[1] = out[2] = 0; }

// The forward axis of heading h, pitch p: a positive heading turns +z toward +x, a positive
// pitch tips it down.
Vec3 forwardOf(double h, double p) { return {std::sin(h) * std::cos(p), -std::sin(p), std::cos(h) * std::cos(p)}; }

class FollowerTest : public ::testing::Test {
protected:
    // Only particle 0 gets a path here; a test that follows the others has to add their segments
    // itself.
    void SetUp() override { emitter.segment(0, 0.0, {}, {}); }
    // Destroys whatever make() handed out, so a test that destroys an instance itself must also
    // take it off the list.
    void TearDown() override {
        for (LWInstance i : made) handler.destroy(i);
    }

    // Not part of SetUp, because one test needs to see activation refused before any has
    // succeeded.
    bool activate() { return activateMotionHandler(HANDLER_VERSION, nullptr, &handler, nullptr) == AFUNC_OK; }

    FollowerInstance &make() {
        LWInstance i = handler.create();
        made.push_back(i);
        return *static_cast<FollowerInstance *>(i);
    }

    Placement evaluate(FollowerInstance &f, double t) {
        placed = {};
        LWItemMotionAccess access{nullptr, static_cast<int32_t>(t * 30), t, noGet, recordSet};
        handler.evaluate(&f, &access);
        return placed;
    }

    EmitterHost host;
    int objectTag = 0;
    // Declared after host, whose state it takes, and therefore destroyed before it.
    HandEmitter emitter{host.state, 4, &objectTag};
    ItemMotionHandler handler{};
    std::vector<LWInstance> made;
};

TEST_F(FollowerTest, ActivationNeedsAnEmitter) {
    EmitterInstance *list = host.state.emitters;
    host.state.emitters = nullptr;
    EXPECT_EQ(AFUNC_BADLOCAL, activateMotionHandler(HANDLER_VERSION, nullptr, &handler, nullptr));
    // A refused activation must leave the record as it was, still zeroed.
    EXPECT_EQ(nullptr, handler.create);
    host.state.emitters = list;
    EXPECT_TRUE(activate());
    EXPECT_NE(nullptr, handler.evaluate);
}

TEST_F(FollowerTest, InstancesFollowParticlesInCreationOrder) {
    ASSERT_TRUE(activate());
    // Each particle sits at x equal to its own index, so the position alone shows which one is
    // followed; particle 0 stays at the origin.
    for (int i = 1; i < 4; ++i) emitter.segment(i, 0.0, {double(i), 0, 0}, {});
    emitter.inst.gravity = 0;
    FollowerInstance &a = make();
    FollowerInstance &b = make();
    FollowerInstance &c = make();
    EXPECT_EQ(0, a.particleIndex);
    EXPECT_EQ(1, b.particleIndex);
    EXPECT_EQ(2, c.particleIndex);
    EXPECT_EQ(3, host.state.followerCount);
    EXPECT_DOUBLE_EQ(2.0, evaluate(c, 1.0).position.value().x);

    handler.destroy(made[0]);
    // Without this TearDown would destroy the same instance a second time.
    made.erase(made.begin());
    EXPECT_EQ(2, host.state.followerCount);
    // The new index is the current count: three were made and one destroyed, so it is 2, the
    // particle that c follows as well.
    EXPECT_EQ(2, make().particleIndex);  // the count only goes down by one
}

TEST_F(FollowerTest, PlacementOnThePath) {
    ASSERT_TRUE(activate());
    FollowerInstance &f = make();
    emitter.inst.gravity = 10;
    Particle &p = emitter.inst.particles[0];
    // Reshapes the segment that SetUp made, so the path has arcs from 1 s and 2 s and rests from 3
    // s.
    p.first->startTime = 1.0;
    p.first->startPos = {1, 2, 3};
    p.first->startVel = {0, 10, 2};
    emitter.segment(0, 2.0, {4, 5, 6}, {1, 0, 0});
    emitter.segment(0, 3.0, {7, 8, 9}, {0, 0, 0}, true);
    // On an arc the position is start + velocity * dt - gravity / 2 * dt squared on y. At 1.5 s,
    // dt is 0.5, so y = 2 + 10 * 0.5 - 5 * 0.25 = 5.75 and z = 3 + 2 * 0.5 = 4. At 2.5 s the
    // second arc gives x = 4.5 and y = 3.75. A time equal to a segment's start belongs to that
    // segment.
    struct Case {
        double t;
        Vec3 want;
        const char *what;
    } cases[] = {
        {0.5, {1, 2, 3}, "before birth: the birth point"},
        {1.5, {1, 2 + 5 - 1.25, 4}, "on the first arc"},
        {2.0, {4, 5, 6}, "at the bounce: the start of the next arc"},
        {2.5, {4.5, 5 - 1.25, 6}, "on the second arc"},
        {3.5, {7, 8, 9}, "at rest"},
    };
    for (const Case &c : cases) {
        const Placement got = evaluate(f, c.t);
        ASSERT_TRUE(got.position) << c.what;
        EXPECT_NEAR(c.want.x, got.position->x, 1e-12) << c.what;
        EXPECT_NEAR(c.want.y, got.position->y, 1e-12) << c.what;
        EXPECT_NEAR(c.want.z, got.position->z, 1e-12) << c.what;
        // With alignment off and all rates zero, the item's rotation must not be set at all.
        EXPECT_FALSE(got.rotation) << c.what;
    }
}

TEST_F(FollowerTest, RotationRatesWithoutAlignment) {
    ASSERT_TRUE(activate());
    FollowerInstance &f = make();
    // Each angle is its rate times t, so 90 for 2 s gives 180 and -2 for 0.5 s gives -1. Three
    // zero rates mean no rotation call, not a rotation of zero.
    struct Case {
        int rates[3];
        double t;
        std::optional<Vec3> want;
    } cases[] = {
        {{0, 90, 0}, 2.0, Vec3{0, 180, 0}},
        {{1, -2, 3}, 0.5, Vec3{0.5, -1, 1.5}},
        {{0, 0, 0}, 2.0, std::nullopt},
    };
    for (const Case &c : cases) {
        std::memcpy(f.rotationRate, c.rates, sizeof c.rates);
        const Placement got = evaluate(f, c.t);
        ASSERT_EQ(c.want.has_value(), got.rotation.has_value()) << c.rates[1];
        if (!c.want) continue;
        EXPECT_DOUBLE_EQ(c.want->x, got.rotation->x);
        EXPECT_DOUBLE_EQ(c.want->y, got.rotation->y);
        EXPECT_DOUBLE_EQ(c.want->z, got.rotation->z);
    }
}

TEST_F(FollowerTest, AlignmentTurnsForwardAlongTheVelocity) {
    ASSERT_TRUE(activate());
    FollowerInstance &f = make();
    f.alignToPath = 1;
    // Alignment determines heading and pitch only; the bank still turns at its rate.
    f.rotationRate[2] = 4;
    emitter.inst.gravity = 0;
    PathSegment &s = *emitter.inst.particles[0].first;

    s.startVel = {0, 0, 5};
    Placement got = evaluate(f, 0.5);
    ASSERT_TRUE(got.rotation);
    // Both angles at minus pi cancel out: forwardOf then still points along +z, as the velocity
    // does. The exact comparison ties the test to the six-decimal value, so a more precise pi in
    // the handler would fail here.
    EXPECT_DOUBLE_EQ(-3.141592, got.rotation->x);
    EXPECT_DOUBLE_EQ(-3.141592, got.rotation->y);
    EXPECT_DOUBLE_EQ(2.0, got.rotation->z);  // bank rate times t

    const Vec3 directions[] = {{1, 0, 0}, {0, 3, 4}, {-2, -1, 0.5}, {0.3, 0.2, -1}};
    for (const Vec3 &d : directions) {
        s.startVel = d;
        got = evaluate(f, 0.25);
        ASSERT_TRUE(got.rotation);
        // Compares directions instead of angles, since different pairs of heading and pitch can
        // describe the same axis. The tolerance of 1e-5 leaves room for a pi cut to six decimals.
        const Vec3 fwd = forwardOf(got.rotation->x, got.rotation->y);
        const Vec3 u = normalise(d);
        EXPECT_NEAR(u.x, fwd.x, 1e-5) << d.x << " " << d.y << " " << d.z;
        EXPECT_NEAR(u.y, fwd.y, 1e-5) << d.x << " " << d.y << " " << d.z;
        EXPECT_NEAR(u.z, fwd.z, 1e-5) << d.x << " " << d.y << " " << d.z;
    }

    s.startVel = {0, 0, 0};  // no direction: nothing to turn to
    EXPECT_FALSE(evaluate(f, 0.25).rotation);
}

TEST_F(FollowerTest, EffectsMoveOnlyAMovingParticle) {
    ASSERT_TRUE(activate());
    FollowerInstance &f = make();
    EffectsSettings effects;
    effects.wind = {1, 0, 0};
    emitter.inst.effects = &effects;
    emitter.inst.gravity = 0;
    PathSegment &s = *emitter.inst.particles[0].first;
    s.startPos = {1, 1, 1};

    Placement got = evaluate(f, 2.0);
    // Starting at x = 1, a wind of 1 over 2 s adds 2, which makes 3.
    EXPECT_NEAR(3.0, got.position.value().x, 1e-9);  // wind times dt past the first second

    // A resting particle stays exactly at its segment's start although the wind is still set,
    // hence the exact comparison.
    s.atRest = 1;
    got = evaluate(f, 2.0);
    EXPECT_DOUBLE_EQ(1.0, got.position.value().x);
    EXPECT_DOUBLE_EQ(1.0, got.position.value().y);
    EXPECT_DOUBLE_EQ(1.0, got.position.value().z);
}

TEST_F(FollowerTest, NothingMovesWithoutAParticle) {
    ASSERT_TRUE(activate());
    FollowerInstance &f = make();
    // This rate would give a heading of 5 at 1 s, so a missing rotation shows that the handler
    // stopped before setting anything.
    f.rotationRate[0] = 5;
    emitter.inst.recompute = 1;  // particles not built yet
    Placement got = evaluate(f, 1.0);
    EXPECT_FALSE(got.position);
    EXPECT_FALSE(got.rotation);

    emitter.inst.recompute = 0;
    // The emitter has four particles, so 3 is the last valid index and 4 the first invalid one.
    f.particleIndex = 4;  // past the particles
    got = evaluate(f, 1.0);
    EXPECT_FALSE(got.position);
    f.particleIndex = -1;
    EXPECT_FALSE(evaluate(f, 1.0).position);
}

struct Lines {
    std::vector<std::string> lines;
    std::size_t readAt = 0;
};

// Keeps one byte of max for the terminator, cuts longer lines to fit and returns the length
// without the terminator. An empty line returns 0, so only -1 marks the end.
int32_t readLine(void *d, char *buffer, int32_t max) {
    auto &l = *static_cast<Lines *>(d);
    if (l.readAt >= l.lines.size()) return -1;
    std::string line = l.lines[l.readAt++].substr(0, static_cast<std::size_t>(max - 1));
    std::memcpy(buffer, line.c_str(), line.size() + 1);
    return static_cast<int32_t>(line.size());
}

void writeLine(void *d, const char *text, int32_t length) {
    static_cast<Lines *>(d)->lines.emplace_back(text, static_cast<std::size_t>(length));
}

TEST_F(FollowerTest, SettingsLines) {
    ASSERT_TRUE(activate());
    FollowerInstance &f = make();
    // Takes index 1, so that g gets 2, which differs from both the 7 in the stored text and a
    // default of 0.
    make();
    FollowerInstance &g = make();
    // Load is handed the text from the plugin line onwards, while save is expected to write only
    // the five lines after it.
    Lines stored{{"Plugin ItemMotionHandler 1 ZELVAR_Motion", "Version 1.0", "7", "45 10 0", "-3 0 12", "Align 1"}};
    LWLoadState load{LWIO_SCENE, &stored, readLine};
    EXPECT_EQ(nullptr, handler.load(&g, &load));
    EXPECT_EQ(2, g.particleIndex);  // the stored index is not taken
    EXPECT_EQ(45, g.rotationStart[0]);
    EXPECT_EQ(10, g.rotationStart[1]);
    EXPECT_EQ(0, g.rotationStart[2]);
    EXPECT_EQ(-3, g.rotationRate[0]);
    EXPECT_EQ(0, g.rotationRate[1]);
    EXPECT_EQ(12, g.rotationRate[2]);
    EXPECT_EQ(1, g.alignToPath);

    Lines saved;
    LWSaveState save{LWIO_SCENE, &saved, writeLine};
    EXPECT_EQ(nullptr, handler.save(&g, &save));
    const std::vector<std::string> want{"Version 1.0", "2", "45 10 0", "-3 0 12", "Align 1"};
    EXPECT_EQ(want, saved.lines);

    // A text that stops early keeps what it did not reach.
    f.rotationRate[1] = 8;
    // Ends before the line of rates: the start angles are replaced by 1 2 3, the rate of 8 stays,
    // and load still reports no error.
    Lines shortText{{"Plugin ItemMotionHandler 1 ZELVAR_Motion", "Version 1.0", "0", "1 2 3"}};
    LWLoadState loadShort{LWIO_SCENE, &shortText, readLine};
    EXPECT_EQ(nullptr, handler.load(&f, &loadShort));
    EXPECT_EQ(2, f.rotationStart[1]);
    EXPECT_EQ(8, f.rotationRate[1]);
}

TEST_F(FollowerTest, CopyKeepsTheParticle) {
    ASSERT_TRUE(activate());
    FollowerInstance &a = make();
    FollowerInstance &b = make();
    a.rotationRate[1] = 30;
    a.alignToPath = 1;
    // Copies from the first argument to the second. The particle index belongs to the instance, so
    // b keeps 1 and the two go on following different particles.
    EXPECT_EQ(nullptr, handler.copy(&a, &b));
    EXPECT_EQ(1, b.particleIndex);
    EXPECT_EQ(30, b.rotationRate[1]);
    EXPECT_EQ(1, b.alignToPath);
}

}  // namespace
}  // namespace zelvar
