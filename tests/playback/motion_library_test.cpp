/*
 * Exercises motion playback from a loaded file down to single blended records, then the library
 * that shares files and playback states by path. The window and sampling tests open generated
 * bytes through a LoadedFile, attach a cursor or a SharedPlayback to the resulting data, and
 * adjust the window fields afterwards, because attach overwrites them. Generated frames carry
 * their own number in x, so a wrong frame shows up as a wrong coordinate. The library tests follow
 * reference counts, reading again when the file's time changes, and the messages a failed read
 * leaves in the recording seam. Progress output depends on the global windowAvailable, which
 * LoadedFile clears before it opens its file.
 */
#include "playback/motion_library.h"

#include "playback/module.h"
#include "playback/strings.h"
#include "tests/playback/fake_host.h"
#include "tests/playback/qmf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

using namespace qmftest;
using quandra::MotionData;
using quandra::MotionLibrary;
using quandra::ParticleRecord;
using quandra::SharedPlayback;

namespace {

// A layout-0 file of `frames` frames and `count` particles; particle j of frame f sits at
// x = f, y = j, with its colour bytes all f.
Bytes countingFile(int frames, int count) {
    std::vector<std::vector<Particle>> all;
    for (int f = 0; f < frames; ++f) {
        std::vector<Particle> ps;
        // The product repeats f in the four colour bytes only while f stays below 256: f = 3 gives
        // 0x03030303, but 256 would wrap to 0x01010100. Flags 1 marks the particle as alive, so
        // blending does not take the path for dead records.
        for (int j = 0; j < count; ++j) ps.push_back({float(f), float(j), 0.0f, 0x01010101u * uint32_t(f), 1});
        all.push_back(ps);
    }
    return layout0File(all);
}

// Keeps a motion file open for the length of a test. Members are built in this order and destroyed
// in reverse, so the seam is in place before openMotion runs, and the library goes away before the
// folder and the seam do.
struct LoadedFile {
    RecordingSeam seam;
    TempDir dir;
    MotionLibrary library;
    std::string path;
    // Owned by the library, not by this struct. It is null when the read failed, and it must not
    // be used once the last reference to the path has been released.
    MotionData *data = nullptr;

    // Takes one reference on the path, so a test starts from refCount 1. The window flag has to be
    // cleared before the open, since it decides whether progress goes to a dialog or to the
    // console.
    explicit LoadedFile(const Bytes &bytes) {
        quandra::windowAvailable = 0;
        path = dir.write("m.qmf", bytes);
        data = library.openMotion(path.c_str());
    }
    // Turns a frame pointer into its position in the file, with -1 for null, which is how a cursor
    // says that it has nothing to show. The pointer must come from this file's frames, as
    // subtracting pointers into different arrays is undefined.
    int frameIndex(const quandra::MotionFrame *f) const { return f == nullptr ? -1 : int(f - data->frames.data()); }
};

}  // namespace

// The window 2 to 4 holds three frames and one repeat plays it twice. Scene frames 5 to 10
// therefore walk through 2, 3, 4, 2, 3, 4: scene frame 8 has offset 3, and 3 % 3 brings it back to
// file frame 2. From scene frame 11 on the window is used up and its last frame stays.
TEST(UsageWindow, RepeatsThenHoldsTheLastFrame) {
    LoadedFile file(countingFile(10, 1));
    ASSERT_NE(nullptr, file.data);
    quandra::PlaybackCursor cursor;
    // Has to come before the assignments below, because attach resets the range and the window to
    // the whole file.
    cursor.attach(file.data);
    cursor.firstFrame = 5;
    cursor.lastFrame = 0;  // no limit
    cursor.usageStart = 2;
    cursor.usageEnd = 4;
    cursor.usageRepeat = 1;
    const int expected[] = {2, 3, 4, 2, 3, 4, 4, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], file.frameIndex(cursor.frameAt(5 + i))) << "scene frame " << 5 + i;
    // Scene frames before firstFrame have no file frame at all; they are not clamped to the start
    // of the window.
    EXPECT_EQ(-1, file.frameIndex(cursor.frameAt(4)));
    EXPECT_EQ(-1, file.frameIndex(cursor.frameAt(-3)));

    // A lastFrame other than 0 is an inclusive limit. Scene frame 9 has offset 4, and 4 % 3 = 1
    // selects file frame 2 + 1 = 3, while scene frame 10 is already outside.
    cursor.lastFrame = 9;
    EXPECT_EQ(3, file.frameIndex(cursor.frameAt(9)));
    EXPECT_EQ(-1, file.frameIndex(cursor.frameAt(10)));
}

