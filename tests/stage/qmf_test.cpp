// stage's QMF writer and reader: both layouts round trip, an indexed file lists only what
// changed, damaged files are refused with the offset and the problem.
#include "stage/qmf.h"
#include "stage/error.h"

#include <gtest/gtest.h>

namespace {

stage::QmfFile sample(int layout) {
    stage::QmfFile f;
    f.particleCount = 3;
    f.layout = layout;
    std::vector<stage::QmfRecord> a = {{1, 2, 3, 0x11223344u, 1}, {-1.5f, 0, 0.25f, 0xFF0000FFu, 0}, {0, 0, 0, 0, 1}};
    std::vector<stage::QmfRecord> b = a;
    b[1].x = 7;
    f.frames = {a, b, b};
    return f;
}

}  // namespace

TEST(QmfFiles, BothLayoutsRoundTrip) {
    for (int layout : {0, 1}) {
        stage::QmfFile f = sample(layout);
        std::vector<uint8_t> bytes = stage::encodeQmf(f);
        stage::QmfFile back = stage::parseQmf(bytes, "s.qmf");
        EXPECT_EQ(3u, back.particleCount) << layout;
        EXPECT_EQ(layout, back.layout);
        EXPECT_EQ(f.frames, back.frames) << layout;
        std::vector<uint32_t> records = layout ? std::vector<uint32_t>{3, 1, 0} : std::vector<uint32_t>{3, 3, 3};
        EXPECT_EQ(records, back.recordsInFrame) << layout;
        // Big-endian on disk: the colour word's bytes are transparency, blue, green, red.
        size_t first = 12 + 14 + 8 + (layout ? 2 : 0);
        EXPECT_EQ(0x11, bytes[first + 12]);
        EXPECT_EQ(0x44, bytes[first + 15]);
    }
    // A one-record indexed frame has an odd size and a pad byte; what follows still reads.
    std::vector<uint8_t> bytes = stage::encodeQmf(sample(1));
    EXPECT_EQ(12u + 14 + (8 + 57 + 1) + (8 + 19 + 1) + 8, bytes.size());
}

TEST(QmfFiles, DamagedFilesNameOffsetAndProblem) {
    std::vector<uint8_t> good = stage::encodeQmf(sample(0));
    auto patched = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    std::vector<uint8_t> indexed = stage::encodeQmf(sample(1));
    indexed[12 + 14 + 8 + 1] = 9;  // particle 9 of 3
    // A second HEAD after the first frame once changed the particle count under the frames read
    // so far, and writing the file out again ran past them.
    std::vector<uint8_t> twoHeads = good;
    const uint8_t head[] = {'H', 'E', 'A', 'D', 0, 0, 0, 6, 0, 0, 0, 127, 1, 0};
    twoHeads.insert(twoHeads.begin() + 26 + 8 + 51 + 1, std::begin(head), std::end(head));
    twoHeads[7] = static_cast<uint8_t>(twoHeads[7] + sizeof head);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *message;
    } cases[] = {
        {"another form", patched(8, 'X'), "not a QMF file"},
        {"cut", std::vector<uint8_t>(good.begin(), good.begin() + 40), "s.qmf: offset 4: FORM holds"},
        {"HEAD size", patched(12 + 7, 7), "offset 12: HEAD chunk holds 7 bytes, expected 6"},
        {"layout", patched(12 + 8 + 4, 2), "layout 2 is neither 0 nor 1"},
        {"FRAM size", patched(26 + 7, 50), "offset 26: FRAM chunk holds 50 bytes, expected 3 x 17 = 51"},
        {"index", indexed, "record names particle 9, the file has 3"},
        {"second HEAD", twoHeads, "offset 86: a second HEAD chunk"},
    };
    for (const Case &c : cases) {
        try {
            stage::parseQmf(c.bytes, "s.qmf");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const stage::StageError &e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << c.what << ": " << e.what();
        }
    }
    // A huge particle count once made the reader allocate its frames before checking them.
    std::vector<uint8_t> huge = stage::encodeQmf(sample(1));
    for (size_t k = 0; k < 4; ++k) huge[20 + k] = 0xFF;
    EXPECT_THROW(stage::parseQmf(huge, "huge.qmf", true, 1000), stage::StageError);
    stage::QmfFile counts = stage::parseQmf(huge, "huge.qmf", false);
    EXPECT_EQ(0xFFFFFFFFu, counts.particleCount);
    EXPECT_EQ(3u, counts.recordsInFrame.size());
    for (size_t n = 0; n < good.size(); ++n) {
        try {
            stage::parseQmf(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), "cut.qmf");
        } catch (const stage::StageError &) {}
    }
}
