/*
 * Feeds generated byte sequences to the motion file reader and checks the status it returns and
 * the frames it leaves in MotionData. The files are IFF-style groups: a FORM of type QMFD with a
 * HEAD chunk, followed by FRAM chunks. In layout 0 a frame lists each particle, while in layout 1
 * it lists records by index and the remaining slots carry over from earlier frames, so many checks
 * go through slotTable. Progress is tested with a console, with a dialog and with neither; the
 * choice hangs on the globals windowAvailable and progressParent, which the dialog tests put back
 * after reading.
 */
#include "playback/qmf_reader.h"

#include "playback/module.h"
#include "tests/playback/fake_host.h"
#include "tests/playback/qmf_writer.h"

#include <gtest/gtest.h>

using namespace qmftest;
using quandra::MotionData;
using quandra::NoProgress;
using quandra::qmfDamaged;
using quandra::qmfNoPath;
using quandra::qmfOk;
using quandra::qmfSyntax;
using quandra::readMotionFile;

namespace {

// Derives each field differently from base, so that swapped fields show: particle(4) has x 4, y
// 4.5, z -4 and colour 0x80FF0004. Base must be a whole number from 0 to 65535, or it would run
// into the fixed upper colour bits.
Particle particle(float base, uint8_t flags = 1) {
    return Particle{base, base + 0.5f, -base, 0x80FF0000u | uint32_t(base), flags};
}

// The folder is gone when this returns, so the data must stand on their own by then. The path
// string is a temporary that lives until the end of the call, which is long enough for c_str().
int readBytes(MotionData &data, const Bytes &bytes) {
    TempDir dir;
    NoProgress quiet;
    return readMotionFile(data, dir.write("m.qmf", bytes).c_str(), quiet);
}

// Lists all four particles of a layout 1 file, so that the frames after it have a record to carry
// over for each slot.
const Bytes fourParticleFirstFrame =
    indexedFrame({{0, particle(0)}, {1, particle(1)}, {2, particle(2)}, {3, particle(3)}});

}  // namespace

TEST(QmfReader, LayoutZeroRecordsArrivePackedAndInHostOrder) {
    MotionData data;
    // Particle 1 of the first frame is dead, and layout 0 still stores a full record for it.
    ASSERT_EQ(qmfOk, readBytes(data, layout0File({{particle(1), particle(2, 0)}, {particle(3), particle(4)}})));
    ASSERT_EQ(2u, data.frameCount());
    EXPECT_EQ(2u, data.particleCount);
    const quandra::MotionFrame &f = data.frames[1];
    EXPECT_EQ(2u, f.recordCount);
    // The slot points at the record inside the frame; it is not a copy.
    EXPECT_EQ(&f.records[1], data.slotTable(1)[1]);
    EXPECT_EQ(4.0f, +data.slotTable(1)[1]->x);
    EXPECT_EQ(4.5f, +data.slotTable(1)[1]->y);
    EXPECT_EQ(-4.0f, +data.slotTable(1)[1]->z);
    // The four bytes 80, FF, 00 and 04 all differ, so a wrong byte order cannot go unnoticed.
    EXPECT_EQ(0x80FF0004u, +data.slotTable(1)[1]->colour);
    EXPECT_EQ(0, +data.slotTable(0)[1]->flags);
    // Packed: record i sits 17 bytes after record i - 1.
    EXPECT_EQ(17, reinterpret_cast<const char *>(&f.records[1]) - reinterpret_cast<const char *>(&f.records[0]));
}

TEST(QmfReader, EmptySecondIndexedFrameSharesTheFirstFramesRecords) {
    MotionData data;
    ASSERT_EQ(qmfOk, readBytes(data, group("FORM", "QMFD", {head(4, 1), fourParticleFirstFrame, chunk("FRAM", {})})));
    ASSERT_EQ(2u, data.frameCount());
    // A chunk without bytes is still a frame of its own, with no records.
    EXPECT_EQ(0u, data.frames[1].recordCount);
    // Compares addresses, not values: the second frame's slots point into the first frame's
    // records, so those must stay where they are while later frames refer to them.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(&data.frames[0].records[i], data.slotTable(1)[i]) << i;
}

