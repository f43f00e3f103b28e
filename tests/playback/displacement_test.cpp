/*
 * Drives the displacement handler through its activation record as a host would: settings lines go
 * in through load, newTime picks a frame, and evaluate places the points one after another. Small
 * motion files are written to a temporary folder with positions that name their own frame and
 * particle, so an expected position tells which record was played. The Handler fixture owns the
 * host, the library and one instance, and the tests look both at positions and saved lines and at
 * the playback state and reference counts behind them. Activation has to succeed before an
 * instance can be created.
 */
#include "playback/displacement.h"

#include "playback/matrix.h"
#include "playback/module.h"
#include "playback/motion_library.h"
#include "playback/strings.h"
#include "tests/playback/fake_host.h"
#include "tests/playback/qmf_writer.h"

#include <gtest/gtest.h>

using namespace qmftest;
using quandra::DisplacementInstance;
using quandra::MotionLibrary;

namespace {

// Frame f: particle j at (f, j, 0), alive unless listed as dead.
Bytes frameFile(int frames, int count, std::vector<std::pair<int, int>> dead = {}) {
    // The x coordinate is the frame and y the particle, so (2, 1, 0) can only come from particle 1
    // of frame 2.
    std::vector<std::vector<Particle>> all;
    for (int f = 0; f < frames; ++f) {
        std::vector<Particle> ps;
        for (int j = 0; j < count; ++j) ps.push_back({float(f), float(j), 0.0f, 0, 1});
        all.push_back(ps);
    }
    // Each pair is frame, then particle: {1, 0} kills particle 0 in frame 1. The indexes are not
    // checked, so they must lie within the file.
    for (auto [f, j] : dead) all[f][j].flags = 0;
    return layout0File(all);
}

// The instance is destroyed in the destructor body, before the members go, so the library and host
// it was activated with are still there when it lets go of its file.
struct Handler {
    RecordingSeam seam;
    FakeHost host;
    TempDir dir;
    MotionLibrary library;
    DisplacementHandler record{};
    DisplacementInstance *inst = nullptr;

    Handler() {
        // This is a global shared by all tests, so it is set to a known value before each
        // activation.
        quandra::windowAvailable = 0;
        EXPECT_EQ(AFUNC_OK, quandra::displacementActivate(HANDLER_VERSION, host.global(), &record, &library));
        inst = static_cast<DisplacementInstance *>(record.create());
    }
    ~Handler() { record.destroy(inst); }

    // Gives back the handler's error text, or null on success. Repeated calls load into the same
    // instance, which lets a test see what a second load does to the first one's state.
    const char *load(std::vector<std::string> lines) {
        LineLoader loader(std::move(lines));
        return record.load(inst, loader.state());
    }
    std::vector<std::string> save() {
        Saver saver;
        EXPECT_EQ(nullptr, record.save(inst, saver.state()));
        return saver.lines();
    }
    // The positions the handler gives `points` points at `frame` (30 fps).
    std::vector<std::array<double, 3>> evaluate(int frame, int points, LWItemID object = nullptr) {
        // One newTime comes before the whole run of evaluate calls. No point number is passed on,
        // so the handler has to count the points itself, and calling newTime again starts a new
        // count.
        record.newTime(inst, object, frame, frame / 30.0);
        std::vector<std::array<double, 3>> out;
        for (int i = 0; i < points; ++i) {
            LWDisplacementAccess a{{0, 0, 0}, {7, 7, 7}};
            record.evaluate(inst, &a);
            out.push_back({a.pos[0], a.pos[1], a.pos[2]});
        }
        return out;
    }
};

using P = std::array<double, 3>;

}  // namespace