// The window claims 13 frames, 8 to 20, but the file ends at frame 9. Scene frame 2 asks for file
// frame 10 and gets 9; the window does not start over at the point where the file runs out.
TEST(UsageWindow, WindowPastTheFilesEndIsClamped) {
    LoadedFile file(countingFile(10, 1));
    quandra::PlaybackCursor cursor;
    cursor.attach(file.data);
    cursor.lastFrame = 0;
    cursor.usageStart = 8;
    cursor.usageEnd = 20;
    const int expected[] = {8, 9, 9, 9, 9};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], file.frameIndex(cursor.frameAt(i))) << i;
}

TEST(UsageWindow, AttachPlaysTheWholeFile) {
    LoadedFile file(countingFile(10, 1));
    quandra::PlaybackCursor cursor;
    // These two values are set before attach to show that it discards them. Ten frames then give a
    // played range and a window of 0 to 9 with no repeat.
    cursor.firstFrame = 3;
    cursor.usageRepeat = 7;
    cursor.attach(file.data);
    EXPECT_EQ(0, cursor.firstFrame);
    EXPECT_EQ(9, cursor.lastFrame);
    EXPECT_EQ(0, cursor.usageStart);
    EXPECT_EQ(9, cursor.usageEnd);
    EXPECT_EQ(0, cursor.usageRepeat);
    EXPECT_EQ(1u, cursor.particleCount);
}

// Windows whose end lies before their start must still give a defined frame, with no division by
// zero and no signed overflow.
TEST(UsageWindow, EmptyAndReversedWindowsStayDefined) {
    LoadedFile file(countingFile(10, 1));
    quandra::PlaybackCursor cursor;
    cursor.attach(file.data);
    cursor.lastFrame = 0;
    struct Case {
        int32_t start, end;
        uint16_t repeat;
        int expected[4];  // scene frames 0 to 3
    };
    // The window length is end - start + 1. For 5 to 4 that is 0, which cannot serve as a divisor.
    // For 6 to 3 it is -2, and since a C++ remainder takes the sign of the dividend, offsets 0 to
    // 3 leave 0, 1, 0, 1 and give 6, 7, 6, 7. The last row has a length of -4294967294, so the
    // arithmetic needs more than 32 bits; its start then clamps to frame 9. Its minimum is written
    // as a difference because 2147483648 does not fit an int.
    const Case cases[] = {
        {5, 4, 0, {5, 5, 5, 5}},  // length 0: the start frame alone
        {5, 4, 3, {5, 5, 5, 5}},
        {6, 3, 0, {6, 7, 6, 7}},  // length -2 follows the formula
        {-4, 2, 0, {0, 0, 0, 0}},  // negative frames clamp to the first
        {2147483647, -2147483647 - 1, 0, {9, 9, 9, 9}},  // a span no 32-bit length holds
    };
    // The cursor stays attached across the cases: frameAt works from the window fields as they
    // stand at the call.
    for (const Case &c : cases) {
        cursor.usageStart = c.start;
        cursor.usageEnd = c.end;
        cursor.usageRepeat = c.repeat;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.expected[i], file.frameIndex(cursor.frameAt(i))) << c.start << ".." << c.end << " at " << i;
    }
}

