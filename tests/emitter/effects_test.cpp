// Effect offsets and the value noise behind gust and turbulence.
#include "emitter/effects.h"
#include "emitter/emitter_handler.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zelvar;

// The fixture joins a started module, an instance with its effects and two particles. The host is
// declared first, so it is constructed before the instance and destroyed after it. Seeds 3 and 900
// give the particles different turbulence along x.
class Effects : public ::testing::Test {
protected:
    emittertest::EmitterHost host{emittertest::Services::notYet};
    EmitterInstance inst;
    Particle particles[2];
    void SetUp() override {
        createEffects(inst);
        particles[0].turbSeed[0] = 3;
        particles[1].turbSeed[0] = 900;
        inst.particles = particles;
        inst.pointCount = 2;
    }
    // The particle array belongs to the fixture, so its pointer is only dropped. The effects were
    // allocated for this instance and are deleted here, with the pointer cleared so that nothing
    // can reach them again.
    void TearDown() override {
        inst.particles = nullptr;
        delete inst.effects;
        inst.effects = nullptr;
    }
};

TEST_F(Effects, ZeroSettingsGiveNoOffset) {
    for (double dt : {0.0, 0.3, 1.0, 7.5}) {
        Vec3 o = effectOffset(inst, dt, 1);
        EXPECT_EQ(0, o.x) << dt;
        EXPECT_EQ(0, o.y) << dt;
        EXPECT_EQ(0, o.z) << dt;
    }
}

// The expected values fit wind * dt * min(dt, 1): half a second gives 0.5 * 0.5 = 0.25, and from
// one second on the offset is linear.
TEST_F(Effects, WindGrowsInOverTheFirstSecond) {
    inst.effects->wind = {1, 0, 0};
    struct Case {
        double dt, x;
    } cases[] = {{0, 0}, {0.5, 0.25}, {1, 1}, {2, 2}};
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(c.x, effectOffset(inst, c.dt, 0).x) << c.dt;
    EXPECT_EQ(0, effectOffset(inst, 2, 0).y);
}

// With zero speed the time drops out and the angle is index * phase: particle 0 sits at 0 degrees,
// on +z, and particle 1 at 90 degrees, on +x.
TEST_F(Effects, SwirlCirclesAboutYByParticleIndex) {
    inst.effects->swirlRadius = 2;
    inst.effects->swirlSpeed = 0;
    inst.effects->swirlPhase = 90;
    Vec3 a = effectOffset(inst, 1.5, 0);
    Vec3 b = effectOffset(inst, 1.5, 1);
    EXPECT_NEAR(0, a.x, 1e-12);
    EXPECT_NEAR(2, a.z, 1e-12);
    EXPECT_NEAR(2, b.x, 1e-4);
    EXPECT_NEAR(0, b.z, 1e-4);
    EXPECT_EQ(0, a.y);
}

TEST_F(Effects, NoiseAtLatticePointsIsTheLatticeValue) {
    struct Case {
        float x;
        int s;
    } cases[] = {{0, 0},      {5, 0},       {5, 1020},          {1023, 1},           {2048, 7},          {-3, 2},
                 {-1500, 0},  {1.0e7f, 13}, {2147483520.0f, 1}, {-2147483520.0f, 4}, {2147483648.0f, 1}, {3.0e9f, 5},
                 {-5.0e9f, 3}};  // either side of the 32-bit range
    for (const Case &c : cases) {
        // A 64-bit integer holds the inputs beyond 32 bits. The second modulo lifts negative
        // remainders into the table: -3 + 2 = -1 becomes 1023, while 5 + 1020 = 1025 wraps to 1.
        long long j = static_cast<long long>(c.x);
        int index = static_cast<int>(((j + c.s) % 1024 + 1024) % 1024);
        EXPECT_EQ(inst.effects->noise[index], latticeNoise(c.x, c.s, inst)) << c.x << " " << c.s;
    }
}

TEST_F(Effects, NegativeFractionClampsToTheKnotBelow) {
    // -2.5 truncates to -2, its fraction -0.5 clamps to 0: the knot at -2 + s.
    EXPECT_EQ(inst.effects->noise[1024 - 2 + 10 - 1024], latticeNoise(-2.5f, 10, inst));
}