TEST(DisplacementHandler, SurplusAndDeadPointsSitAtTheDeadSpot) {
    Handler h;
    const std::string path = h.dir.write("m.qmf", frameFile(3, 2, {{1, 0}}));
    ASSERT_EQ(nullptr, h.load({"MotionDataFile " + path, "DeadSpot 1 2 3", "QuandraEnd"}));
    ASSERT_NE(nullptr, h.inst->playback);
    // The file has two particles for four points: the first two points show frame 2, the other two
    // have no particle and go to the dead spot.
    EXPECT_EQ((std::vector<P>{{2, 0, 0}, {2, 1, 0}, {1, 2, 3}, {1, 2, 3}}), h.evaluate(2, 4));
    EXPECT_EQ(2u, h.inst->playback->nextPoint);  // no record taken for the surplus points
    // A dead particle still uses up its place, so point 1 gets particle 1 and does not move up to
    // the free slot.
    EXPECT_EQ((std::vector<P>{{1, 2, 3}, {1, 1, 0}}), h.evaluate(1, 2));
}

TEST(DisplacementHandler, TimeOutsideThePlayedRangePutsEveryPointAtTheDeadSpot) {
    Handler h;
    const std::string path = h.dir.write("m.qmf", frameFile(3, 2));
    // A LastFrame of 0 sets no end, which is why frame 5 still plays although it is greater than
    // 0. Frame 4 comes before FirstFrame, and frame 5 shows the file's frame 0.
    ASSERT_EQ(nullptr, h.load({"MotionDataFile " + path, "FirstFrame 5", "LastFrame 0", "DeadSpot 0 -1 0"}));
    EXPECT_EQ((std::vector<P>{{0, -1, 0}, {0, -1, 0}}), h.evaluate(4, 2));
    EXPECT_EQ((std::vector<P>{{0, 0, 0}, {0, 1, 0}}), h.evaluate(5, 2));
}

TEST(DisplacementHandler, WithoutAFileEveryPointGoesToTheDeadSpot) {
    Handler h;
    ASSERT_EQ(nullptr, h.load({"DeadSpot 4 5 6"}));
    EXPECT_EQ((std::vector<P>{{4, 5, 6}}), h.evaluate(0, 1));
}

TEST(DisplacementHandler, SettingsBlockPlaysThreeTimesAndSavesBack) {
    Handler h;
    const std::string path = h.dir.write("ten.qmf", frameFile(10, 1));
    const std::vector<std::string> block = {"MotionDataFile " + path, "Usage 0 9 2", "FirstFrame 10", "LastFrame 0",
                                            "DeadSpot 0 -100 0",      "QuandraEnd"};
    ASSERT_EQ(nullptr, h.load(block));
    const quandra::SharedPlayback &p = *h.inst->playback;
    // Turns the frame pointer into its index in the motion's own array, with -1 for no frame.
    auto shown = [&p](int i) {
        const quandra::MotionFrame *f = p.frameAt(i);
        return f == nullptr ? -1 : int(f - p.motion->frames.data());
    };
    EXPECT_EQ(-1, shown(9));
    EXPECT_EQ(0, shown(10));
    EXPECT_EQ(9, shown(19));
    EXPECT_EQ(0, shown(20));
    // A repeat count of 2 means two passes after the first: 10 to 19, 20 to 29 and 30 to 39. From
    // 40 on the last frame is held, as there is no LastFrame to end it.
    EXPECT_EQ(9, shown(39));
    EXPECT_EQ(9, shown(40));
    EXPECT_EQ(9, shown(400));
    EXPECT_EQ((std::vector<P>{{0, -100, 0}}), h.evaluate(9, 1));
    // Frame 25 is 15 after the start; less one pass of ten that leaves file frame 5.
    EXPECT_EQ((std::vector<P>{{5, 0, 0}}), h.evaluate(25, 1));

    const std::vector<std::string> saved = h.save();
    // The block comes back line for line, except that the dead spot is written with six decimals.
    EXPECT_EQ((std::vector<std::string>{"MotionDataFile " + path, "Usage 0 9 2", "FirstFrame 10", "LastFrame 0",
                                        "DeadSpot 0.000000 -100.000000 0.000000", "QuandraEnd"}),
              saved);
}