TEST(Blending, ColourBytesTruncateAndDeadRecordsWin) {
    const ParticleRecord a{0, 0, 0, 0x00FF00FFu, 1};
    const ParticleRecord b{2, 4, -8, 0xFF00FF00u, 3};
    const ParticleRecord r = quandra::blendRecords(a, b, 0.5f);
    // The unary plus makes a copy of the field. Records are packed to 17 bytes, so their fields
    // can be unaligned, and the test macros would otherwise bind a reference to them.
    EXPECT_EQ(1.0f, +r.x);
    EXPECT_EQ(2.0f, +r.y);
    EXPECT_EQ(-4.0f, +r.z);
    EXPECT_EQ(0x7F7F7F7Fu, +r.colour);  // 255 with 0 at one half: 127 in every byte
    EXPECT_EQ(1, +r.flags);  // flags of both, ANDed

    // Flags 2 is not zero and still counts as dead, because the lowest bit alone decides whether a
    // particle is alive.
    const ParticleRecord deadB{9, 9, 9, 0x12345678u, 2};
    const ParticleRecord deadA{7, 7, 7, 0x87654321u, 0};
    // A dead record is taken over whole instead of being weighted: x comes out as 9, where a blend
    // at 0.25 would give 2.25, and the flags are its own 2 instead of 1 & 2.
    const ParticleRecord fromB = quandra::blendRecords(a, deadB, 0.25f);
    EXPECT_EQ(9.0f, +fromB.x);
    EXPECT_EQ(0x12345678u, +fromB.colour);
    EXPECT_EQ(2, +fromB.flags);
    // The same holds when the first record is the dead one, so a particle coming alive does not
    // slide in from a meaningless position.
    const ParticleRecord fromA = quandra::blendRecords(deadA, b, 0.25f);
    EXPECT_EQ(7.0f, +fromA.x);
    EXPECT_EQ(0x87654321u, +fromA.colour);
}

// A weight a hair above 0 once dropped a whole byte on the 32-bit build, where the unit kept
// 1 - frac wider than single precision (frame 31 of a 30 fps bake).
TEST(Blending, TinyFractionKeepsTheFirstRecordsBytes) {
    const ParticleRecord a{1, 2, 3, 179u << 8, 1};
    const ParticleRecord b{4, 5, 6, 170u << 8, 1};
    // In single precision 1 - frac rounds to exactly 1 and the byte stays 179. Kept wider, the
    // blend is 179 - 9 * frac, a value just under 179, which truncation turns into 178.
    const ParticleRecord r = quandra::blendRecords(a, b, 1.734723476e-18f);
    EXPECT_EQ(179u, (r.colour >> 8) & 0xFF);
    EXPECT_EQ(1.0f, +r.x);
}

TEST(Sampling, HalfAFrameBlendsNeighboursWithEqualWeights) {
    std::vector<std::vector<Particle>> frames(3, std::vector<Particle>(2));
    for (int f = 0; f < 3; ++f)
        for (int j = 0; j < 2; ++j) frames[f][j] = {float(10 * f), float(j), 0, 0x000000FFu * uint32_t(f == 1), 1};
    frames[2][1].flags = 0;
    // A position far from its neighbours makes a wrong blend visible: mixing 10 and -50 in equal
    // parts would give -20.
    frames[2][1].x = -50;
    LoadedFile file(layout0File(frames));
    SharedPlayback playback;
    playback.attach(file.data);
    // The position in the file comes from the time in seconds: 0.05 x 30 = 1.5, halfway between
    // frames 1 and 2. That gives x = (10 + 20) / 2 = 15 and a low colour byte of 127.
    playback.newTime(1, 0.05);  // 30 fps: frame 1.5
    ASSERT_EQ(1, playback.valid);
    EXPECT_FLOAT_EQ(15.0f, +playback.frameBuffer[0].x);
    EXPECT_EQ(127u, +playback.frameBuffer[0].colour & 0xFF);
    EXPECT_EQ(-50.0f, +playback.frameBuffer[1].x);  // dead in frame 2: frame 2's record
    EXPECT_EQ(0, +playback.frameBuffer[1].flags);
}

