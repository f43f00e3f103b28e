// PC2 and MDD point caches and their QMF conversions: exact bytes on disk, round trips, and
// damaged or impossible files refused with the file and the limit named.
#include "stage/point_cache.h"
#include "stage/error.h"
#include "stage/mdd.h"
#include "stage/pc2.h"

#include "tests/stage/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using stagetest::errorOf;

namespace {

// Two points over three frames starting at frame 4, every second frame.
stage::PointCache sample() {
    // The number of points is always pointCount times the number of frames; tests that change one
    // of the three fields here have to keep the others in step.
    stage::PointCache c;
    c.pointCount = 2;
    // Evenly spaced, as a PC2 file stores only a start and a step.
    c.frames = {4, 6, 8};
    // Ordered by frame, then by point: entries 0 and 1 belong to frame 4, 2 and 3 to frame 6, 4
    // and 5 to frame 8. The values are exact in single precision, so they can be compared with ==.
    c.points = {{{1, 2, 3}}, {{-1, 0.5f, 0}}, {{1.25f, 2, 3}}, {{-1, 0.5f, 0}}, {{1.5f, 2, 3}}, {{-1, 0.5f, -7}}};
    return c;
}

// Shifts pick the bytes by value, so the expected files come out the same on a machine of either
// byte order.
std::vector<uint8_t> le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
// Copies the bits of the float, which is the defined way to see them; reading it through a
// uint32_t pointer would break the aliasing rules.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
void append(std::vector<uint8_t> &a, const std::vector<uint8_t> &b) { a.insert(a.end(), b.begin(), b.end()); }

// A PC2 header as another program writes it.
std::vector<uint8_t> pc2Header(uint32_t version, int32_t points, float start, float step, int32_t samples) {
    // The 12-byte magic includes its closing zero. Five 4-byte fields follow, which puts the
    // version at offset 12, the point count at 16, the start at 20, the step at 24 and the sample
    // count at 28, 32 bytes in all. The error messages name these offsets.
    std::vector<uint8_t> b{'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 0};
    append(b, le32(version));
    append(b, le32(uint32_t(points)));
    append(b, le32(bits(start)));
    append(b, le32(bits(step)));
    append(b, le32(uint32_t(samples)));
    return b;
}

}  // namespace

TEST(Pc2Files, HeaderAndPointsAreLittleEndianAsWritten) {
    const std::vector<uint8_t> b = stage::encodePc2(sample(), "s.pc2");
    // The sample's frames 4, 6 and 8 become start 4, step 2 and 3 samples.
    std::vector<uint8_t> want = pc2Header(1, 2, 4, 2, 3);
    for (const auto &p : sample().points)
        for (float v : p) append(want, le32(bits(v)));
    EXPECT_EQ(want, b);
}

TEST(Pc2Files, RoundTripKeepsFramesAndPoints) {
    const stage::PointCache back = stage::parsePc2(stage::encodePc2(sample(), "s.pc2"), "s.pc2");
    EXPECT_EQ(2u, back.pointCount);
    // The frames are not stored one by one; they are rebuilt from start and step, as in 4 + 2 x 2
    // = 8.
    EXPECT_EQ(sample().frames, back.frames);
    EXPECT_EQ(sample().points, back.points);
}

TEST(Pc2Files, OneSampleGetsAStepOfOneFrame) {
    stage::PointCache c = sample();
    c.frames = {-3};
    // One frame of two points, to match the single frame number above.
    c.points.resize(2);
    const std::vector<uint8_t> b = stage::encodePc2(c, "one.pc2");
    // Bytes 24 to 27 are the step. One frame has no neighbour to measure a spacing from, so a
    // fixed 1 is written.
    EXPECT_EQ(le32(bits(1.0f)), std::vector<uint8_t>(b.begin() + 24, b.begin() + 28));
    EXPECT_EQ(std::vector<double>{-3}, stage::parsePc2(b, "one.pc2").frames);
}

TEST(Pc2Files, DamagedFilesAreRefusedWithTheProblem) {
    // The smallest valid file, one sample of one point: 32 + 12 = 44 bytes. The damaged files are
    // made from it or built like it, each with one fault.
    std::vector<uint8_t> good = pc2Header(1, 1, 0, 1, 1);
    append(good, std::vector<uint8_t>(12, 0));
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'Q';
    // No point data follows, here or in the negative case, because the count is refused before the
    // file size is looked at.
    std::vector<uint8_t> noFrames = pc2Header(1, 1, 0, 1, 0);
    std::vector<uint8_t> version2 = pc2Header(2, 1, 0, 1, 1);
    append(version2, std::vector<uint8_t>(12, 0));
    std::vector<uint8_t> negative = pc2Header(1, -1, 0, 1, 1);
    std::vector<uint8_t> nanStart = pc2Header(1, 1, std::numeric_limits<float>::quiet_NaN(), 1, 1);
    append(nanStart, std::vector<uint8_t>(12, 0));
    // One byte short and, below, one byte over: the size has to match the counts exactly.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The counts claim 2^31 - 1 points: refused on the size before anything is allocated.
    std::vector<uint8_t> huge = pc2Header(1, 0x7FFFFFFF, 0, 1, 0x7FFFFFFF);
    // The counts of the huge file multiply to about 5.5e19 bytes, beyond 64 bits, so the size
    // cannot be computed by a plain multiplication without wrapping to a small number.
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *message;
    } cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 20),
         "c.pc2: 20 bytes, shorter than the 32-byte PC2 header"},
        {"magic", badMagic, "c.pc2: not a PC2 file (no \"POINTCACHE2\" at offset 0)"},
        {"no frames", noFrames, "c.pc2: offset 28: sample count 0; a PC2 file holds at least one frame"},
        {"version", version2, "c.pc2: PC2 version 2, only 1 is known"},
        {"negative", negative, "c.pc2: offset 16: point count -1; a PC2 file holds at least one point"},
        // No points: two billion samples fit in no bytes at all. Once asked for 16 GB.
        {"no points", pc2Header(1, 0, 0, 1, 0x7FFFFFFF),
         "c.pc2: offset 16: point count 0; a PC2 file holds at least one point"},
        {"nan", nanStart, "c.pc2: offset 20: start frame or sample step is not a finite number"},
        {"cut", cut, "c.pc2: 1 samples of 1 points need 44 bytes, the file has 43"},
        {"longer", longer, "c.pc2: 1 samples of 1 points need 44 bytes, the file has 45"},
        {"huge", huge, "c.pc2: 2147483647 samples of 2147483647 points need more than 2^64 bytes, the file has 32"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.message, errorOf([&] { stage::parsePc2(c.bytes, "c.pc2"); })) << c.what;
}

