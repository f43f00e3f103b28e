// The emitter's settings text: writing, positional reading, version rules, effects.
#include "emitter/emitter_handler.h"
#include "emitter/module.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelvar;

// Passes an emitter's settings through saveLines and loadLines and compares fields, lines and the
// number of lines read. The text is a fixed sequence: twelve lines, or seventeen when effects are
// present. The version in the first line decides how far the reader goes, and values are found by
// position within their line. A load also requests a rebuild, and it treats an existing effects
// block differently from a missing one. The last tests cover creating effects, copying an instance
// and random text.
class Settings : public ::testing::Test {
protected:
    emittertest::EmitterHost host{emittertest::Services::notYet};
    DisplacementHandler h = host.activateEmitter();
    EmitterInstance *make() { return static_cast<EmitterInstance *>(h.create()); }
};

// The order of the lines is part of the format. Effects must stay last, because other tests cut it
// off with end() - 1 to put their own effects lines there.
static const std::vector<std::string> defaultLines = {
    "Version 1.00", "Gravity 9.800000",  "Velocity 5.000000",   "Vrandom 0.500000",
    "Lifespan 10",  "Lrandom 0.300000",  "Birthrate 10.000000", "StartFrame 5.000000",
    "Style 1",      "InheritVelocity 0", "Recycle 0",           "Effects 0",
};

TEST_F(Settings, DefaultsAreWrittenAndReadBack) {
    EmitterInstance *a = make();
    EXPECT_EQ(defaultLines, emittertest::saveLines(h, a));

    EmitterInstance *b = make();
    // Fills the fields with a value that no line contains, so a field the reader skips cannot pass
    // by still holding its default.
    b->gravity = b->velocity = b->velocityRandom = b->lifespanRandom = b->birthrate = 77;
    b->lifespan = b->startFrame = b->style = b->inheritVelocity = b->recycle = 77;
    EXPECT_EQ(defaultLines.size(), emittertest::loadLines(h, b, defaultLines));
    EXPECT_EQ(9.8, b->gravity);
    EXPECT_EQ(5.0, b->velocity);
    EXPECT_EQ(0.5, b->velocityRandom);
    EXPECT_EQ(10, b->lifespan);
    EXPECT_EQ(0.3, b->lifespanRandom);
    EXPECT_EQ(10.0, b->birthrate);
    EXPECT_EQ(5, b->startFrame);
    EXPECT_EQ(1, b->style);
    EXPECT_EQ(0, b->inheritVelocity);
    EXPECT_EQ(0, b->recycle);
    EXPECT_EQ(nullptr, b->effects);
}

TEST_F(Settings, LoadAsksForARebuild) {
    EmitterInstance *a = make();
    // Both flags are cleared first so that the load alone can set them: one for this instance, the
    // other shared by all.
    a->recompute = 0;
    forceRecompute = 0;
    emittertest::loadLines(h, a, defaultLines);
    EXPECT_EQ(1, a->recompute);
    EXPECT_EQ(1, forceRecompute);
}

// Gravity's value is read from right behind the seven letters of its keyword, so the minus sign
// may stand where the space usually is. Leading blanks are skipped, as in the velocity, and
// trailing text such as "abc" is ignored.
TEST_F(Settings, ValuesAreReadByPositionNotKeyword) {
    EmitterInstance *a = make();
    // Keywords are not checked; each value starts a fixed number of characters in.
    emittertest::loadLines(
        h, a,
        {"xxxxxxxx1.00", "xxxxxxx-3.5", "xxxxxxxx 12", "xxxxxxx0.25abc", "xxxxxxxx7.9", "xxxxxxxx0.125", "xxxxxxxxx2.5",
         "xxxxxxxxxx8.000000", "xxxxxx3", "xxxxxxxxxxxxxxxx1", "xxxxxxxx1"});
    EXPECT_EQ(-3.5, a->gravity);
    EXPECT_EQ(12, a->velocity);
    EXPECT_EQ(0.25, a->velocityRandom);
    EXPECT_EQ(7, a->lifespan) << "integers stop at the point";
    EXPECT_EQ(0.125, a->lifespanRandom);
    EXPECT_EQ(2.5, a->birthrate);
    EXPECT_EQ(8, a->startFrame);
    EXPECT_EQ(3, a->style);
    EXPECT_EQ(1, a->inheritVelocity);
    EXPECT_EQ(1, a->recycle);
}