// The frame buffer's blend weights its colour bytes through tables; it must give what the
// record blend gives, byte for byte.
TEST(Sampling, FrameBlendMatchesTheRecordBlend) {
    // A fixed seed makes a failing trial repeatable. The generator relies on unsigned wrap-around,
    // which is well defined.
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    constexpr int count = 500;
    std::vector<std::vector<Particle>> frames(2, std::vector<Particle>(count));
    for (auto &frame : frames)
        for (Particle &p : frame)
            p = {float(int(next() % 20001) - 10000) / 64.0f, float(next() % 1000) / 7.0f, -float(next() % 333), next(),
                 uint8_t(next() % 8 == 0 ? 2 : 3)};
    LoadedFile file(layout0File(frames));
    SharedPlayback playback;
    playback.attach(file.data);
    playback.framesPerSecond = 1.0;  // the time is the frame number, so the fraction is exact
    for (int trial = 0; trial < 40; ++trial) {
        // The fraction is k / 2^20 with k from 1 to 2^20. Such a k fits the 24-bit significand of
        // a float, so neither the division nor the conversion to double loses anything, and both
        // blends work with the same weight. The largest k gives exactly 1, the second frame
        // itself.
        const float frac = float(next() % (1u << 20) + 1) / float(1u << 20);
        playback.newTime(0, double(frac));
        ASSERT_EQ(1, playback.valid) << trial;
        int mismatches = 0;
        for (int j = 0; j < count; ++j) {
            const ParticleRecord want =
                quandra::blendRecords(*file.data->slotTable(0)[j], *file.data->slotTable(1)[j], frac);
            // Comparing raw bytes is valid because a packed record has no padding. It is also
            // stricter than ==, since it tells -0 from 0, a value z can take here. Counting the
            // differences gives one failure per trial instead of up to 500.
            mismatches += std::memcmp(&want, &playback.frameBuffer[j], sizeof want) != 0;
        }
        EXPECT_EQ(0, mismatches) << "frac " << frac;
    }
}

TEST(Sampling, WholeFramesAndTimesAHairBelowThem) {
    LoadedFile file(countingFile(4, 2));
    SharedPlayback playback;
    playback.attach(file.data);
    playback.newTime(0, 2.0 / 30.0);
    EXPECT_EQ(2.0f, +playback.frameBuffer[1].x);
    // f = 3 - 1e-9: the fraction rounds to 1 in single precision, so frame 3 shows.
    playback.newTime(0, (3.0 - 1e-9) / 30.0);
    // Frame 3 is the last of the file, so there is no frame 4 to blend with. The sample is valid
    // only because the fraction counts as a whole frame.
    EXPECT_EQ(1, playback.valid);
    EXPECT_EQ(3.0f, +playback.frameBuffer[0].x);
}

// At 25, 30 and 60 frames a second some scene frames f land a hair above their whole frame
// (f / fps x fps = 31.000000000000004 for f = 31 at 30 and 60), others a hair below. Every
// scene frame of the played range shows exactly its own file frame, in both forms of the
// cursor: also the window's last frame, where no next frame follows, and a particle that is
// dead in the frame after.
TEST(Sampling, EveryWholeSceneFrameShowsItsFileFrame) {
    // 32 frames; particle 0 at x = frame, particle 1 alive from frame 1 on.
    std::vector<std::vector<Particle>> frames;
    // Particle 1 is dead in frame 0, and a repeated window goes from its last frame back to frame
    // 0. A leftover fraction there would copy the dead record in place of the live one, which the
    // comparison below would catch.
    for (int f = 0; f < 32; ++f)
        frames.push_back({Particle{float(f), 0, 0, 0x01010101u * uint32_t(f), 1},
                          Particle{float(f), 1, 0, 0x02020202u, uint8_t(f == 0 ? 0 : 1)}});
    LoadedFile file(layout0File(frames));
    // In each row lastFrame is the window length times (repeat + 1), less 1: 32 x 2 - 1 = 63 and
    // 21 x 3 - 1 = 62. The range thus ends exactly on the last frame of the last pass.
    struct Window {
        const char *name;
        int32_t usageStart, usageEnd, lastFrame;
        uint16_t repeat;
    } windows[] = {
        {"the whole file", 0, 31, 31, 0},
        {"the whole file twice", 0, 31, 63, 1},
        {"frames 0 to 20 three times", 0, 20, 62, 2},
    };
    for (double fps : {24.0, 25.0, 30.0, 60.0})
        for (const Window &w : windows) {
            // Sets up either kind of cursor through their common base, so that both play the same
            // window. The attach has to stay first, or it would undo the assignments after it.
            auto play = [&](quandra::PlaybackCursor &c) {
                c.attach(file.data);
                c.usageStart = w.usageStart;
                c.usageEnd = w.usageEnd;
                c.usageRepeat = w.repeat;
                c.lastFrame = w.lastFrame;
            };
            SharedPlayback playback;
            play(playback);
            playback.framesPerSecond = fps;
            quandra::ParticleCursor cursor;
            play(cursor);
            cursor.framesPerSecond = fps;
            int wrong = 0;
            std::string first;
            for (int32_t f = 0; f <= w.lastFrame; ++f) {
                const double time = f / fps;  // as the host times its frames
                // The expected frame comes from the integer scene frame and involves no time, so
                // rounding cannot affect it. The pointer can be dereferenced because f stays
                // within 0 to lastFrame.
                ParticleRecord *const *want = file.data->slotTable(*playback.frameAt(f));
                playback.newTime(f, time);
                bool ok = playback.valid == 1;
                for (int j = 0; j < 2 && ok; ++j)
                    ok = std::memcmp(want[j], &playback.frameBuffer[j], sizeof(ParticleRecord)) == 0;
                for (int32_t j = 0; j < 2 && ok; ++j) {
                    // Starts from zero for each particle, so a record left by an earlier sample
                    // cannot make the comparison succeed.
                    ParticleRecord got{};
                    cursor.motionIndex = j;
                    ok = cursor.sample(time, got) == 1 && std::memcmp(want[j], &got, sizeof got) == 0;
                }
                // The counter moves only on a failure, and the first failing scene frame is the
                // one that is remembered.
                if (!ok && wrong++ == 0) first = std::to_string(f);
            }
            EXPECT_EQ(0, wrong) << w.name << " at " << fps << " frames a second, first at scene frame " << first;
        }
}

