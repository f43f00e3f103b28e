// The age shader through its handler record, on particles laid out by hand.
#include "emitter/shading/age_shader.h"

#include "emitter/servers.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace zelvar {
namespace {

using emittertest::EmitterHost;
using emittertest::HandEmitter;

// Channels are doubles on the byte scale, so a mix such as 127.5 can be expected without rounding.
struct Colour {
    double r, g, b, t;  // 0 to 255
};

class AgeShaderTest : public ::testing::Test {
protected:
    // Activation fills the record that every later call goes through, so it has to succeed before
    // create. The handle is the settings object itself, which lets the tests write settings
    // directly and read back what load and copy changed.
    void SetUp() override {
        ASSERT_EQ(AFUNC_OK, activateAgeShader(HANDLER_VERSION, nullptr, &handler, nullptr));
        inst = handler.create();
        ASSERT_NE(nullptr, inst);
        shader = static_cast<AgeShaderInstance *>(inst);
    }
    // Frees only the fixture's own instance; a test that creates a second one destroys it itself.
    void TearDown() override { handler.destroy(inst); }

    // Shades polygon i of `object` at the emitter's current time; the record starts out marked.
    Colour shade(int polygon, LWItemID object) {
        LWShaderAccess access{};
        access.objectItem = object;
        access.polygon = polygon;
        // -1 lies outside the 0 to 1 range of a colour, so a channel the shader never wrote comes
        // back as -255 and cannot be mistaken for black.
        access.color[0] = access.color[1] = access.color[2] = -1;
        access.transparency = -1;
        handler.evaluate(inst, &access);
        // The shader writes fractions; multiplying by 255 brings them back to the scale of the
        // stored bytes.
        return {access.color[0] * 255, access.color[1] * 255, access.color[2] * 255, access.transparency * 255};
    }

    static void expectColour(const Colour &want, const Colour &got, const char *what) {
        // The tolerance covers the rounding of dividing by 255 and multiplying again, and is far
        // too small to hide a result rounded to whole bytes.
        EXPECT_NEAR(want.r, got.r, 1e-9) << what;
        EXPECT_NEAR(want.g, got.g, 1e-9) << what;
        EXPECT_NEAR(want.b, got.b, 1e-9) << what;
        EXPECT_NEAR(want.t, got.t, 1e-9) << what;
    }

    Colour rest() const { return pick(shader->restColor, shader->restTransparency); }
    Colour start() const { return pick(shader->startColor, shader->startTransparency); }
    Colour end() const { return pick(shader->endColor, shader->endTransparency); }
    Colour finalColour() const { return pick(shader->finalColor, shader->finalTransparency); }
    // Linear mix of the start and end settings as they stand at the call. With the default
    // colours, f = 0.5 gives green 255 + 0.5 * (0 - 255) = 127.5, so the shader has to interpolate
    // without rounding.
    Colour between(double f) const {
        Colour a = start(), b = end();
        return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b), a.t + f * (b.t - a.t)};
    }
    static Colour pick(const uint8_t c[3], uint8_t t) { return {double(c[0]), double(c[1]), double(c[2]), double(t)}; }

    // A fixture member, so it exists before SetUp activates the shader and outlives the emitters
    // that are local to a test body.
    EmitterHost host;
    ShaderHandler handler{};
    LWInstance inst = nullptr;
    AgeShaderInstance *shader = nullptr;
    // Only the address counts: it serves as an item id that no other live object shares.
    int objectTag = 0;
    LWItemID object = &objectTag;
};

TEST_F(AgeShaderTest, SlotsAndFlags) {
    EXPECT_EQ(0x42, handler.flags(inst));
    // These slots return an error text, so null means success.
    EXPECT_EQ(nullptr, handler.init(inst));
    EXPECT_EQ(nullptr, handler.newTime(inst, 3, 0.1));
    handler.cleanup(inst);
    // The refused call gets the same record, and TearDown still destroys through it afterwards, so
    // a refusal must leave the slots usable.
    EXPECT_EQ(AFUNC_BADVERSION, activateAgeShader(HANDLER_VERSION + 1, nullptr, &handler, nullptr));
}