// A value that cannot be read replaces the default with 0 and does not keep it: gravity goes from
// 9.8 to 0. The same holds for all lines after the text ends.
TEST_F(Settings, MalformedAndMissingValuesBecomeZero) {
    EmitterInstance *a = make();
    emittertest::loadLines(h, a, {"Version 1.00", "Gravity abc", "Vel"});
    EXPECT_EQ(0, a->gravity);
    EXPECT_EQ(0, a->velocity) << "a line shorter than its value's place";
    EXPECT_EQ(0, a->lifespan) << "a missing line";
    EXPECT_EQ(0, a->birthrate);
    EXPECT_EQ(nullptr, a->effects);
}

// Nearly every value is different, so swapped fields would show up. The fractions survive six
// decimals exactly, which allows comparing for equality. A freqMax below freqMin is written and
// read as it is, without reordering.
TEST_F(Settings, NegativeEffectValuesKeepTheirSignAndField) {
    EmitterInstance *a = make();
    createEffects(*a);
    EffectsSettings &e = *a->effects;
    e.wind = {-1.5, 2, -3};
    e.gust = {-4, -5, 6};
    e.turb = {7, -8, -9.25};
    e.swirlSpeed = -10;
    e.swirlRadius = -11;
    e.swirlPhase = -12.5;
    e.freqMin = 3;
    e.freqMax = -9;
    std::vector<std::string> lines = emittertest::saveLines(h, a);
    // Twelve basic lines plus Wind, Gust, Turb, Swirl and Freq. The check stops the test before
    // the lines are indexed.
    ASSERT_EQ(17u, lines.size());
    EXPECT_EQ("Effects 1", lines[11]);
    EXPECT_EQ("Wind -1.500000 2.000000 -3.000000", lines[12]);
    EXPECT_EQ("Swirl -10.000000 -11.000000 -12.500000", lines[15]);
    EXPECT_EQ("Freq 3 -9", lines[16]);

    EmitterInstance *b = make();
    EXPECT_EQ(17u, emittertest::loadLines(h, b, lines));
    ASSERT_NE(nullptr, b->effects);
    const EffectsSettings &f = *b->effects;
    EXPECT_EQ(-1.5, f.wind.x);
    EXPECT_EQ(2, f.wind.y);
    EXPECT_EQ(-3, f.wind.z);
    EXPECT_EQ(-4, f.gust.x);
    EXPECT_EQ(-5, f.gust.y);
    EXPECT_EQ(6, f.gust.z);
    EXPECT_EQ(7, f.turb.x);
    EXPECT_EQ(-8, f.turb.y);
    EXPECT_EQ(-9.25, f.turb.z);
    EXPECT_EQ(-10, f.swirlSpeed);
    EXPECT_EQ(-11, f.swirlRadius);
    EXPECT_EQ(-12.5, f.swirlPhase);
    EXPECT_EQ(3, f.freqMin);
    EXPECT_EQ(-9, f.freqMax);
}

