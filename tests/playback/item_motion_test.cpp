/*
 * Drives the item motion handler through its record of callbacks, as a host would, and checks the
 * position and rotation it sets, the settings lines it saves and the rotation maths beneath.
 * Follower activates the handler, creates one instance, loads a written motion file through scene
 * lines and evaluates it at a chosen frame. During an evaluate call the parameter callbacks reach
 * the current ItemRecord through one global pointer, so the calls cannot be nested. Expected
 * values are worked out by hand or recomputed in the test from the same steps.
 */
#include "playback/item_motion.h"

#include "playback/module.h"
#include "playback/rotation.h"
#include "playback/strings.h"
#include "tests/playback/fake_host.h"
#include "tests/playback/qmf_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

using namespace qmftest;
using quandra::ItemMotionInstance;
using quandra::MotionLibrary;

namespace {

using V = std::array<double, 3>;

// What the handler asked of and told the item during one evaluate call.
struct ItemRecord {
    V ownRotation{0, 0, 0};
    // Stays empty unless the handler sets it, which tells an item left alone from one set to zero.
    std::optional<V> position;
    std::optional<V> rotation;
    int rotationReads = 0;
};
ItemRecord *item = nullptr;

// Rotation is the one parameter the handler may read; a request for another code fails the test
// and leaves out unwritten.
void getParam(int32_t code, double, double out[3]) {
    ASSERT_EQ(LWIP_ROTATION, code);
    ++item->rotationReads;
    std::copy(item->ownRotation.begin(), item->ownRotation.end(), out);
}

void setParam(int32_t code, const double v[3]) {
    if (code == LWIP_POSITION)
        item->position = V{v[0], v[1], v[2]};
    else if (code == LWIP_ROTATION)
        item->rotation = V{v[0], v[1], v[2]};
}

// One particle at the given positions, one per frame; a position with NaN x is a dead record.
Bytes pathFile(const std::vector<V> &path) {
    std::vector<std::vector<Particle>> frames;
    for (const V &p : path) {
        // NaN serves just as a marker here: the record itself gets x 0 and a last field of 0
        // instead of 1.
        const bool dead = std::isnan(p[0]);
        frames.push_back({Particle{dead ? 0.0f : float(p[0]), float(p[1]), float(p[2]), 0, uint8_t(dead ? 0 : 1)}});
    }
    return layout0File(frames);
}

// Members are destroyed after the destructor body has run, so the instance is released while the
// library, host and seam it may use still exist.
struct Follower {
    RecordingSeam seam;
    FakeHost host;
    TempDir dir;
    MotionLibrary library;
    ItemMotionHandler record{};
    ItemMotionInstance *inst = nullptr;

    Follower() {
        quandra::windowAvailable = 0;
        EXPECT_EQ(AFUNC_OK, quandra::itemMotionActivate(HANDLER_VERSION, host.global(), &record, &library));
        inst = static_cast<ItemMotionInstance *>(record.create());
    }
    ~Follower() { record.destroy(inst); }

    // Loads a path into the existing instance, so a second call replaces the file of the first.
    // The serial number gives each file a name of its own, and the lines in more come after the
    // file line.
    void follow(const std::vector<V> &path, std::vector<std::string> more = {}) {
        const std::string file = dir.write("path" + std::to_string(serial++) + ".qmf", pathFile(path));
        more.insert(more.begin(), "MotionDataFile " + file);
        LineLoader loader(more);
        ASSERT_EQ(nullptr, record.load(inst, loader.state()));
    }
    ItemRecord evaluate(double frame, V own = {0, 0, 0}) {
        ItemRecord r;
        r.ownRotation = own;
        item = &r;
        // The frame number is cut to an integer, so the fraction is carried by the time alone:
        // frame 0.5 passes as 0 with time 0.5 / 30. The 30 has to agree with FakeHost's
        // framesPerSecond.
        LWItemMotionAccess access{nullptr, int32_t(frame), frame / 30.0, getParam, setParam};
        record.evaluate(inst, &access);
        item = nullptr;
        return r;
    }
    std::vector<std::string> save() {
        Saver saver;
        EXPECT_EQ(nullptr, record.save(inst, saver.state()));
        return saver.lines();
    }
    int serial = 0;
};

constexpr double PI = std::numbers::pi;

}  // namespace

