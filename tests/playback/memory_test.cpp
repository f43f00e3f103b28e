// Running out of memory for a frame's slot table: the particles stand at the dead spot for that
// frame, and the displacement handler's new time reports it to the host, once for each stretch
// of failing frames, instead of failing silently.
#include "playback/displacement.h"

#include "playback/module.h"
#include "playback/motion_library.h"
#include "playback/strings.h"
#include "tests/playback/fake_host.h"
#include "tests/playback/qmf_writer.h"

#include <gtest/gtest.h>

#include <new>

namespace {
// While set, every nothrow array allocation fails: the slot tables are the module's only ones.
bool failNothrowArrays = false;
}  // namespace

// Backed by the ordinary array new, so the ordinary array delete frees what it gives.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    if (failNothrowArrays) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

using namespace qmftest;

namespace {

using P = std::array<double, 3>;

struct Handler {
    RecordingSeam seam;
    FakeHost host;
    TempDir dir;
    quandra::MotionLibrary library;
    DisplacementHandler record{};
    quandra::DisplacementInstance *inst = nullptr;

    Handler() {
        quandra::windowAvailable = 0;
        EXPECT_EQ(AFUNC_OK, quandra::displacementActivate(HANDLER_VERSION, host.global(), &record, &library));
        inst = static_cast<quandra::DisplacementInstance *>(record.create());
    }
    ~Handler() { record.destroy(inst); }

    // New time at `frame` (30 fps): its result, then the two points.
    std::pair<const char *, std::vector<P>> frame(int f) {
        const char *error = record.newTime(inst, nullptr, f, f / 30.0);
        std::vector<P> points;
        for (int i = 0; i < 2; ++i) {
            LWDisplacementAccess a{{0, 0, 0}, {7, 7, 7}};
            record.evaluate(inst, &a);
            points.push_back({a.pos[0], a.pos[1], a.pos[2]});
        }
        return {error, points};
    }
};

}  // namespace

TEST(PlaybackMemory, AFrameWithoutMemoryForItsSlotTableIsReportedOnce) {
    Handler h;
    // An indexed file: its frames get their slot tables when they are first sampled.
    std::vector<std::vector<Indexed>> frames;
    for (int f = 0; f < 6; ++f) frames.push_back({{0, {float(f), 0, 0, 0, 1}}, {1, {float(f), 1, 0, 0, 1}}});
    const std::string path = h.dir.write("m.qmf", layout1File(2, frames));
    LineLoader loader({"MotionDataFile " + path, "DeadSpot 0 -100 0", "QuandraEnd"});
    ASSERT_EQ(nullptr, h.record.load(h.inst, loader.state()));
    ASSERT_NE(nullptr, h.inst->playback);
    const std::vector<P> dead = {{0, -100, 0}, {0, -100, 0}};

    failNothrowArrays = true;
    auto first = h.frame(1), second = h.frame(2);
    failNothrowArrays = false;
    EXPECT_STREQ(quandra::textNoMemory, first.first);
    EXPECT_EQ(dead, first.second);
    EXPECT_EQ(nullptr, second.first) << "the same failure, one frame later, is not reported again";
    EXPECT_EQ(dead, second.second);

    auto recovered = h.frame(3);
    EXPECT_EQ(nullptr, recovered.first);
    EXPECT_EQ((std::vector<P>{{3, 0, 0}, {3, 1, 0}}), recovered.second);

    failNothrowArrays = true;
    auto again = h.frame(5);
    failNothrowArrays = false;
    EXPECT_STREQ(quandra::textNoMemory, again.first) << "a new failure after a good frame is reported";
    EXPECT_EQ(dead, again.second);
}