// Every case gets the same seventeen lines, and only the version differs. The two oldest stop
// after the version and nine settings, which is ten lines; 0.95 and 0.99 add Recycle; 1.00 also
// reads Effects and its five lines.
TEST_F(Settings, VersionDecidesWhatIsRead) {
    std::vector<std::string> body = {"Gravity 1.0",         "Velocity 2.0", "Vrandom 0.0",
                                     "Lifespan 3",          "Lrandom 0.0",  "Birthrate 4.0",
                                     "StartFrame 6.000000", "Style 2",      "InheritVelocity 0"};
    std::vector<std::string> tail = {"Recycle 1",  "Effects 1",   "Wind 1 2 3", "Gust 0 0 0",
                                     "Turb 0 0 0", "Swirl 0 0 0", "Freq 1 2"};
    struct Case {
        const char *version;
        size_t linesRead;
        int recycle;
        bool effects;
    } cases[] = {
        {"Version 0.90", 10, 0, false}, {"Version 0.91", 10, 0, false},  // no Recycle line in such texts: recycle keeps its value
        {"Version 0.95", 11, 1, false}, {"Version 0.99", 11, 1, false}, {"Version 1.00", 17, 1, true},
    };
    for (const Case &c : cases) {
        EmitterInstance *a = make();
        std::vector<std::string> lines = {c.version};
        lines.insert(lines.end(), body.begin(), body.end());
        lines.insert(lines.end(), tail.begin(), tail.end());
        EXPECT_EQ(c.linesRead, emittertest::loadLines(h, a, lines)) << c.version;
        EXPECT_EQ(c.recycle, a->recycle) << c.version;
        EXPECT_EQ(c.effects, a->effects != nullptr) << c.version;
        EXPECT_EQ(2, a->style) << c.version;
        h.destroy(a);
    }
}

// "Effects 0" neither frees nor resets a block that is already there: the pointer and the wind
// stay the same.
TEST_F(Settings, EffectsZeroKeepsExistingEffects) {
    EmitterInstance *a = make();
    createEffects(*a);
    a->effects->wind = {4, 5, 6};
    EffectsSettings *before = a->effects;
    emittertest::loadLines(h, a, defaultLines);
    EXPECT_EQ(before, a->effects);
    EXPECT_EQ(5, a->effects->wind.y);
}

// "Effects 1" alone creates nothing. The line after it must be a Wind line, and here Gust comes
// first.
TEST_F(Settings, EffectsOnlyWithAWindLine) {
    EmitterInstance *a = make();
    std::vector<std::string> lines(defaultLines.begin(), defaultLines.end() - 1);
    lines.push_back("Effects 1");
    lines.push_back("Gust 1 2 3");
    emittertest::loadLines(h, a, lines);
    EXPECT_EQ(nullptr, a->effects);
}

// Seeds and noise are not part of the text, so a load into existing effects must fill in the block
// and not replace it. The first and last noise entries are checked to cover both ends of the
// array.
TEST_F(Settings, LoadingEffectsKeepsSeedsAndNoise) {
    EmitterInstance *a = make();
    createEffects(*a);
    a->effects->gustSeed[0] = 1001;
    a->effects->gustSeed[2] = 7;
    a->effects->noise[0] = 0.5f;
    a->effects->noise[1023] = -0.25f;
    std::vector<std::string> lines(defaultLines.begin(), defaultLines.end() - 1);
    for (const char *l : {"Effects 1", "Wind 1 1 1", "Gust 2 2 2", "Turb 3 3 3", "Swirl 4 5 6", "Freq 2 16"})
        lines.push_back(l);
    emittertest::loadLines(h, a, lines);
    const EffectsSettings &e = *a->effects;
    EXPECT_EQ(1, e.wind.z);
    EXPECT_EQ(2, e.gust.x);
    EXPECT_EQ(3, e.turb.y);
    EXPECT_EQ(6, e.swirlPhase);
    EXPECT_EQ(2, e.freqMin);
    EXPECT_EQ(16, e.freqMax);
    EXPECT_EQ(1001, e.gustSeed[0]);
    EXPECT_EQ(7, e.gustSeed[2]);
    EXPECT_EQ(0.5f, e.noise[0]);
    EXPECT_EQ(-0.25f, e.noise[1023]);
}