TEST(QmfReader, IndexedFrameRemainderIsReadAndIgnored) {
    // An indexed record takes 2 + 12 + 4 + 1 = 19 bytes: index, three floats, colour and flags.
    // Two of them make 38, so a chunk of 40 leaves a remainder of 2. The records are written in
    // the order 2, 0 to show that the index, not the position, picks the slot.
    Bytes forty;
    for (uint16_t index : {2, 0}) {
        put16(forty, index);
        putFloat(forty, 10.0f + index);
        putFloat(forty, 0);
        putFloat(forty, 0);
        put32(forty, 0);
        forty.push_back(1);
    }
    forty.push_back(0xAB);
    forty.push_back(0xCD);
    ASSERT_EQ(40u, forty.size());
    MotionData data;
    ASSERT_EQ(
        0,
        readBytes(data,
                  group("FORM", "QMFD",
                        {head(4, 1), fourParticleFirstFrame, chunk("FRAM", forty), indexedFrame({{3, particle(9)}})})));
    ASSERT_EQ(3u, data.frameCount());
    const quandra::MotionFrame &f = data.frames[1];
    EXPECT_EQ(2u, f.recordCount);
    EXPECT_EQ(12.0f, +data.slotTable(1)[2]->x);
    EXPECT_EQ(10.0f, +data.slotTable(1)[0]->x);
    // Particle 1 is not listed in this frame, so both tables hold the same pointer.
    EXPECT_EQ(data.slotTable(0)[1], data.slotTable(1)[1]);
    // This value arrives only if the two surplus bytes were skipped; otherwise the next chunk
    // header would be read from the wrong place.
    EXPECT_EQ(9.0f, +data.slotTable(2)[3]->x);
    // Carried over from the nearest earlier listing, in frame 1, and not from the first frame,
    // where x was 2.
    EXPECT_EQ(12.0f, +data.slotTable(2)[2]->x);
}

TEST(QmfReader, OddChunkIsFollowedByItsPadByte) {
    const Bytes one = indexedFrame({{1, particle(5)}});
    // Chunk header of 8, one record of 19 and a pad byte, because chunks start at even offsets.
    ASSERT_EQ(8u + 19u + 1u, one.size());
    MotionData data;
    ASSERT_EQ(0,
              readBytes(data,
                        group("FORM", "QMFD",
                              {head(2, 1), indexedFrame({{0, particle(1)}, {1, particle(2)}}), one,
                               indexedFrame({{0, particle(7)}})})));
    ASSERT_EQ(3u, data.frameCount());
    EXPECT_EQ(5.0f, +data.slotTable(1)[1]->x);
    // If the pad byte were not skipped, this frame's header would be read one byte off.
    EXPECT_EQ(7.0f, +data.slotTable(2)[0]->x);
    EXPECT_EQ(5.0f, +data.slotTable(2)[1]->x);
}

TEST(QmfReader, OuterChunkDecidesBetweenNothingAndDamage) {
    struct Case {
        const char *what;
        Bytes file;
        int status;
    };
    // Valid contents, so in the list group it is the outer group id that keeps the frame from
    // being read.
    const Bytes frames = head(1, 0) + fullFrame({particle(1)});
    const Case cases[] = {
        {"a picture form", group("FORM", "ILBM", {chunk("BMHD", Bytes(20, 0))}), qmfOk},
        {"a list group", group("CAT ", "QMFD", {frames}), qmfOk},
        {"a leaf outside any group", chunk("HEAD", Bytes(6, 0)), qmfDamaged},
        {"an empty file", Bytes{}, qmfDamaged},
    };
    // A well-formed group of another kind counts as success with no frames. A file that does not
    // begin with a group is damaged, and so is an empty one.
    for (const Case &c : cases) {
        MotionData data;
        EXPECT_EQ(c.status, readBytes(data, c.file)) << c.what;
        EXPECT_EQ(0u, data.frameCount()) << c.what;
    }
}