TEST(Pc2Files, WritingRefusesNoFramesAndUnevenFrames) {
    stage::PointCache empty;
    // A point count alone is not enough to write a file; the missing frames are what is reported.
    empty.pointCount = 3;
    EXPECT_EQ("e.pc2: no frames to write; a PC2 file holds at least one",
              errorOf([&] { stage::encodePc2(empty, "e.pc2"); }));
    stage::PointCache none;
    none.frames = {1};
    EXPECT_EQ("n.pc2: no points to write; a PC2 file holds at least one",
              errorOf([&] { stage::encodePc2(none, "n.pc2"); }));
    stage::PointCache uneven = sample();
    // The first two frames set the spacing to 2, so sample 2 would have to be frame 8.
    uneven.frames = {4, 6, 9};
    EXPECT_EQ("u.pc2: frame 9.000000 of sample 2 is off the even spacing of 2.000000 frames a PC2 file holds",
              errorOf([&] { stage::encodePc2(uneven, "u.pc2"); }));
}

TEST(MddFiles, CountsTimesAndPointsAreBigEndianAsWritten) {
    // The rate of 2 turns frames 4, 6 and 8 into 2, 3 and 4 seconds, all exact in a float.
    const std::vector<uint8_t> b = stage::encodeMdd(sample(), 2.0, "s.mdd");
    // The frame count comes first, then the point count, then all the times in one block, and only
    // after them the points.
    std::vector<uint8_t> want = be32(3);
    append(want, be32(2));
    for (float t : {2.0f, 3.0f, 4.0f}) append(want, be32(bits(t)));  // frame / fps
    for (const auto &p : sample().points)
        for (float v : p) append(want, be32(bits(v)));
    EXPECT_EQ(want, b);
}

TEST(MddFiles, RoundTripGivesWholeFramesBackFromSinglePrecisionTimes) {
    stage::PointCache c = sample();
    c.frames = {0, 1, 179};  // 179 / 30 is not exact in single precision
    const stage::PointCache back = stage::parseMdd(stage::encodeMdd(c, 30.0, "s.mdd"), 30.0, "s.mdd");
    // The time read back, multiplied by 30, is only close to 179, so the reader has to settle on
    // the whole frame for this exact comparison to hold.
    EXPECT_EQ(c.frames, back.frames);
    EXPECT_EQ(c.points, back.points);
    EXPECT_EQ(2u, back.pointCount);
}