TEST_F(Settings, CreateEffectsDrawsSeedsThenLattice) {
    EmitterInstance *a = make();
    createEffects(*a);
    // The draws must match a generator started at 1, with the three gust seeds taken before the
    // 1024 noise values. A different order would change the noise of every emitter with effects.
    emittertest::ReferenceRandom r(1);
    const EffectsSettings &e = *a->effects;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.next() % 1024, e.gustSeed[k]) << k;
    for (int k = 0; k < 1024; ++k) {
        // A remainder of 0 gives -1 and one of 1999 gives 0.999, so 1 itself is not reached.
        float expected = static_cast<float>((r.next() % 2000 - 1000) * 0.001);
        ASSERT_EQ(expected, e.noise[k]) << k;
        ASSERT_GE(e.noise[k], -1.0f);
        ASSERT_LE(e.noise[k], 0.999f);
    }
    EXPECT_EQ(1, e.freqMin);
    EXPECT_EQ(2, e.freqMax);
    EXPECT_EQ(0, e.wind.x);
    EXPECT_EQ(0, e.swirlRadius);
}

// Each number differs from its default, so a field that is not copied is noticed. The copy also
// requests a rebuild, while the effects and the object stay unset in the target.
TEST_F(Settings, CopyTakesTheSettingsButNotTheEffects) {
    EmitterInstance *a = make();
    createEffects(*a);
    a->velocity = 1;
    a->velocityRandom = 2;
    a->gravity = 3;
    a->startFrame = 4;
    a->lifespan = 5;
    a->lifespanRandom = 6;
    a->birthrate = 7;
    a->recycle = 1;
    a->style = 3;
    a->inheritVelocity = 1;
    int item = 0;
    a->objectId = &item;
    EmitterInstance *b = make();
    b->recompute = 0;
    EXPECT_EQ(nullptr, h.copy(a, b));
    EXPECT_EQ(1, b->velocity);
    EXPECT_EQ(2, b->velocityRandom);
    EXPECT_EQ(3, b->gravity);
    EXPECT_EQ(4, b->startFrame);
    EXPECT_EQ(5, b->lifespan);
    EXPECT_EQ(6, b->lifespanRandom);
    EXPECT_EQ(7, b->birthrate);
    EXPECT_EQ(1, b->recycle);
    EXPECT_EQ(3, b->style);
    EXPECT_EQ(1, b->inheritVelocity);
    EXPECT_EQ(1, b->recompute);
    EXPECT_EQ(nullptr, b->effects);
    EXPECT_EQ(nullptr, b->objectId);
}

// The seed fixes the whole text, so a seed reported on failure is enough to repeat the case.
TEST_F(Settings, GarbageTextLoadsWithoutHarm) {
    const char alphabet[] = "Effects 1Wind -+.eE0123456789 \t\xff";
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        emittertest::ReferenceRandom r(seed);
        std::vector<std::string> lines;
        int count = r.next() % 25;
        for (int i = 0; i < count; ++i) {
            std::string line;
            int length = r.next() % 90;
            // The size is reduced by one to leave out the terminating zero of the literal.
            for (int k = 0; k < length; ++k) line += alphabet[r.next() % (sizeof alphabet - 1)];
            if (i == 0 && r.next() % 2) line = "Version 1.00";
            // Purely random lines would hardly ever get as far as the effects. Forcing a valid
            // version, "Effects 1" and lines that begin with "Wind" steers many of the texts
            // there.
            if (r.next() % 4 == 0) line = "Effects 1";
            if (r.next() % 4 == 0) line = "Wind" + line;
            lines.push_back(line);
        }
        EmitterInstance *a = make();
        emittertest::loadLines(h, a, lines);
        size_t saved = emittertest::saveLines(h, a).size();
        // Whatever was loaded, saving gives either the twelve basic lines or all seventeen, and no
        // partly written effects.
        EXPECT_TRUE(saved == 12 || saved == 17) << seed;
        h.destroy(a);
    }
}