// With four knots the parameter runs from 0 at the second knot to 1 at the third; the outer two
// only shape the curve.
TEST_F(Effects, CatmullRomPassesThroughTheInnerKnots) {
    const float knots[4] = {0.5f, -0.25f, 0.75f, 0.125f};
    EXPECT_DOUBLE_EQ(-0.25, catmullRom(0, 4, knots));
    EXPECT_DOUBLE_EQ(0.75, catmullRom(1, 4, knots));
    EXPECT_DOUBLE_EQ(-0.25, catmullRom(-3, 4, knots)) << "clamped";
    EXPECT_DOUBLE_EQ(0.75, catmullRom(3, 4, knots));
    // Halfway the spline is (-k0 + 9 k1 + 9 k2 - k3) / 16.
    double mid = catmullRom(0.5, 4, knots);
    EXPECT_DOUBLE_EQ((-0.5 + 9 * -0.25 + 9 * 0.75 - 0.125) / 16, mid);
    EXPECT_EQ(0, catmullRom(0.5, 3, knots)) << "too few knots";
}

TEST_F(Effects, OctavesRunFromFreqMinBelowFreqMax) {
    float t = 0.37f;
    int s = 11;
    inst.effects->freqMin = 1;
    inst.effects->freqMax = 8;
    float expected = latticeNoise(t, s, inst) + latticeNoise(2 * t, s, inst) / 2 + latticeNoise(4 * t, s, inst) / 4;
    EXPECT_FLOAT_EQ(expected, fractalNoise(t, s, inst));
    inst.effects->freqMax = 2;
    EXPECT_EQ(latticeNoise(t, s, inst), fractalNoise(t, s, inst));
    // Doubling a frequency of zero or less never climbs to freqMax, so such a start must yield no
    // octaves, just like an empty range.
    struct Case {
        int lo, hi;
    } none[] = {{4, 4}, {5, 3}, {0, 8}, {-2, 8}, {-1, -1}};
    for (const Case &c : none) {
        inst.effects->freqMin = c.lo;
        inst.effects->freqMax = c.hi;
        EXPECT_EQ(0, fractalNoise(t, s, inst)) << c.lo << " " << c.hi;
    }
    // The frequencies 1, 2, 4 up to 2^30 make 31 octaves; the next doubling would not fit a signed
    // 32-bit integer.
    inst.effects->freqMin = 1;
    inst.effects->freqMax = 2147483647;
    EXPECT_TRUE(std::isfinite(fractalNoise(t, s, inst))) << "ends after 31 octaves";
}

TEST_F(Effects, GustIsSharedTurbulenceIsPerParticle) {
    inst.effects->gust = {1, 0, 0};
    Vec3 a = effectOffset(inst, 2.3, 0);
    Vec3 b = effectOffset(inst, 2.3, 1);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(fractalNoise(2.3f, inst.effects->gustSeed[0], inst), a.x);

    // The gust is zeroed so that the x offset is turbulence alone and can be compared exactly with
    // the noise for each particle's seed.
    inst.effects->gust = {};
    inst.effects->turb = {1, 0, 0};
    a = effectOffset(inst, 2.3, 0);
    b = effectOffset(inst, 2.3, 1);
    EXPECT_EQ(fractalNoise(2.3f, 3, inst), a.x);
    EXPECT_EQ(fractalNoise(2.3f, 900, inst), b.x);
    EXPECT_EQ(0, effectOffset(inst, 2.3, 5).x) << "no particle, no turbulence";
}

// Comparing with 0 also rejects a NaN result, since NaN equals nothing.
TEST_F(Effects, NonFiniteTimeGivesNoOffset) {
    inst.effects->wind = {1, 1, 1};
    inst.effects->turb = {1, 1, 1};
    for (double dt : {INFINITY, -INFINITY, NAN}) {
        Vec3 o = effectOffset(inst, dt, 0);
        EXPECT_EQ(0, o.x);
        EXPECT_EQ(0, o.y);
    }
}