TEST(QmfReader, ChunksOtherThanFramesInsideTheForm) {
    struct Case {
        const char *what;
        Bytes stray;
        int status;
        uint32_t frames;
    };
    // The second row has a further valid frame after the stray chunk. Its count of 1 shows that an
    // empty chunk stops the reading without an error and that the later frame is left out.
    const Case cases[] = {
        {"non-empty stray chunk", chunk("NOTE", Bytes{1, 2, 3}), qmfSyntax, 0},
        {"empty stray chunk ends the frames", chunk("NOTE", {}), qmfOk, 1},
    };
    for (const Case &c : cases) {
        MotionData data;
        const int status = readBytes(
            data, group("FORM", "QMFD", {head(1, 0), fullFrame({particle(1)}), c.stray, fullFrame({particle(2)})}));
        EXPECT_EQ(c.status, status) << c.what;
        // The count is compared only after a successful read; for the syntax fault the status is
        // all that is required.
        if (c.status == qmfOk) {
            EXPECT_EQ(c.frames, data.frameCount()) << c.what;
        }
    }
}

TEST(QmfReader, HeaderFaults) {
    struct Case {
        const char *what;
        Bytes file;
        int status;
    };
    // A proper HEAD body has 6 bytes, 4 for the particle count and 2 for the layout. This one has
    // a byte too many.
    Bytes sevenByteHead;
    put32(sevenByteHead, 1);
    sevenByteHead.push_back(0);
    sevenByteHead.push_back(0);
    sevenByteHead.push_back(0);
    // The expected statuses differ in kind: a missing or wrongly sized HEAD is a syntax fault, an
    // unknown layout or an empty form reads as nothing, and a particle count beyond the 16-bit
    // index is damage. No frame is kept in any of them.
    const Case cases[] = {
        {"no HEAD, a frame first", group("FORM", "QMFD", {fullFrame({particle(1)})}), qmfSyntax},
        {"HEAD of 7 bytes", group("FORM", "QMFD", {chunk("HEAD", sevenByteHead), fullFrame({particle(1)})}), qmfSyntax},
        {"layout 2", group("FORM", "QMFD", {head(1, 2), fullFrame({particle(1)})}), qmfOk},
        {"empty form", group("FORM", "QMFD", {}), qmfOk},
        // Layout 1 addresses 65536 particles; more would be slots no record can fill.
        {"layout 1 with 65537 particles", group("FORM", "QMFD", {head(65537, 1), indexedFrame({{0, particle(1)}})}),
         qmfDamaged},
    };
    for (const Case &c : cases) {
        MotionData data;
        EXPECT_EQ(c.status, readBytes(data, c.file)) << c.what;
        EXPECT_EQ(0u, data.frameCount()) << c.what;
    }
}

TEST(QmfReader, FullFrameSizeMustMatchTheParticleCount) {
    // Three particles of 17 bytes need exactly 51. Even 52, the size with the pad byte, is
    // refused: a layout 0 frame has no tolerated remainder, unlike a layout 1 frame.
    for (size_t size : {51u, 52u, 50u}) {
        Bytes body(size, 0);
        MotionData data;
        const int status = readBytes(data, group("FORM", "QMFD", {head(3, 0), chunk("FRAM", body)}));
        EXPECT_EQ(size == 51 ? qmfOk : qmfDamaged, status) << size;
        EXPECT_EQ(size == 51 ? 1u : 0u, data.frameCount()) << size;
    }
}