TEST(ItemMotionHandler, ItemRidesOnItsParticle) {
    Follower f;
    f.follow({{1, 2, 3}, {5, 6, 7}});
    // Halfway between the two records: x is (1 + 5) / 2 = 3 and z is (3 + 7) / 2 = 5. With
    // alignment and spin off, the rotation is neither read nor set.
    const ItemRecord r = f.evaluate(0.5);
    ASSERT_TRUE(r.position);
    EXPECT_FLOAT_EQ(3.0f, float((*r.position)[0]));
    EXPECT_FLOAT_EQ(5.0f, float((*r.position)[2]));
    EXPECT_FALSE(r.rotation);
    EXPECT_EQ(0, r.rotationReads);
}

TEST(ItemMotionHandler, DeadOrUnplayedParticlesLeaveTheItemAlone) {
    const double dead = std::nan("");
    Follower f;
    f.follow({{1, 1, 1}, {dead, 0, 0}, {2, 2, 2}}, {"PathAlignment 1", "AutoSpin 1", "SpinSpeed 90"});
    // Frame 1 holds the dead record, while 5 and -2 lie outside the three recorded frames.
    // Alignment and spin are on, to show that they too do nothing without a particle.
    for (double frame : {1.0, 5.0, -2.0}) {
        const ItemRecord r = f.evaluate(frame);
        EXPECT_FALSE(r.position) << frame;
        EXPECT_FALSE(r.rotation) << frame;
    }
    // Frame 2 holds a live record, but the file's one particle has index 0, so neither index names
    // a particle.
    for (const char *index : {"MotionIndex 1", "MotionIndex -1"}) {
        LineLoader loader({index});
        ASSERT_EQ(nullptr, f.record.load(f.inst, loader.state()));
        EXPECT_FALSE(f.evaluate(2).position) << index;
    }
}

TEST(ItemMotionHandler, AlignmentAnglesFollowThePath) {
    struct Case {
        const char *what;
        V step;
        double heading, pitch;
    };
    const Case cases[] = {
        {"+z", {0, 0, 1}, 0, 0},       {"+x", {1, 0, 0}, PI / 2, 0},
        {"-x", {-1, 0, 0}, PI / 2, 0},  // acos gives 0 to pi whatever the sign of dx
        {"up", {0, 1, 0}, 0, -PI / 2}, {"down", {0, -1, 0}, 0, -PI / 2},
        {"still", {0, 0, 0}, 0, 0},    {"+z rising", {0, 1, 1}, 0, -PI / 4},
    };
    for (const Case &c : cases) {
        Follower f;
        // The third point goes on by the same step, so the path is straight and its direction is
        // the step itself. Rising by 1 over a horizontal 1 gives pitch -PI / 4.
        f.follow({{0, 0, 0}, c.step, {2 * c.step[0], 2 * c.step[1], 2 * c.step[2]}}, {"PathAlignment 1"});
        const ItemRecord r = f.evaluate(0, {0.3, 0.2, 0.1});
        ASSERT_TRUE(r.rotation) << c.what;
        EXPECT_NEAR(c.heading, (*r.rotation)[0], 1e-6) << c.what;
        EXPECT_NEAR(c.pitch, (*r.rotation)[1], 1e-6) << c.what;
        EXPECT_EQ(0.1, (*r.rotation)[2]) << c.what;  // the bank stays the item's own
    }
}

TEST(ItemMotionHandler, LookAheadOfZeroKeepsTheLastAngles) {
    Follower f;
    f.follow({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2}}, {"PathAlignment 1", "LookAheadFrames 0"});
    ItemRecord r = f.evaluate(0);
    // With no look-ahead there is no direction to measure, yet the rotation is still set, from the
    // instance's starting heading of 0.
    ASSERT_TRUE(r.rotation);
    EXPECT_EQ(0.0, (*r.rotation)[0]);
    f.inst->lookAheadFrames = 1;
    r = f.evaluate(0);  // time 0 is always sampled again
    EXPECT_NEAR(PI / 2, (*r.rotation)[0], 1e-9);
    f.inst->lookAheadFrames = 0;
    // From frame 2 the path runs along +z, which would give heading 0; getting PI / 2 shows that
    // the angles stored by the previous call are used.
    r = f.evaluate(2);
    EXPECT_NEAR(PI / 2, (*r.rotation)[0], 1e-9);
    EXPECT_NEAR(PI / 2, f.inst->alignHeading, 1e-9);
}