TEST(Sampling, OutsideThePlayedRangeKeepsTheBufferAndClearsValid) {
    LoadedFile file(countingFile(10, 1));
    SharedPlayback playback;
    playback.attach(file.data);
    playback.lastFrame = 9;
    playback.newTime(4, 4.0 / 30.0);
    ASSERT_EQ(1, playback.valid);
    playback.newTime(10, 10.0 / 30.0);
    EXPECT_EQ(0, playback.valid);
    // The buffer still holds frame 4 after the refused sample, so a reader has to look at valid
    // before using it.
    EXPECT_EQ(4.0f, +playback.frameBuffer[0].x);
    playback.newTime(9, 9.5 / 30.0);  // between 9 and 10: no second frame
    EXPECT_EQ(0, playback.valid);
    playback.newTime(-2, -2.0 / 30.0);
    EXPECT_EQ(0, playback.valid);
    // The scene frame 0 is within the range, but the time is not. 1e300 x 30 fits no integer type,
    // so the range has to be checked before the frame number is converted.
    playback.newTime(0, 1e300);
    EXPECT_EQ(0, playback.valid);
}

TEST(Sampling, CachedByTimeExceptAtZero) {
    LoadedFile file(countingFile(10, 1));
    SharedPlayback playback;
    playback.attach(file.data);
    playback.newTime(3, 3.0 / 30.0);
    playback.nextPoint = 5;
    playback.framesPerSecond = 60.0;  // would show frame 6 if sampled again
    // The time is the same as in the previous call, so the buffer is kept although the frame rate
    // has changed.
    playback.newTime(3, 3.0 / 30.0);
    EXPECT_EQ(3.0f, +playback.frameBuffer[0].x);
    EXPECT_EQ(0u, playback.nextPoint);  // the point counter restarts all the same
    playback.newTime(0, 0.0);
    playback.framesPerSecond = 30.0;
    playback.usageStart = 7;
    // At time 0 the cache is bypassed, so the new window start shows at once: file frame 7 in
    // place of frame 0.
    playback.newTime(0, 0.0);
    EXPECT_EQ(7.0f, +playback.frameBuffer[0].x);
}

TEST(Sampling, ParticleCursorFollowsOneParticle) {
    LoadedFile file(countingFile(5, 3));
    quandra::ParticleCursor cursor;
    cursor.attach(file.data);
    ParticleRecord out{42, 42, 42, 42, 42};
    cursor.motionIndex = 2;
    EXPECT_EQ(1, cursor.sample(1.5 / 30.0, out));
    EXPECT_FLOAT_EQ(1.5f, +out.x);
    EXPECT_EQ(2.0f, +out.y);
    // The file has particles 0 to 2, and these are the nearest indices on either side. A refused
    // sample returns 0, clears valid and leaves the caller's record as it was, which the 42s make
    // visible.
    for (int32_t index : {-1, 3}) {
        ParticleRecord untouched{42, 42, 42, 42, 42};
        cursor.motionIndex = index;
        EXPECT_EQ(0, cursor.sample(1.0 / 30.0, untouched)) << index;
        EXPECT_EQ(42.0f, +untouched.x) << index;
        EXPECT_EQ(0, cursor.valid) << index;
    }
}