TEST(QmfReader, ReadingAgainReplacesEverything) {
    TempDir dir;
    NoProgress quiet;
    MotionData data;
    const std::string a = dir.write(
        "a.qmf", layout0File({{particle(1), particle(2)}, {particle(3), particle(4)}, {particle(5), particle(6)}}));
    // The second file has fewer frames, fewer particles and the other layout, so something left
    // over from the first would show in the counts or in the slot table.
    const std::string b = dir.write("b.qmf", layout1File(1, {{{0, particle(8)}}}));
    ASSERT_EQ(qmfOk, readMotionFile(data, a.c_str(), quiet));
    ASSERT_EQ(3u, data.frameCount());
    ASSERT_EQ(qmfOk, readMotionFile(data, b.c_str(), quiet));
    EXPECT_EQ(1u, data.frameCount());
    EXPECT_EQ(1u, data.particleCount);
    EXPECT_EQ(b, data.fileName);
    EXPECT_EQ(8.0f, +data.slotTable(0)[0]->x);
}

TEST(QmfReader, AbsentPathLeavesTheDataAloneAndAMissingFileGivesNothing) {
    TempDir dir;
    NoProgress quiet;
    MotionData data;
    const std::string a = dir.write("a.qmf", layout0File({{particle(1)}}));
    ASSERT_EQ(qmfOk, readMotionFile(data, a.c_str(), quiet));
    // An empty or null path is turned down before the data are touched, so the frames and the name
    // of the earlier read survive.
    EXPECT_EQ(qmfNoPath, readMotionFile(data, "", quiet));
    EXPECT_EQ(qmfNoPath, readMotionFile(data, nullptr, quiet));
    EXPECT_EQ(1u, data.frameCount());
    EXPECT_EQ(a, data.fileName);

    // A path that leads to no file is a different case: the status is success, but the data are
    // emptied, name included.
    EXPECT_EQ(qmfOk, readMotionFile(data, dir.path("missing.qmf").c_str(), quiet));
    EXPECT_EQ(0u, data.frameCount());
    EXPECT_EQ("", data.fileName);
}

TEST(QmfReader, ConsoleShowsThePathAPercentagePerChunkAndANewline) {
    TempDir dir;
    // FORM header 12, HEAD 14, two frames of 1 particle at 26 bytes (pad included): 78 bytes.
    const std::string path = dir.write("two.qmf", layout0File({{particle(1)}, {particle(2)}}));
    std::string out;
    quandra::ConsoleProgress console([&out](const std::string &t) { out += t; });
    MotionData data;
    ASSERT_EQ(qmfOk, readMotionFile(data, path.c_str(), console));
    // The HEAD ends at byte 26 of 78, which is 33%, shown after it and again before the first
    // frame. Byte 52 is 66.7%, rounded to 67, and the end at 78 is also shown twice. Each
    // percentage is padded to four characters and followed by four backspaces, so the next one
    // overwrites it.
    const std::string expected =
        "Quandrel: Reading '" + path + "' " + " 33%\b\b\b\b 33%\b\b\b\b 67%\b\b\b\b100%\b\b\b\b100%\b\b\b\b\n";
    EXPECT_EQ(expected, out);
}

TEST(QmfReader, ModuleReaderUsesTheConsoleWithoutAWindow) {
    RecordingSeam seam;
    TempDir dir;
    const std::string path = dir.write("one.qmf", layout0File({{particle(1)}}));
    quandra::windowAvailable = 0;
    MotionData data;
    // Without a progress argument the reader picks the display itself, here the console, because
    // no window is available.
    ASSERT_EQ(qmfOk, readMotionFile(data, path.c_str()));
    EXPECT_EQ(0u, seam.opened);
    ASSERT_FALSE(seam.console.empty());
    EXPECT_EQ(0u, seam.console.find("Quandrel: Reading '" + path + "' "));
    // Nine characters: four for the percentage, four backspaces and the newline.
    EXPECT_EQ("100%\b\b\b\b\n", seam.console.substr(seam.console.size() - 9));
}