TEST_F(AgeShaderTest, DefaultsAreTheStoredLook) {
    const uint8_t rest[3] = {255, 255, 255}, start[3] = {255, 255, 0}, end[3] = {255, 0, 0}, finalC[3] = {80, 80, 80};
    EXPECT_EQ(0, std::memcmp(rest, shader->restColor, 3));
    EXPECT_EQ(0, std::memcmp(start, shader->startColor, 3));
    EXPECT_EQ(0, std::memcmp(end, shader->endColor, 3));
    EXPECT_EQ(0, std::memcmp(finalC, shader->finalColor, 3));
    EXPECT_EQ(255, shader->finalTransparency);
    EXPECT_EQ(0, shader->restTransparency + shader->startTransparency + shader->endTransparency);
    EXPECT_EQ(0, shader->useBounceLifespan);
    EXPECT_EQ(0, shader->decayRate);
}

// Lifespan 30 frames at 30 frames per second, born at 1 s.
TEST_F(AgeShaderTest, AgeFromBirthWithoutBounceLifespan) {
    // Start transparency is 0, so this makes the fourth channel change along the fade too: 50 at
    // half the life, 25 at a quarter.
    shader->endTransparency = 100;
    // The test shades particle 1 of two, so a shader that took the first particle whatever the
    // polygon would fail.
    HandEmitter e(host.state, 2, object);
    e.segment(1, 1.0, {}, {0, 5, 0});
    // Lifespans count frames: 30 frames at 30 per second last 1 s, so this life runs from 1.0 to
    // 2.0.
    e.inst.particles[1].lifespan = 30;
    // Both ends of the life are inclusive: age 0 still shows the rest colour and an age equal to
    // the lifespan still shows the end colour. Between them the fraction is age over lifespan, so
    // at 1.25 s it is 0.25 / 1 = 0.25. The final colour needs an age strictly greater than the
    // lifespan, which the step of 1e-9 checks.
    struct Case {
        double time;
        Colour want;
        const char *what;
    } cases[] = {
        {0.5, rest(), "before birth"},
        {1.0, rest(), "at birth"},
        {1.5, between(0.5), "half the life: the mean of start and end"},
        {1.25, between(0.25), "a quarter of the life"},
        {2.0, end(), "the end of the life"},
        {2.0 + 1e-9, finalColour(), "just after the end"},
        {7.0, finalColour(), "long after"},
    };
    for (const Case &c : cases) {
        // The access record is given no time, so the particle ages by moving the emitter's clock.
        e.inst.time = c.time;
        expectColour(c.want, shade(1, object), c.what);
    }
}

// Segments start at 1 s (birth), 2 s (a bounce) and 3 s (the next bounce); current is the middle one.
TEST_F(AgeShaderTest, AgeFromTheLastBounce) {
    shader->endTransparency = 200;
    // Either flag alone is enough to count age from the bounce, and setting both changes nothing
    // further.
    struct Mode {
        int useBounce, recycle;
    } modes[] = {{1, 0}, {0, 1}, {1, 1}};
    for (const Mode &m : modes) {
        // A new emitter for each mode, so no segments or flags carry over from the pass before.
        HandEmitter e(host.state, 1, object);
        e.segment(0, 1.0, {}, {0, 5, 0});
        // The reference is kept while another segment is added, so it relies on segments that do
        // not move in memory.
        PathSegment &bounce = e.segment(0, 2.0, {}, {0, 3, 0});
        e.segment(0, 3.0, {}, {0, 1, 0});
        // Every time shaded below lies from 2.0 up to but not including 3.0, inside this segment,
        // so the hand-set pointer agrees with the clock.
        e.inst.particles[0].current = &bounce;
        e.inst.particles[0].lifespan = 300;  // would give other colours if age counted from birth
        e.inst.recycle = m.recycle;
        shader->useBounceLifespan = m.useBounce;

        // The decay rate counts frames: 15 at 30 per second give a fade of 0.5 s. At 2.25 s the
        // fraction is 0.25 / 0.5 = 0.5, and from 2.5 s it stays at 1. The final colour does not
        // appear while another bounce is still to come.
        shader->decayRate = 15;
        struct Case {
            double time;
            Colour want;
            const char *what;
        } decay[] = {
            {2.0, rest(), "at the bounce"},
            {2.25, between(0.5), "0.25 s after the bounce: halfway"},
            {2.5, end(), "the end of the decay"},
            {2.9, end(), "held until the next bounce"},
        };
        for (const Case &c : decay) {
            e.inst.time = c.time;
            expectColour(c.want, shade(0, object), c.what);
        }

        shader->decayRate = 0;  // the fade spans the whole segment
        // The same time gave the end colour under the decay of 15 frames; with the span taken from
        // 2.0 to 3.0 it is only halfway, so the check tells the two rules apart.
        e.inst.time = 2.5;
        expectColour(between(0.5), shade(0, object), "half the segment");
    }
}