TEST(DisplacementHandler, EndLineCountsItsZero) {
    Handler h;
    Saver saver;
    ASSERT_EQ(nullptr, h.record.save(h.inst, saver.state()));
    // Without a file there are no file, usage or frame lines to write, only the dead spot and the
    // end line.
    ASSERT_EQ(2u, saver.writes.size());
    EXPECT_EQ("DeadSpot 0.000000 0.000000 0.000000", saver.writes[0]);
    // The length 11 is the ten letters plus the closing zero, which a plain literal would lose
    // when turned into a std::string.
    EXPECT_EQ(std::string("QuandraEnd", 11), saver.writes[1]);
}

TEST(DisplacementHandler, BehindCameraLinesLoadAndSave) {
    for (const char *keyword : {"DeadBehindCamera", "DeadSpotBehindCamera"}) {
        Handler h;
        ASSERT_EQ(nullptr, h.load({std::string(keyword) + " 1"}));
        EXPECT_EQ(1, h.inst->placeBehindCamera) << keyword;
        // Both spellings set the same flag, but only the shorter one is written back, and it takes
        // the place of the DeadSpot line.
        EXPECT_EQ((std::vector<std::string>{"DeadBehindCamera 1", "QuandraEnd"}), h.save()) << keyword;
    }
}

TEST(DisplacementHandler, LinesTheLoaderSkips) {
    Handler h;
    const std::string path = h.dir.write("m.qmf", frameFile(10, 1));
    // A keyword must start the line and match in case, so the indented and the lower-case dead
    // spot lines do nothing.
    ASSERT_EQ(nullptr,
              h.load({"Plugin DisplacementHandler 1 Quandrel", "Usage 3 4 5", "FirstFrame 7", "", " DeadSpot 9 9 9",
                      "DeadSpot", "deadspot 8 8 8", "DeadSpot 1 x 3", "MotionDataFile " + path, "Usage 2 6 65537",
                      "LastFrame nine", "QuandraEnd", "DeadSpot 5 5 5"}));
    ASSERT_NE(nullptr, h.inst->playback);
    // Usage and FirstFrame came before the file: ignored; attach then set the whole file.
    EXPECT_EQ(0, h.inst->playback->firstFrame);
    EXPECT_EQ(2, h.inst->playback->usageStart);
    EXPECT_EQ(6, h.inst->playback->usageEnd);
    EXPECT_EQ(1, h.inst->playback->usageRepeat);  // 16 bits: 65537 acts as 1
    // The value that cannot be read leaves what attaching the file had set: 9, the last of its ten
    // frames.
    EXPECT_EQ(9, h.inst->playback->lastFrame);
    // "DeadSpot 1 x 3" stores what it could read; nothing after "QuandraEnd" is read.
    EXPECT_EQ(1.0, h.inst->deadSpot[0]);
    // Reading stops at the x, so the 3 after it is never reached and both remaining coordinates
    // keep their starting zero.
    EXPECT_EQ(0.0, h.inst->deadSpot[1]);
    EXPECT_EQ(0.0, h.inst->deadSpot[2]);
}

TEST(DisplacementHandler, RepeatCountOf65536ActsAsZero) {
    Handler h;
    const std::string path = h.dir.write("m.qmf", frameFile(4, 1));
    ASSERT_EQ(nullptr, h.load({"MotionDataFile " + path, "Usage 0 3 65536", "LastFrame 0"}));
    EXPECT_EQ(0, h.inst->playback->usageRepeat);
    // Only the low 16 bits count, and those of 65536 are 0: frames 0 to 3 play once, and frame 9
    // still shows file frame 3.
    EXPECT_EQ((std::vector<P>{{3, 0, 0}}), h.evaluate(9, 1));  // held after one pass
}