TEST(QmfReader, DialogIsSteppedByTheBytesReadAndClosed) {
    RecordingSeam seam;
    TempDir dir;
    const Bytes file = layout0File({{particle(1)}, {particle(2)}, {particle(3)}});
    const std::string path = dir.write("three.qmf", file);
    // Stands in for a parent window; its address is the one thing compared.
    int owner = 0;
    quandra::windowAvailable = 1;
    quandra::progressParent = &owner;
    MotionData data;
    const int status = readMotionFile(data, path.c_str());
    // The globals are put back before the first assertion. A failing ASSERT returns at once and
    // would otherwise leave later tests with a pointer to a dead local.
    quandra::windowAvailable = 0;
    quandra::progressParent = nullptr;
    ASSERT_EQ(qmfOk, status);
    EXPECT_EQ(&owner, seam.dialogParent);
    EXPECT_EQ(file.size(), seam.dialogTotal);
    EXPECT_EQ(path, seam.dialogPath);
    EXPECT_EQ(1, seam.closed);
    EXPECT_TRUE(seam.console.empty());
    ASSERT_FALSE(seam.steps.empty());
    // FORM header 12 plus HEAD 14: the position after the first update.
    EXPECT_EQ(26u, seam.steps.front());  // the first step passes the position itself
    // Steps are increments, not positions, so together they must reach the file size, 12 + 14 + 3
    // x 26 = 104. Otherwise the bar would stop short of its end or run past it.
    uint64_t sum = 0;
    for (uint32_t s : seam.steps) sum += s;
    EXPECT_EQ(file.size(), sum);
}

TEST(QmfReader, AbortKeepsTheFramesReadSoFar) {
    RecordingSeam seam;
    seam.abortAtStep = 3;  // updates after HEAD and before frames 1 and 2 pass; the next aborts
    TempDir dir;
    const std::string path = dir.write(
        "many.qmf",
        layout1File(
            2, {{{0, particle(1)}, {1, particle(2)}}, {{1, particle(3)}}, {{0, particle(4)}}, {{0, particle(5)}}}));
    int owner = 0;
    quandra::windowAvailable = 1;
    quandra::progressParent = &owner;
    MotionData data;
    const int status = readMotionFile(data, path.c_str());
    quandra::windowAvailable = 0;
    quandra::progressParent = nullptr;
    // Aborting is not an error: the caller gets success and the two frames of four that were
    // complete.
    EXPECT_EQ(qmfOk, status);
    ASSERT_EQ(2u, data.frameCount());
    // Frame 1 lists particle 1 alone, so this slot is filled from frame 0.
    EXPECT_EQ(1.0f, +data.slotTable(1)[0]->x);  // carried over after the abort too
    EXPECT_EQ(1, seam.closed);
}

TEST(QmfReader, WithAWindowButNoParentNothingIsShown) {
    RecordingSeam seam;
    TempDir dir;
    const std::string path = dir.write("one.qmf", layout0File({{particle(1)}}));
    quandra::windowAvailable = 1;
    // A window without a parent turns off both displays: no dialog is opened, and the console is
    // not used as a substitute.
    quandra::progressParent = nullptr;
    MotionData data;
    EXPECT_EQ(qmfOk, readMotionFile(data, path.c_str()));
    quandra::windowAvailable = 0;
    EXPECT_EQ(0, seam.opened);
    EXPECT_TRUE(seam.console.empty());
}