// With no following segment there is no next bounce to measure a span against, which is the case
// that needs its own rule when the decay rate is 0.
TEST_F(AgeShaderTest, LastSegment) {
    HandEmitter e(host.state, 1, object);
    PathSegment &only = e.segment(0, 1.0, {}, {0, 5, 0});
    e.inst.time = 1.5;
    shader->useBounceLifespan = 1;

    shader->decayRate = 0;
    expectColour(rest(), shade(0, object), "moving, no decay rate: the span is 0");
    // 30 frames are 1 s, counted from the segment's start at 1.0, so the time 1.5 is halfway.
    shader->decayRate = 30;
    expectColour(between(0.5), shade(0, object), "moving, decay over 30 frames");

    // The decay rate is still 30, which gave the halfway colour a moment ago, so coming to rest
    // has to take precedence over the fade.
    only.atRest = 1;
    expectColour(finalColour(), shade(0, object), "at rest with bounce lifespan");
    shader->useBounceLifespan = 0;
    e.inst.recycle = 1;
    expectColour(finalColour(), shade(0, object), "at rest on a recycling emitter");
}

TEST_F(AgeShaderTest, LeavesTheRecordAloneWithoutAParticle) {
    HandEmitter e(host.state, 3, object);
    // All three particles get a path, so the first three checks can fail to shade only because of
    // the polygon or the object.
    for (int i = 0; i < 3; ++i) e.segment(i, 0.0, {}, {});
    e.inst.time = 0.5;
    int otherTag = 0;
    const Colour untouched{-255, -255, -255, -255};
    // Three particles make 0 to 2 the valid polygons; 3 is the first one past them.
    expectColour(untouched, shade(3, object), "polygon at the particle count");
    expectColour(untouched, shade(-1, object), "negative polygon");
    expectColour(untouched, shade(1, &otherTag), "object without an emitter");
    e.inst.particles[2].current = nullptr;
    expectColour(untouched, shade(2, object), "particle without a path");
}

TEST_F(AgeShaderTest, ShadesThroughTheEmitterOfTheObject) {
    int secondTag = 0;
    HandEmitter first(host.state, 1, object);
    HandEmitter second(host.state, 1, &secondTag);
    first.segment(0, 0.0, {}, {});
    second.segment(0, 0.0, {}, {});
    first.inst.particles[0].lifespan = 30;
    second.inst.particles[0].lifespan = 30;
    // The clocks differ so that the emitters must give different colours. Both lives last 1 s from
    // time 0: the first is half over, the second ended a second ago. Using the first emitter for
    // both objects would give the halfway colour twice.
    first.inst.time = 0.5;
    second.inst.time = 2.0;
    expectColour(between(0.5), shade(0, object), "first emitter");
    expectColour(finalColour(), shade(0, &secondTag), "second emitter");
}

// Writes append and reads move a separate cursor, so a buffer just saved to can be loaded from its
// beginning without a rewind.
struct Bytes {
    std::vector<uint8_t> data;
    std::size_t readAt = 0;
};

// Returns the number of bytes delivered, which may be less than asked for, and -1 once nothing is
// left.
static int32_t readBytes(void *d, char *buffer, int32_t max) {
    auto &b = *static_cast<Bytes *>(d);
    if (b.readAt >= b.data.size()) return -1;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(max), b.data.size() - b.readAt);
    std::memcpy(buffer, b.data.data() + b.readAt, n);
    b.readAt += n;
    return static_cast<int32_t>(n);
}

