// Path steps without collision objects: birth by spray pattern, speeds, rebirth; reflection.
#include "emitter/path_step.h"
#include "emitter/emitter_handler.h"
#include "emitter/module.h"
#include "emitter/random.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zelvar;

namespace {

// Runs single path steps and compares the segments with values worked out by hand. birth() has
// newTime build the particles, sets evalIndex to one of them and passes its first segment to
// nextPathSegment, which fills in start position and velocity and returns the following segment,
// or null when there is no rebirth. Expected speeds rest on the default velocity of 5 with the
// random share switched off. The Reflect tests use no fixture but share the random generator, so
// each reseeds it first.
class PathStep : public ::testing::Test {
protected:
    emittertest::EmitterHost host{emittertest::Services::notYet};
    DisplacementHandler h = host.activateEmitter();
    int objectTag = 0;
    EmitterInstance *inst = nullptr;

    void SetUp() override {
        inst = static_cast<EmitterInstance *>(h.create());
        inst->velocityRandom = 0;
    }
    emittertest::Item &item() { return host.items[&objectTag]; }
    // Builds particles for `n` points and runs the birth step of particle `index` at point p.
    PathSegment *birth(const Vec3 &p, int n = 1, int index = 0) {
        // The count must be set before newTime, which builds the particles indexed below. With the
        // same object and count, newTime keeps the old particles unless recompute is set.
        item().points = n;
        EXPECT_EQ(nullptr, h.newTime(inst, &objectTag, 0, 0));
        inst->evalIndex = index;
        LWDisplacementAccess a{{p.x, p.y, p.z}, {p.x, p.y, p.z}};
        PathSegment *s = inst->particles[index].first;
        EXPECT_EQ(nullptr, nextPathSegment(s, *inst, a));
        return s;
    }
};

// Compares component by component without checking a length, so it serves positions and velocities
// too.
void expectUnit(const Vec3 &expected, const Vec3 &v, const char *what) {
    EXPECT_NEAR(expected.x, v.x, 1e-12) << what;
    EXPECT_NEAR(expected.y, v.y, 1e-12) << what;
    EXPECT_NEAR(expected.z, v.z, 1e-12) << what;
}

}  // namespace