// Outside input that would reach past a table: each is read without touching memory it does
// not own (the sanitizer build checks that), with the outcome given here.
TEST(QmfReader, DamagedIndexedFramesStayInsideTheirTables) {
    {
        // An index past the particle count has no slot: the record is dropped.
        MotionData data;
        ASSERT_EQ(
            0,
            readBytes(data,
                      layout1File(2, {{{0, particle(1)}, {1, particle(2)}}, {{7, particle(3)}, {1, particle(4)}}})));
        ASSERT_EQ(2u, data.frameCount());
        // The record with index 7 has no effect on particle 0, which keeps its value from the
        // first frame.
        EXPECT_EQ(1.0f, +data.slotTable(1)[0]->x);
        EXPECT_EQ(4.0f, +data.slotTable(1)[1]->x);
    }
    {
        // A first frame that leaves particle 1 out: it is dead until a frame lists it.
        MotionData data;
        ASSERT_EQ(qmfOk,
                  readBytes(data, layout1File(2, {{{0, particle(1)}}, {{0, particle(2)}}, {{1, particle(3)}}, {}})));
        ASSERT_EQ(4u, data.frameCount());
        // The slot of a particle not yet listed leads to a dead record instead of null, so readers
        // can follow it without a check.
        EXPECT_EQ(0, +data.slotTable(0)[1]->flags);
        EXPECT_EQ(0, +data.slotTable(1)[1]->flags);
        EXPECT_EQ(3.0f, +data.slotTable(2)[1]->x);
        // The last frame is empty and takes over the listing from the frame before it.
        EXPECT_EQ(3.0f, +data.slotTable(3)[1]->x);
    }
    {
        // More records than particles (one listed twice): the buffer grows, the later one wins.
        MotionData data;
        ASSERT_EQ(qmfOk, readBytes(data, layout1File(2, {{{0, particle(1)}, {1, particle(2)}, {0, particle(5)}}})));
        // Counts the records in the chunk, the repeated one included, so it can exceed the
        // particle count.
        EXPECT_EQ(3u, data.frames[0].recordCount);
        EXPECT_EQ(5.0f, +data.slotTable(0)[0]->x);
        EXPECT_EQ(2.0f, +data.slotTable(0)[1]->x);
    }
}

TEST(QmfReader, FileShorterThanItsChunksIsDamaged) {
    const Bytes whole = layout0File({{particle(1), particle(2)}, {particle(3), particle(4)}});
    // Cut inside the second frame, inside the second frame's header, and with a frame that
    // claims 4 GB in a file of a few bytes (not allocated: checked against what is left).
    Bytes hugeFrame;
    putId(hugeFrame, "FORM");
    // The form claims enough room for the huge frame inside it. The fault is therefore the missing
    // data, and not a child larger than its parent, which has a different status.
    put32(hugeFrame, 0xFFFFFFF0u);
    putId(hugeFrame, "QMFD");
    hugeFrame = hugeFrame + head(1, 1);
    putId(hugeFrame, "FRAM");
    put32(hugeFrame, 0xFFFFFF00u);
    hugeFrame.push_back(0);
    struct Case {
        const char *what;
        Bytes file;
    };
    // The whole file has 110 bytes. The first cut leaves 24 of the second frame's 34 data bytes;
    // the second ends at byte 72, four bytes into that frame's 8-byte header.
    const Case cases[] = {
        {"cut in a frame", Bytes(whole.begin(), whole.end() - 10)},
        {"cut in a header", Bytes(whole.begin(), whole.begin() + 12 + 14 + 8 + 34 + 4)},
        {"frame of 4 GB", hugeFrame},
    };
    for (const Case &c : cases) {
        MotionData data;
        EXPECT_EQ(qmfDamaged, readBytes(data, c.file)) << c.what;
    }
}

TEST(QmfReader, ChildLargerThanItsFormIsASyntaxFault) {
    Bytes file;
    putId(file, "FORM");
    // Room for the form type, the HEAD, one frame header and a single 17-byte record.
    put32(file, 4 + 14 + 8 + 17);
    putId(file, "QMFD");
    file = file + head(1, 0);
    putId(file, "FRAM");
    put32(file, 34);  // twice what the form has room for
    // The 34 bytes are really present, with 8 more behind them, so the file is not too short. What
    // is wrong is the nesting, hence a syntax fault and not damage.
    file = file + Bytes(34 + 8, 0);
    MotionData data;
    EXPECT_EQ(qmfSyntax, readBytes(data, file));
}