TEST(MotionLibrary, SharesOneFilePerPathAndFreesItAtTheLastRelease) {
    LoadedFile file(countingFile(3, 2));
    ASSERT_NE(nullptr, file.data);
    EXPECT_EQ(1, file.data->refCount);
    EXPECT_EQ(file.data, file.library.openMotion(file.path.c_str()));
    EXPECT_EQ(2, file.data->refCount);
    // Releasing a path that is not open does nothing; in particular it takes no reference from the
    // open file.
    file.library.releaseMotion("not/open.qmf");
    file.library.releaseMotion(file.path.c_str());
    EXPECT_EQ(1u, file.library.motionFiles.size());
    file.library.releaseMotion(file.path.c_str());
    // The second release matches the second open, and the entry is gone. From here on file.data
    // must not be touched.
    EXPECT_TRUE(file.library.motionFiles.empty());
    EXPECT_TRUE(file.seam.messages.empty());
}

TEST(MotionLibrary, PathKeysFollowThePlatformsFileNames) {
    EXPECT_TRUE(quandra::samePath("C:\\Scenes\\Run.qmf", "C:\\Scenes\\Run.qmf"));
    // A path that is merely the beginning of the other is a different file, whichever of the two
    // comes first.
    EXPECT_FALSE(quandra::samePath("C:\\Scenes\\Run.qmf", "C:\\Scenes\\Run.qm"));
    EXPECT_FALSE(quandra::samePath("C:\\Scenes\\Run.qm", "C:\\Scenes\\Run.qmf"));
#if defined(_WIN32)
    EXPECT_TRUE(quandra::samePath("c:\\scenes\\run.qmf", "C:\\SCENES\\RUN.QMF"));
#else
    // Two spellings are two files here: sharing them would play one file for the other.
    EXPECT_FALSE(quandra::samePath("/scenes/run.qmf", "/SCENES/RUN.QMF"));
#endif
}