TEST(DisplacementHandler, UnreadableFileShowsMessageOneAndKeepsThePreviousFile) {
    Handler h;
    const std::string path = h.dir.write("m.qmf", frameFile(2, 1));
    ASSERT_EQ(nullptr, h.load({"MotionDataFile " + path}));
    // A failed read is reported through a message and not through the result of load, so the rest
    // of a scene can go on loading.
    ASSERT_EQ(nullptr, h.load({"MotionDataFile " + h.dir.path("gone.qmf")}));
    ASSERT_EQ(1u, h.seam.messages.size());
    EXPECT_EQ(quandra::textNoReadAccess + h.dir.path("gone.qmf"), h.seam.messages[0]);
    ASSERT_NE(nullptr, h.inst->playback);
    EXPECT_EQ(path, h.inst->playback->motion->fileName);
}

TEST(DisplacementHandler, FileWithoutFramesLeavesNoFile) {
    Handler h;
    const std::string good = h.dir.write("m.qmf", frameFile(2, 1));
    const std::string empty = h.dir.write("e.qmf", layout0File({}));
    ASSERT_EQ(nullptr, h.load({"MotionDataFile " + good, "MotionDataFile " + empty}));
    // Unlike an unreadable file, a file that reads well but has no frames does replace the one
    // before. The good file is let go, and with no user left both library lists become empty.
    EXPECT_EQ(nullptr, h.inst->playback);
    EXPECT_TRUE(h.library.motionFiles.empty());
    EXPECT_TRUE(h.library.playbackStates.empty());
    ASSERT_EQ(1u, h.seam.messages.size());
    // The inner brackets make a std::string of the line break and path first, so the outer plus
    // joins text.
    EXPECT_EQ(quandra::textNoFrames + ("\n" + empty), h.seam.messages[0]);
}

TEST(DisplacementHandler, ObjectFilesAreRefused) {
    Handler h;
    ByteLoader loader("MotionDataFile x");
    // Here the refusal is the returned text itself, and saving must stop before it writes
    // anything.
    EXPECT_STREQ(quandra::textSceneOnly, h.record.load(h.inst, loader.state()));
    Saver saver(LWIO_OBJECT);
    EXPECT_STREQ(quandra::textSceneOnly, h.record.save(h.inst, saver.state()));
    EXPECT_TRUE(saver.writes.empty());
}

TEST(DisplacementHandler, SettingsLoadHandsTheHostWindowToTheProgress) {
    Handler h;
    h.host.withDisplay = true;
    const std::string path = h.dir.write("m.qmf", frameFile(2, 1));
    ASSERT_EQ(nullptr, h.load({"MotionDataFile " + path}));
    EXPECT_EQ(1, h.seam.opened);
    EXPECT_EQ(h.host.hostWindow, h.seam.dialogParent);
    // The flag was 1 while the progress was open, yet must be 0 again after load, with the parent
    // cleared, so that later work does not use a window that was lent for this load only.
    EXPECT_EQ(1, h.seam.windowAvailableSeen);
    EXPECT_EQ(1, h.seam.unwrapped);
    EXPECT_EQ(0, quandra::windowAvailable);
    EXPECT_EQ(nullptr, quandra::progressParent);
    EXPECT_TRUE(h.seam.console.empty());
}

TEST(DisplacementHandler, CameraExamplePutsTheDeadSpotBehindIt) {
    Handler h;
    // The only particle is dead in both frames, so what evaluate gives back is the dead spot
    // itself.
    const std::string path = h.dir.write("m.qmf", frameFile(2, 1, {{0, 0}, {1, 0}}));
    FakeItem camera;
    camera.position[2] = -10;
    h.host.cameras.push_back(camera);
    int objectTag = 0;
    h.host.objects[&objectTag] = FakeItem{};
    ASSERT_EQ(nullptr, h.load({"MotionDataFile " + path, "DeadBehindCamera 1"}));
    // The camera stands at z -10, and one unit behind it is -11.
    EXPECT_EQ((std::vector<P>{{0, 0, -11}}), h.evaluate(1, 1, &objectTag));
}