TEST(QmfReader, ReadsFromMemoryAsFromAFile) {
    const Bytes file = layout0File({{particle(1)}, {particle(2)}});
    quandra::MemorySource source(file.data(), file.size());
    NoProgress quiet;
    MotionData data;
    // The name passed here is a label that ends up in fileName; no file is opened under it.
    EXPECT_EQ(0, quandra::readMotionStream(data, source, file.size(), "memory", quiet));
    EXPECT_EQ(2u, data.frameCount());
    EXPECT_EQ("memory", data.fileName);
}

TEST(ProgressLabel, LongPathKeepsItsHeadAndTail) {
    const std::string path = "C:\\particles\\scenes\\fountain\\motion\\take_0042_final.qmf12345";
    ASSERT_EQ(60u, path.size());
    const std::string shown = quandra::shortenPath(path, 23);
    // With a limit of 23, the head of 3 and the three dots leave 23 - 6 = 17 characters for the
    // tail.
    EXPECT_EQ(path.substr(0, 3) + "..." + path.substr(60 - 17), shown);
    EXPECT_EQ(23u, shown.size());
    // A path that just fits is returned unchanged. So is one whose limit leaves no room for a
    // tail, as 6 does, or is negative; in those cases the result is longer than the limit.
    EXPECT_EQ(path, quandra::shortenPath(path, 60));
    EXPECT_EQ(path, quandra::shortenPath(path, 6));
    EXPECT_EQ(path, quandra::shortenPath(path, -7));
}

TEST(QmfReader, IndexedSlotTablesDoNotDependOnWhichFrameIsAskedForFirst) {
    // Six particles over five frames; particle 5 is first listed in frame 3, particle 4 never.
    const std::vector<std::vector<Indexed>> listed = {
        {{0, particle(10)}, {1, particle(11)}, {2, particle(12)}, {3, particle(13)}},
        {{2, particle(22)}},
        {},
        {{5, particle(45)}, {0, particle(40)}, {9, particle(49)}},
        {{1, particle(51)}, {5, particle(55)}},
    };
    const Bytes file = layout1File(6, listed);
    // Forwards, backwards and mixed. A later frame asked for first has to find its carried-over
    // records without help from earlier calls.
    const std::vector<std::vector<size_t>> orders = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 4, 0, 3, 1}};
    for (const auto &order : orders) {
        // A fresh object for each order, so that tables from a previous round cannot hide a
        // dependence on the order.
        MotionData data;
        ASSERT_EQ(qmfOk, readBytes(data, file));
        ASSERT_EQ(5u, data.frameCount());
        for (size_t k : order) {
            for (uint16_t j = 0; j < 6; ++j) {
                // The particle's latest listing at or before frame k, else never alive.
                const Particle *want = nullptr;
                // Works out the answer the slow way, going through the listings up to frame k and
                // letting later ones win. For k = 4, particle 0 comes from frame 3 with x 40 and
                // particle 2 from frame 1 with x 22.
                for (size_t f = 0; f <= k; ++f)
                    for (const Indexed &r : listed[f])
                        if (r.index == j) want = &r.p;
                const quandra::ParticleRecord *got = data.slotTable(k)[j];
                ASSERT_NE(nullptr, got);
                // Applies to particle 4 in each frame and to particle 5 before frame 3. The slot
                // must still point to a record, one with the alive bit clear.
                if (want == nullptr) {
                    EXPECT_EQ(0, got->flags & quandra::particleAlive) << "frame " << k << " particle " << j;
                } else {
                    EXPECT_EQ(want->x, +got->x) << "frame " << k << " particle " << j;
                    EXPECT_EQ(want->colour, +got->colour) << "frame " << k << " particle " << j;
                }
            }
        }
    }
}