// At speed 5, point (3, 0, 4) in style 1 has direction (0.6, 0, 0.8) and velocity (3, 0, 4). Style
// 2 drops the height first, so (0, 5, 2) leaves along z alone.
TEST_F(PathStep, BirthDirectionBySprayPattern) {
    item().worldPosition = [](double) { return Vec3{0, 0, 0}; };
    struct Case {
        int style;
        Vec3 point;
        Vec3 direction;
    } cases[] = {
        {1, {3, 0, 4}, {0.6, 0, 0.8}}, {1, {0, -2, 0}, {0, -1, 0}},
        {2, {0, 5, 2}, {0, 0, 1}},  // radial ignores the height
        {2, {-1, 1, 0}, {-1, 0, 0}},   {3, {7, 7, 7}, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        inst->style = c.style;
        inst->recompute = 1;
        PathSegment *s = birth(c.point);
        expectUnit(c.point, s->startPos, "start at the point");
        expectUnit(scale(c.direction, 5), s->startVel, std::to_string(c.style).c_str());
        EXPECT_EQ(0, s->atRest);
        EXPECT_EQ(nullptr, s->next);
        EXPECT_EQ(0, inst->particles[0].pathDone) << "set by the caller when there is nothing to search";
    }
}

// The point lies one unit along forward, here (0, -1, 0), which turns (10, 20, 30) into (10, 19,
// 30). The up axis has length 2 to show that its length does not scale the speed.
TEST_F(PathStep, DirectionalFollowsTheItemsUpAxis) {
    item().worldPosition = [](double) { return Vec3{10, 20, 30}; };
    item().up = {0, 0, 2};
    item().forward = {0, -1, 0};
    inst->style = 3;
    PathSegment *s = birth({0, 0, 1});
    expectUnit({10, 19, 30}, s->startPos, "placed by the item");
    expectUnit({0, 0, 5}, s->startVel, "along up, normalised");
}

TEST_F(PathStep, UnknownStyleStillGivesAFiniteFlight) {
    for (int style : {0, 4, -1}) {
        inst->style = style;
        inst->recompute = 1;
        PathSegment *s = birth({1, 0, 0});
        EXPECT_TRUE(std::isfinite(s->startVel.x)) << style;
        expectUnit({5, 0, 0}, s->startVel, "sprayed like the spherical pattern");
    }
}

// A fraction of 0.5 would give 4 + 0.5 * 0.5 * 4 = 5. The reference generator runs on across the
// loop, so an extra draw in one birth would put the later ones out of step.
TEST_F(PathStep, SpeedDrawsOneFractionPerBirth) {
    inst->velocity = 4;
    inst->velocityRandom = 0.5;
    inst->style = 3;
    item().points = 3;
    EXPECT_EQ(nullptr, h.newTime(inst, &objectTag, 0, 0));
    emittertest::ReferenceRandom r(1);  // the rebuild leaves the generator reseeded with 1
    for (int i = 0; i < 3; ++i) {
        inst->evalIndex = i;
        LWDisplacementAccess a{{0, 0, 0}, {0, 0, 0}};
        nextPathSegment(inst->particles[i].first, *inst, a);
        EXPECT_DOUBLE_EQ(4 + r.fraction() * 0.5 * 4, inst->particles[i].first->startVel.y) << i;
    }
}

// Born at 0.17 s, the first segment gets the move over the preceding second: 0.0578 - 1.3778 =
// -1.32. The rebirth at 1.17 s gets the move over one frame, about 0.154, not divided by the frame
// length. Style 3 sprays along y, so x holds inherited velocity only.
TEST_F(PathStep, InheritedVelocityOverOneSecondThenOneFrame) {
    item().worldPosition = [](double t) { return Vec3{2 * t * t, 0, 0}; };
    inst->style = 3;
    inst->inheritVelocity = 1;
    inst->recycle = 1;
    inst->lifespan = 30;
    inst->lifespanRandom = 0;
    item().points = 1;
    EXPECT_EQ(nullptr, h.newTime(inst, &objectTag, 0, 0));
    inst->evalIndex = 0;
    LWDisplacementAccess a{{0, 0, 0}, {0, 0, 0}};
    PathSegment *first = inst->particles[0].first;
    PathSegment *second = nextPathSegment(first, *inst, a);
    ASSERT_NE(nullptr, second);
    double t0 = first->startTime;
    // Near, not equal: the 32-bit build may keep intermediates in wider registers.
    EXPECT_NEAR(2 * t0 * t0 - 2 * (t0 - 1) * (t0 - 1), first->startVel.x, 1e-12);
    double t1 = second->startTime;
    double h1 = secondsPerFrame;
    EXPECT_DOUBLE_EQ(t0 + 30 * h1, t1);
    EXPECT_NEAR(2 * t1 * t1 - 2 * (t1 - h1) * (t1 - h1), second->startVel.x, 1e-12);
    EXPECT_EQ(1, inst->particles[0].pathDone);
    EXPECT_EQ(second, first->next);
}

// A lifespan of 45 frames puts each rebirth 1.5 s after the start of the segment before it, not
// after the first birth.
TEST_F(PathStep, RebirthCountsTheLifespanFromTheSegmentStart) {
    inst->recycle = 1;
    inst->lifespanRandom = 0;
    for (int life : {1, 30, 45}) {
        inst->lifespan = life;
        inst->recompute = 1;
        item().points = 1;
        EXPECT_EQ(nullptr, h.newTime(inst, &objectTag, 0, 0));
        inst->evalIndex = 0;
        LWDisplacementAccess a{{0, 0, 0}, {0, 0, 0}};
        PathSegment *s = inst->particles[0].first;
        PathSegment *next = nextPathSegment(s, *inst, a);
        ASSERT_NE(nullptr, next);
        PathSegment *after = nextPathSegment(next, *inst, a);
        ASSERT_NE(nullptr, after);
        EXPECT_DOUBLE_EQ(s->startTime + life / 30.0, next->startTime) << life;
        EXPECT_DOUBLE_EQ(next->startTime + life / 30.0, after->startTime) << life;
        EXPECT_EQ(0, after->atRest);
    }
}

// The unchanged seed proves that zero roughness takes no draw, which keeps later random results in
// place. A negative roughness also mirrors exactly, and the incoming length of 3 is not kept.
TEST(Reflect, MirrorWithoutRoughnessDrawsNothing) {
    reseed(99);
    Vec3 r = reflectWithRoughness({1, -1, 0}, {0, 1, 0}, 0);
    EXPECT_NEAR(std::sqrt(0.5), r.x, 1e-12);
    EXPECT_NEAR(std::sqrt(0.5), r.y, 1e-12);
    EXPECT_EQ(99u, randomSeedValue());
    Vec3 back = reflectWithRoughness({0, -3, 0}, {0, 1, 0}, -1);
    EXPECT_NEAR(1, back.y, 1e-12);
}

// If exactly three numbers were drawn, the generator's next one equals the fourth of a reference
// started from the same seed.
TEST(Reflect, RoughnessDrawsThreeNumbersAndStaysUnit) {
    for (uint32_t seed = 1; seed < 200; ++seed) {
        reseed(seed);
        Vec3 r = reflectWithRoughness({0.3, -1, 0.2}, {0, 1, 0}, 0.8);
        EXPECT_NEAR(1, length(r), 1e-12) << seed;
        emittertest::ReferenceRandom ref(seed);
        ref.next();
        ref.next();
        ref.next();
        reseed(seed);
        reflectWithRoughness({0.3, -1, 0.2}, {0, 1, 0}, 0.8);
        EXPECT_EQ(ref.next(), nextRandom()) << seed;
    }
}

TEST(Reflect, RandomDirectionIsAUnitVectorFromTwoDraws) {
    reseed(5);
    emittertest::ReferenceRandom ref(5);
    int r1 = ref.next();
    int r2 = ref.next();
    // The first draw sets the height and the second the angle around it. The sideways factor is
    // the sine of the height itself, so the raw vector is not of unit length until normalised.
    double y = std::cos(std::fmod(r1, 6.283185));
    double f = std::sin(y);
    Vec3 expected = normalise({std::sin(std::fmod(r2, 6.283185)) * f, y, std::cos(std::fmod(r2, 6.283185)) * f});
    Vec3 d = randomDirection();
    EXPECT_DOUBLE_EQ(expected.x, d.x);
    EXPECT_DOUBLE_EQ(expected.y, d.y);
    EXPECT_DOUBLE_EQ(expected.z, d.z);
    EXPECT_NEAR(1, length(d), 1e-12);
}