TEST(DisplacementHandler, DeadSpotIsCarriedIntoTheObjectsAxes) {
    Handler h;
    const std::string path = h.dir.write("m.qmf", frameFile(2, 1));
    FakeItem camera;
    camera.position[0] = 3;
    camera.position[1] = 4;
    camera.position[2] = -6;
    camera.forward[0] = 0.6;
    camera.forward[2] = 0.8;
    h.host.cameras.push_back(camera);
    int objectTag = 0;
    FakeItem object;  // turned a quarter about y, scaled by 2, standing at (5, 1, 2)
    const double axes[3][3] = {{0, 0, -2}, {0, 2, 0}, {2, 0, 0}};
    std::copy(axes[0], axes[0] + 3, object.right);
    std::copy(axes[1], axes[1] + 3, object.up);
    std::copy(axes[2], axes[2] + 3, object.forward);
    object.position[0] = 5;
    object.position[1] = 1;
    object.position[2] = 2;
    h.host.objects[&objectTag] = object;
    ASSERT_EQ(nullptr, h.load({"MotionDataFile " + path, "DeadBehindCamera 1"}));
    // The call is made for its effect on deadSpot, which is worked out anew from the camera and
    // object; the positions are not needed.
    h.evaluate(0, 1, &objectTag);
    // Taking the spot back out through the object's own placement lands one forward behind the camera.
    const double m[4][4] = {{0, 0, -2, 0}, {0, 2, 0, 0}, {2, 0, 0, 0}, {5, 1, 2, 1}};
    double world[3];
    quandra::transformPoint(m, h.inst->deadSpot, world);
    // The world spot is the camera position less its forward axis: 3 - 0.6 = 2.4, 4 - 0 = 4 and -6
    // - 0.8 = -6.8. In the object's axes it is stored as (4.4, 1.5, -1.3).
    EXPECT_NEAR(2.4, world[0], 1e-12);
    EXPECT_NEAR(4.0, world[1], 1e-12);
    EXPECT_NEAR(-6.8, world[2], 1e-12);

    // A zero scale leaves no inverse: the world spot is kept.
    h.host.objects[&objectTag].up[1] = 0;
    h.evaluate(1, 1, &objectTag);
    EXPECT_NEAR(2.4, h.inst->deadSpot[0], 1e-12);
    EXPECT_NEAR(4.0, h.inst->deadSpot[1], 1e-12);
    EXPECT_NEAR(-6.8, h.inst->deadSpot[2], 1e-12);

    // No camera: the spot stays where it was.
    h.host.cameras.clear();
    // 42 is no result of the placement above, so finding it again shows that the spot was not
    // recomputed.
    h.inst->deadSpot[0] = 42;
    h.evaluate(0, 1, &objectTag);
    EXPECT_EQ(42.0, h.inst->deadSpot[0]);
}

TEST(DisplacementHandler, TwoObjectsOnOneFileShareThePlaybackState) {
    Handler h;
    const std::string path = h.dir.write("m.qmf", frameFile(3, 4));
    DisplacementInstance *second = static_cast<DisplacementInstance *>(h.record.create());
    ASSERT_EQ(nullptr, h.load({"MotionDataFile " + path}));
    LineLoader loader({"MotionDataFile " + path, "FirstFrame 1"});
    ASSERT_EQ(nullptr, h.record.load(second, loader.state()));
    EXPECT_EQ(h.inst->playback, second->playback);
    // The state is shared, so the FirstFrame loaded into the second instance also moves the start
    // of the first.
    EXPECT_EQ(1, h.inst->playback->firstFrame);
    EXPECT_EQ(2, h.library.motionFiles[0].second->refCount);
    EXPECT_EQ(2, h.inst->playback->refCount);
    // The second instance must be destroyed while the fixture's library is alive. It gives up one
    // reference on the file and one on the playback state; the fixture's own instance keeps the
    // last of each.
    h.record.destroy(second);
    EXPECT_EQ(1, h.library.motionFiles[0].second->refCount);
    EXPECT_EQ(1, h.inst->playback->refCount);
}