#if defined(_WIN32)
TEST(MotionLibrary, SpellingsThatDifferInCaseShareOneEntry) {
    LoadedFile file(countingFile(2, 1));
    std::string upper = file.path;
    // Changes ASCII letters alone; separators, digits and other characters stay as they are.
    for (char &c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    EXPECT_EQ(file.data, file.library.openMotion(upper.c_str()));
    EXPECT_EQ(2, file.data->refCount);
}
#endif

TEST(MotionLibrary, ReadsAgainOnlyWhenTheFileIsNewer) {
    LoadedFile file(countingFile(3, 1));
    ASSERT_NE(nullptr, file.data);
    const uint32_t readAt = file.data->fileTime;
    EXPECT_NE(0u, readAt);
    // New contents with the time the data were read at: not read again.
    const auto before = std::filesystem::last_write_time(file.path);
    // The file now holds six frames but gets its old time back, so the open below still has to
    // report three. This pins down that the time decides, not the contents.
    file.dir.write("m.qmf", countingFile(6, 1));
    std::filesystem::last_write_time(file.path, before);
    EXPECT_EQ(file.data, file.library.openMotion(file.path.c_str()));
    EXPECT_EQ(3u, file.data->frameCount());
    shiftModificationTime(file.path, 10);
    EXPECT_EQ(file.data, file.library.openMotion(file.path.c_str()));
    EXPECT_EQ(6u, file.data->frameCount());
    // One reference from the constructor and one from each of the two opens here. Reading again
    // fills the same object, so the earlier references stay good.
    EXPECT_EQ(3, file.data->refCount);
    EXPECT_TRUE(file.seam.messages.empty());
}

TEST(MotionLibrary, FailedReadsShowTheirMessage) {
    struct Case {
        const char *what;
        Bytes file;
        const char *message;
    };
    // The damaged row declares three particles, which need 3 x 17 = 51 bytes per frame, and
    // supplies 50.
    const Case cases[] = {
        {"no frames", layout0File({}), quandra::textNoFrames},
        {"damaged", group("FORM", "QMFD", {head(3, 0), chunk("FRAM", Bytes(50, 0))}), quandra::textUndecipherable},
    };
    for (const Case &c : cases) {
        LoadedFile file(c.file);
        EXPECT_EQ(nullptr, file.data) << c.what;
        EXPECT_TRUE(file.library.motionFiles.empty()) << c.what;
        ASSERT_EQ(1u, file.seam.messages.size()) << c.what;
        // The inner parentheses matter: they build a std::string first, since two C strings cannot
        // be added.
        EXPECT_EQ(c.message + ("\n" + file.path), file.seam.messages[0]) << c.what;
    }
    RecordingSeam seam;
    MotionLibrary library;
    EXPECT_EQ(nullptr, library.openMotion("/no/such/folder/m.qmf"));
    ASSERT_EQ(1u, seam.messages.size());
    // A missing file gets the same text as a file without frames, because the reader reports
    // success with no frames for it.
    EXPECT_EQ(std::string(quandra::textNoFrames) + "\n/no/such/folder/m.qmf", seam.messages[0]);
}

TEST(MotionLibrary, FileInUseThatFailsToReadAgainKeepsServing) {
    LoadedFile file(countingFile(3, 2));
    ASSERT_NE(nullptr, file.data);
    SharedPlayback playback;
    playback.attach(file.data);
    // The file becomes newer and shorter in particles, then damaged.
    file.dir.write("m.qmf", countingFile(2, 1));
    shiftModificationTime(file.path, 10);
    // The same object comes back with new contents, so a cursor attached earlier now looks at
    // fewer particles than it was set up for.
    EXPECT_EQ(file.data, file.library.openMotion(file.path.c_str()));
    EXPECT_EQ(1u, file.data->particleCount);
    // A cursor attached before keeps its count but reads nothing past the new tables.
    playback.newTime(1, 1.0 / 30.0);
    EXPECT_EQ(1, playback.valid);
    EXPECT_EQ(1.0f, +playback.frameBuffer[0].x);
    // Particle 1 has no record in the new file and is shown as dead.
    EXPECT_EQ(0, +playback.frameBuffer[1].flags);

    Bytes damaged = countingFile(2, 1);
    // Takes away the pad byte and the last four bytes of the 17-byte record, so the second frame
    // is incomplete.
    damaged.resize(damaged.size() - 5);
    file.dir.write("m.qmf", damaged);
    shiftModificationTime(file.path, 20);
    // Unlike a first open, a failed second read still returns the object, since others hold
    // references to it. The failure is reported through the message.
    EXPECT_EQ(file.data, file.library.openMotion(file.path.c_str()));
    ASSERT_EQ(1u, file.seam.messages.size());
    EXPECT_EQ(quandra::textUndecipherable + ("\n" + file.path), file.seam.messages[0]);
    playback.newTime(0, 0.0);  // whatever was kept is sampled without reading outside it
    // This time was the last one sampled before the damage. Going through 0 first keeps the cache
    // from answering, so the kept data really are sampled.
    playback.newTime(0, 1.0 / 30.0);
}

// States are kept by name alone: none of these files exists, and no motion data are opened.
TEST(MotionLibrary, PlaybackStatesAreCountedByPath) {
    MotionLibrary library;
    SharedPlayback *a = library.acquirePlayback("one.qmf");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(30.0, a->framesPerSecond);
    EXPECT_EQ(a, library.acquirePlayback("one.qmf"));
    EXPECT_NE(a, library.acquirePlayback("two.qmf"));
    EXPECT_EQ(2, a->refCount);
    library.releasePlayback("three.qmf");
    // Two acquisitions need two releases. After this first one the state is still listed, next to
    // the one for the other path.
    library.releasePlayback("one.qmf");
    EXPECT_EQ(2u, library.playbackStates.size());
    library.releasePlayback("one.qmf");
    ASSERT_EQ(1u, library.playbackStates.size());
    EXPECT_EQ("two.qmf", library.playbackStates[0].first);
}