TEST(MddFiles, DamagedFilesAreRefusedWithTheProblem) {
    std::vector<uint8_t> noFrames = be32(0);
    append(noFrames, be32(5));
    // One frame of one point needs 8 + 4 + 12 = 24 bytes; with 11 zero bytes for the point it has
    // 23.
    std::vector<uint8_t> cut = be32(1);
    append(cut, be32(1));
    append(cut, be32(0));
    append(cut, std::vector<uint8_t>(11, 0));
    // With no points, the 12 bytes are the full size the counts ask for, which leaves the infinite
    // time as the only fault.
    std::vector<uint8_t> inf = be32(1);
    append(inf, be32(0));
    append(inf, be32(bits(std::numeric_limits<float>::infinity())));
    std::vector<uint8_t> negative = be32(1);
    append(negative, be32(uint32_t(-4)));
    const struct {
        std::vector<uint8_t> bytes;
        const char *message;
    } cases[] = {
        {{0, 0, 0}, "d.mdd: 3 bytes, shorter than the 8-byte MDD header"},
        {noFrames, "d.mdd: offset 0: frame count 0; an MDD file holds at least one frame"},
        {cut, "d.mdd: 1 frames of 1 points need 24 bytes, the file has 23"},
        {inf, "d.mdd: offset 8: the time of frame 0 is not a finite number"},
        {negative, "d.mdd: offset 4: point count -4 is negative"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.message, errorOf([&] { stage::parseMdd(c.bytes, 30, "d.mdd"); }));
    EXPECT_EQ("e.mdd: no frames to write; an MDD file holds at least one",
              errorOf([&] { stage::encodeMdd(stage::PointCache{}, 30, "e.mdd"); }));
}

TEST(CacheQmf, ACacheBecomesWhiteOpaqueLivingParticles) {
    const stage::QmfFile q = stage::qmfFromCache(sample(), 1, "c.qmf");
    EXPECT_EQ(2u, q.particleCount);
    EXPECT_EQ(1, q.layout);
    ASSERT_EQ(3u, q.frames.size());
    // The record is position, colour word and flags. A zero top byte in the colour means opaque,
    // and flag 1 means alive.
    const stage::QmfRecord want{1.5f, 2, 3, 0x00FFFFFFu, 1};
    EXPECT_EQ(want, q.frames[2][0]);
    // Written and read again as a QMF file, the positions are those of the cache.
    const stage::PointCache back = stage::cacheFromQmf(stage::parseQmf(stage::encodeQmf(q), "c.qmf"));
    EXPECT_EQ(sample().points, back.points);
    // The cache's own numbers 4, 6 and 8 are lost on the way, so only the positions can be
    // compared with the sample.
    EXPECT_EQ((std::vector<double>{0, 1, 2}), back.frames);  // a QMF file numbers its frames from 0
}

TEST(CacheQmf, DeadParticlesKeepTheirStoredPositionsInACache) {
    stage::QmfFile q;
    q.particleCount = 2;
    // The first particle has flags 0 and is dead. Leaving it out would shift every later point of
    // the cache by one.
    q.frames = {{{1, 2, 3, 0xFF000000u, 0}, {4, 5, 6, 0x00112233u, 1}}};
    const stage::PointCache c = stage::cacheFromQmf(q);
    EXPECT_EQ((std::vector<std::array<float, 3>>{{{1, 2, 3}}, {{4, 5, 6}}}), c.points);
}

TEST(CacheQmf, LayoutOneRefusesParticlesBeyondIndex65535) {
    stage::PointCache c;
    // The last particle would be number 65536, one past what a 16-bit index can hold.
    c.pointCount = 65537;
    c.frames = {0};
    c.points.resize(65537);
    EXPECT_EQ("big.qmf: layout 1 names particles 0 to 65535, the file would hold 65537; layout 0 holds any number",
              errorOf([&] { stage::qmfFromCache(c, 1, "big.qmf"); }));
    c.pointCount = 65536;
    c.points.resize(65536);
    EXPECT_EQ(65536u, stage::qmfFromCache(c, 1, "edge.qmf").particleCount);
    // Layout 0 stores every particle in order without an index, so the same count passes.
    c.pointCount = 65537;
    c.points.resize(65537);
    EXPECT_EQ(65537u, stage::qmfFromCache(c, 0, "big.qmf").particleCount);
}