// The length decides what is stored, not a terminator, so zero bytes in the settings survive.
static void writeBytes(void *d, const char *text, int32_t length) {
    auto &b = *static_cast<Bytes *>(d);
    b.data.insert(b.data.end(), text, text + length);
}

TEST_F(AgeShaderTest, StoredSettings) {
    // Sixteen different values, so two swapped fields cannot cancel out.
    const uint8_t colours[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(shader->restColor, colours, 3);
    std::memcpy(shader->startColor, colours + 3, 3);
    std::memcpy(shader->endColor, colours + 6, 3);
    std::memcpy(shader->finalColor, colours + 9, 3);
    shader->restTransparency = 13;
    shader->startTransparency = 14;
    shader->endTransparency = 15;
    shader->finalTransparency = 16;
    shader->useBounceLifespan = 1;
    shader->decayRate = 300;

    Bytes stored;
    LWSaveState save{LWIO_OBJECT, &stored, writeBytes};
    EXPECT_EQ(nullptr, handler.save(inst, &save));
    // One leading byte, four colours of three bytes, four transparencies, then the bounce flag and
    // the decay rate: 1 + 12 + 4 + 2 = 19.
    ASSERT_EQ(19u, stored.data.size());
    EXPECT_EQ(1, stored.data[0]);
    EXPECT_EQ(0, std::memcmp(colours, stored.data.data() + 1, 16));
    EXPECT_EQ(1, stored.data[17]);
    EXPECT_EQ(44, stored.data[18]);

    // A fresh instance holds the defaults, so the values checked below can only have come from the
    // stored bytes.
    LWInstance other = handler.create();
    LWLoadState load{LWIO_OBJECT, &stored, readBytes};
    EXPECT_EQ(nullptr, handler.load(other, &load));
    const auto &loaded = *static_cast<AgeShaderInstance *>(other);
    EXPECT_EQ(0, std::memcmp(colours, loaded.restColor, 3));
    EXPECT_EQ(0, std::memcmp(colours + 9, loaded.finalColor, 3));
    EXPECT_EQ(16, loaded.finalTransparency);
    EXPECT_EQ(1, loaded.useBounceLifespan);
    EXPECT_EQ(44, loaded.decayRate);  // 300 modulo 256

    // Widened without sign.
    Bytes high{{9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 250}};
    // The leading byte here is 9 instead of 1 and the settings still load. Read as signed bytes,
    // 200 and 250 would come out as -56 and -6.
    LWLoadState loadHigh{LWIO_OBJECT, &high, readBytes};
    handler.load(other, &loadHigh);
    EXPECT_EQ(200, loaded.useBounceLifespan);
    EXPECT_EQ(250, loaded.decayRate);
    handler.destroy(other);
}

TEST_F(AgeShaderTest, ShortDataKeepTheSettings) {
    shader->decayRate = 12;
    // The bytes for the whole rest colour are present, yet it must stay at its default of 255: a
    // short record is not applied in part, and load still reports no error.
    Bytes truncated{{1, 9, 9, 9, 9}};
    LWLoadState load{LWIO_OBJECT, &truncated, readBytes};
    EXPECT_EQ(nullptr, handler.load(inst, &load));
    EXPECT_EQ(12, shader->decayRate);
    EXPECT_EQ(255, shader->restColor[1]);
}

TEST_F(AgeShaderTest, CopyTakesOverTheLook) {
    LWInstance other = handler.create();
    shader->decayRate = 7;
    shader->startColor[2] = 99;
    // The source comes first and the destination second. Both changed values differ from the
    // defaults of 0, so an instance that was not copied to would fail.
    EXPECT_EQ(nullptr, handler.copy(inst, other));
    EXPECT_EQ(7, static_cast<AgeShaderInstance *>(other)->decayRate);
    EXPECT_EQ(99, static_cast<AgeShaderInstance *>(other)->startColor[2]);
    handler.destroy(other);
}

}  // namespace
}  // namespace zelvar