TEST(ItemMotionHandler, AlignmentReplacesTheSpunHeadingAndPitch) {
    const V own{0.4, -0.3, 0.2};
    Follower spinOnly;
    spinOnly.follow({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {"AutoSpin 1", "SpinSpeed 50", "SpinAxis 1 2 3"});
    const ItemRecord spun = spinOnly.evaluate(1.25, own);
    ASSERT_TRUE(spun.rotation);
    EXPECT_NE(own, *spun.rotation);

    Follower both;
    // A fourth point is needed because the look-ahead of 1 from frame 1.25 samples frame 2.25,
    // past the last frame of a three-point path.
    both.follow({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
                {"AutoSpin 1", "SpinSpeed 50", "SpinAxis 1 2 3", "PathAlignment 1"});
    const ItemRecord r = both.evaluate(1.25, own);
    ASSERT_TRUE(r.rotation);
    EXPECT_NEAR(PI / 2, (*r.rotation)[0], 1e-9);
    EXPECT_NEAR(0.0, (*r.rotation)[1], 1e-9);
    // The bank comes from the spin, not from the item's own rotation, and must match the spin-only
    // run exactly.
    EXPECT_EQ((*spun.rotation)[2], (*r.rotation)[2]);
}

TEST(ItemMotionHandler, SpinTurnsAboutItsAxisByTheFractionalStep) {
    // About z from rest: dq = (0, 0, 0, w/2 t); its length's fraction scales it, then the sum is
    // normalised, giving a bank of 2 atan(fraction) with the other angles 0.
    Follower f;
    // The axis has length 2 on purpose: it is normalised first, so only its direction counts.
    f.follow({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {"AutoSpin 1", "SpinSpeed 90", "SpinAxis 0 0 2"});
    const ItemRecord r = f.evaluate(1.5);
    ASSERT_TRUE(r.rotation);
    const double n = 90 * 3.14159265359 / 180 * 0.5 * (1.5 / 30.0);
    // Here n is about 0.03927, below 1, so its fraction is n itself and the product is n squared,
    // about 0.00154. The expected bank is therefore about 0.00308 radians.
    const double fraction = n * (n - std::trunc(n));
    EXPECT_NEAR(0.0, (*r.rotation)[0], 1e-12);
    EXPECT_NEAR(0.0, (*r.rotation)[1], 1e-12);
    EXPECT_NEAR(2 * std::atan(fraction), (*r.rotation)[2], 1e-12);
}

TEST(ItemMotionHandler, ZeroSpinAxisKeepsTheItemsOwnRotation) {
    Follower f;
    // An axis of length 0 has no direction to normalise. The handler still sets a rotation, equal
    // to the item's own to the last bit.
    f.follow({{0, 0, 0}, {1, 0, 0}}, {"AutoSpin 1", "SpinSpeed 90", "SpinAxis 0 0 0"});
    const V own{0.5, 0.25, -0.125};
    const ItemRecord r = f.evaluate(0.5, own);
    ASSERT_TRUE(r.rotation);
    EXPECT_EQ(own, *r.rotation);
}

TEST(ItemMotionHandler, NewFileShowsFromTheNextTimeChange) {
    Follower f;
    // Both records of a file are alike, so a change in the answer can come only from the file and
    // not from the frame.
    f.follow({{1, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(1.0, (*f.evaluate(1).position)[0]);
    f.follow({{9, 0, 0}, {9, 0, 0}});
    EXPECT_EQ(1.0, (*f.evaluate(1).position)[0]);  // same non-zero time: the cached record
    EXPECT_EQ(9.0, (*f.evaluate(0).position)[0]);
    EXPECT_EQ(1u, f.library.motionFiles.size());  // the first file was released
}

TEST(ItemMotionHandler, OptionalLinesAreWrittenOnlyWhenOn) {
    Follower f;
    // These are the defaults of a fresh instance. No MotionDataFile line appears, as no file was
    // loaded.
    EXPECT_EQ((std::vector<std::string>{"MotionIndex 0", "Usage 0 0 0", "FirstFrame 0", "LastFrame 0", "QuandraEnd"}),
              f.save());
    f.inst->autoSpin = 1;
    f.inst->pathAlignment = 1;
    // A negative index is written as it stands, neither clamped nor dropped.
    f.inst->motionIndex = -2;
    EXPECT_EQ((std::vector<std::string>{"MotionIndex -2", "Usage 0 0 0", "FirstFrame 0", "LastFrame 0",
                                        "PathAlignment 1", "LookAheadFrames 1", "AutoSpin 1", "SpinSpeed 0.000000",
                                        "SpinAxis 0.000000 0.000000 1.000000", "QuandraEnd"}),
              f.save());
}

TEST(ItemMotionHandler, SettingsRoundTrip) {
    Follower f;
    f.follow({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
             {"MotionIndex 0", "Usage 1 2 3", "FirstFrame 4", "LastFrame 20", "PathAlignment 1", "LookAheadFrames 2",
              "AutoSpin 1", "SpinSpeed 12.5", "SpinAxis 0 1 0", "QuandraEnd"});
    const std::vector<std::string> saved = f.save();
    // Loading here reads the motion file in f's directory again; f is declared first and so
    // outlives g.
    Follower g;
    LineLoader loader(saved);
    ASSERT_EQ(nullptr, g.record.load(g.inst, loader.state()));
    EXPECT_EQ(saved, g.save());
    // Equal text alone would not notice a value stored in the wrong field, so single fields are
    // checked as well.
    EXPECT_EQ(1, g.inst->usageStart);
    EXPECT_EQ(3, g.inst->usageRepeat);
    EXPECT_EQ(20, g.inst->lastFrame);
    EXPECT_EQ(2u, g.inst->lookAheadFrames);
    EXPECT_EQ(12.5, g.inst->spinSpeed);
    EXPECT_EQ(1.0, g.inst->spinAxis[1]);
}

TEST(ItemMotionHandler, ObjectFilesAreRefusedWithTheDisplacementText) {
    Follower f;
    // The loader's default mode is LWIO_OBJECT, and that makes the handler refuse although the
    // text itself is a valid setting.
    ByteLoader loader("MotionIndex 3");
    EXPECT_STREQ(quandra::textSceneOnly, f.record.load(f.inst, loader.state()));
    Saver saver(LWIO_OBJECT);
    EXPECT_STREQ(quandra::textSceneOnly, f.record.save(f.inst, saver.state()));
    EXPECT_STREQ(quandra::textNoCopy, f.record.copy(f.inst, f.inst));
}

TEST(Rotation, QuaternionAnglesRoundTripAndForwardFollowsTheConvention) {
    uint32_t seed = 12345;
    // A fixed seed gives the same 200 cases on each run. The multiplication wraps at 32 bits, and
    // the upper 24 bits divided by 2^24 give a value from 0 up to but not including 1.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 200; ++i) {
        // The factor 0.99 keeps heading and bank off the jump at plus or minus PI, and pitch off
        // plus or minus PI / 2, where heading and bank can no longer be told apart and the round
        // trip would fail.
        const double hpb[3] = {(next() - 0.5) * 2 * PI * 0.99, (next() - 0.5) * PI * 0.99,
                               (next() - 0.5) * 2 * PI * 0.99};
        const quandra::Quaternion q = quandra::quaternionOf(hpb);
        double back[3];
        quandra::rotationOf(q, back);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(hpb[k], back[k], 1e-9) << "seed case " << i << " angle " << k;
        double m[3][3];
        quandra::matrixOf(q, m);
        // Row 2 is the forward direction: heading PI / 2 with pitch 0 gives (1, 0, 0), and a
        // positive pitch points down, in line with the negative pitch of a rising path.
        EXPECT_NEAR(std::sin(hpb[0]) * std::cos(hpb[1]), m[2][0], 1e-12) << i;
        EXPECT_NEAR(-std::sin(hpb[1]), m[2][1], 1e-12) << i;
        EXPECT_NEAR(std::cos(hpb[0]) * std::cos(hpb[1]), m[2][2], 1e-12) << i;
    }
}

TEST(Rotation, StraightUpHasNoBank) {
    // At this pitch heading and bank turn about the same axis, so only their combination can be
    // recovered. The bank must come back as exactly 0, and the heading is not checked.
    const double hpb[3] = {0.7, PI / 2, 0.0};
    double back[3];
    quandra::rotationOf(quandra::quaternionOf(hpb), back);
    EXPECT_NEAR(PI / 2, back[1], 1e-6);
    EXPECT_EQ(0.0, back[2]);
}

TEST(ItemMotionHandler, SpinIsComputedStepByStepInDoublePrecision) {
    // The spun rotation exactly as its steps give it: omega = axis / |axis| x speed x pi / 180,
    // dq = (W q) x 0.5 x t, dq scaled by the fraction of its length, q + dq normalised.
    struct Case {
        V own, axis;
        double speed, frame;
    };
    const Case cases[] = {
        {{0.4, -0.3, 0.2}, {1, 2, 3}, 50, 1.25},
        {{0.1, 0.2, 0.3}, {0.3, -0.7, 0.11}, 33.3, 7.5},
        {{-1.2, 0.05, 2.5}, {5, 0, 1}, 720, 19},
        {{0, 0, 0}, {0.001, 0.002, -0.003}, 12.345, 2.75},
    };
    for (const Case &c : cases) {
        Follower f;
        char speed[64], axis[96];
        // Seventeen significant digits let a double survive the trip through text unchanged, which
        // the exact comparison below needs.
        std::snprintf(speed, sizeof speed, "SpinSpeed %.17g", c.speed);
        std::snprintf(axis, sizeof axis, "SpinAxis %.17g %.17g %.17g", c.axis[0], c.axis[1], c.axis[2]);
        // The 24 records reach past frame 19, the latest one evaluated, so the particle is live in
        // each case.
        f.follow(std::vector<V>(24, V{0, 0, 0}), {"AutoSpin 1", speed, axis});
        const ItemRecord r = f.evaluate(c.frame, c.own);
        ASSERT_TRUE(r.rotation);

        const double t = c.frame / 30.0;
        const double length = std::sqrt(c.axis[0] * c.axis[0] + c.axis[1] * c.axis[1] + c.axis[2] * c.axis[2]);
        double omega[3];
        // The order of the operations and the 12-digit value of pi are part of the expectation:
        // regrouping them or using PI could change the last bits.
        for (int i = 0; i < 3; ++i) omega[i] = c.axis[i] / length * c.speed * 3.14159265359 / 180;
        const quandra::Quaternion q = quandra::quaternionOf(c.own.data());
        quandra::Quaternion dq = quandra::hamilton({0.0, omega[0], omega[1], omega[2]}, q);
        dq = {dq.w * 0.5 * t, dq.x * 0.5 * t, dq.y * 0.5 * t, dq.z * 0.5 * t};
        const double n = std::sqrt(dq.w * dq.w + dq.x * dq.x + dq.y * dq.y + dq.z * dq.z);
        // At 720 degrees a second and frame 19, n is about 3.979, so keep is 0.979; this is the
        // one case where the whole part matters. In the others n is below 1 and keep equals n.
        const double keep = n - std::trunc(n);
        dq = {dq.w * keep, dq.x * keep, dq.y * keep, dq.z * keep};
        quandra::Quaternion sum{q.w + dq.w, q.x + dq.x, q.y + dq.y, q.z + dq.z};
        const double s = std::sqrt(sum.w * sum.w + sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        sum = {sum.w / s, sum.x / s, sum.y / s, sum.z / s};
        double want[3];
        quandra::rotationOf(sum, want);
#if defined(__i386__) && !defined(__SSE_MATH__)
        // The x87 unit keeps wider intermediates wherever the compiler leaves them in registers.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(want[i], (*r.rotation)[i], 1e-12) << "speed " << c.speed << " frame " << c.frame;
#else
        EXPECT_EQ((V{want[0], want[1], want[2]}), *r.rotation) << "speed " << c.speed << " frame " << c.frame;
#endif
    }
}
