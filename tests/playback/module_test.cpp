/*
 * Checks the module's activation calls, message table, window hand-off and matrix helpers.
 * Activation fills a handler record and stores the host's lookup function and a library pointer in
 * globals of the quandra namespace, from which later create calls take their library. Because
 * those globals outlive a test, the tests that set hostGlobal return it to null, directly or
 * through FakeHost's destructor.
 */
#include "playback/module.h"

#include "playback/displacement.h"
#include "playback/item_motion.h"
#include "playback/matrix.h"
#include "playback/motion_library.h"
#include "playback/shader.h"
#include "playback/strings.h"
#include "tests/playback/fake_host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Two lookups that find nothing; the tests need only their differing addresses, to see which one
// was stored.
void *globalA(const char *, int32_t) { return nullptr; }

void *globalB(const char *, int32_t) { return nullptr; }

}  // namespace

TEST(PlaybackModule, WrongVersionFillsNothing) {
    quandra::hostGlobal = nullptr;
    DisplacementHandler d;
    ShaderHandler s;
    ItemMotionHandler m;
    // A known fill makes writes visible: the loop below compares the records byte by byte, so even
    // one filled slot would show up.
    std::memset(&d, 0xA5, sizeof d);
    std::memset(&s, 0xA5, sizeof s);
    std::memset(&m, 0xA5, sizeof m);
    int library = 0;
    EXPECT_EQ(AFUNC_BADVERSION, quandra::displacementActivate(2, globalA, &d, &library));
    EXPECT_EQ(AFUNC_BADVERSION, quandra::shaderActivate(2, globalA, &s, &library));
    // Version 0 is tried here and 2 above, so that versions on both sides of the accepted one are
    // refused.
    EXPECT_EQ(AFUNC_BADVERSION, quandra::itemMotionActivate(0, globalA, &m, &library));
    for (const auto &[bytes, size] :
         {std::pair{(const void *)&d, sizeof d}, {(const void *)&s, sizeof s}, {(const void *)&m, sizeof m}})
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(0xA5, static_cast<const unsigned char *>(bytes)[i]) << i;
    EXPECT_EQ(nullptr, quandra::hostGlobal);
}

TEST(PlaybackModule, EachActivationKeepsItsClassLibraryAndTheLatestGlobal) {
    void *library = quandra::moduleStartup();
    ASSERT_NE(nullptr, library);
    int otherLibrary = 0;
    DisplacementHandler d{};
    ShaderHandler s{};
    EXPECT_EQ(AFUNC_OK, quandra::displacementActivate(HANDLER_VERSION, globalA, &d, library));
    EXPECT_EQ(AFUNC_OK, quandra::shaderActivate(HANDLER_VERSION, globalB, &s, &otherLibrary));
    // Both handlers share one hostGlobal, so the later activation wins, while each class keeps the
    // library it was given.
    EXPECT_EQ(globalB, quandra::hostGlobal);
    EXPECT_EQ(library, quandra::displacementLibrary);
    EXPECT_EQ(static_cast<void *>(&otherLibrary), quandra::shaderLibrary);
    for (void *slot :
         {(void *)d.create, (void *)d.destroy, (void *)d.copy, (void *)d.load, (void *)d.save, (void *)d.newTime,
          (void *)d.evaluate, (void *)d.flags, (void *)s.create, (void *)s.destroy, (void *)s.copy, (void *)s.load,
          (void *)s.save, (void *)s.init, (void *)s.cleanup, (void *)s.newTime, (void *)s.evaluate, (void *)s.flags})
        EXPECT_NE(nullptr, slot);

    auto *inst = static_cast<quandra::DisplacementInstance *>(d.create());
    ASSERT_NE(nullptr, inst);
    EXPECT_EQ(library, static_cast<void *>(inst->library));
    EXPECT_EQ(0, d.flags(inst));
    EXPECT_STREQ(quandra::textNoCopy, d.copy(inst, inst));
    // The instance points to the library, so it has to go before moduleShutdown.
    d.destroy(inst);
    // This holds the address of a local int, so it is cleared before that int goes out of scope.
    quandra::shaderLibrary = nullptr;
    quandra::moduleShutdown(library);
    EXPECT_EQ(nullptr, quandra::displacementLibrary);
    quandra::hostGlobal = nullptr;
}

TEST(PlaybackModule, WithoutALibraryInstancesAreRefused) {
    DisplacementHandler d{};
    ShaderHandler s{};
    ItemMotionHandler m{};
    // Activation accepts a null library and still fills the record; the refusal comes later, from
    // create.
    ASSERT_EQ(AFUNC_OK, quandra::displacementActivate(HANDLER_VERSION, globalA, &d, nullptr));
    ASSERT_EQ(AFUNC_OK, quandra::shaderActivate(HANDLER_VERSION, globalA, &s, nullptr));
    ASSERT_EQ(AFUNC_OK, quandra::itemMotionActivate(HANDLER_VERSION, globalA, &m, nullptr));
    EXPECT_EQ(nullptr, d.create());
    EXPECT_EQ(nullptr, s.create());
    EXPECT_EQ(nullptr, m.create());
    quandra::hostGlobal = nullptr;
}

TEST(PlaybackModule, StringTableHoldsTheThreeMessages) {
    EXPECT_STREQ("Can not gain read access to .QMF file.\n", quandra::moduleString(1));
    EXPECT_STREQ("Unable to decipher .QMF file.", quandra::moduleString(2));
    EXPECT_STREQ("There are no frames in the .QMF file.", quandra::moduleString(3));
    // Valid numbers run from 1 to 3, and the neighbours on both sides give null rather than an
    // empty string.
    EXPECT_EQ(nullptr, quandra::moduleString(0));
    EXPECT_EQ(nullptr, quandra::moduleString(4));
}

TEST(PlaybackModule, HostWithoutAWindowGetsTheConsole) {
    qmftest::RecordingSeam seam;
    qmftest::FakeHost host;
    quandra::hostGlobal = host.global();
    // There are two ways to have no window: the display service is missing, or it answers with a
    // null window. Both must end the same way.
    for (bool display : {false, true}) {
        host.withDisplay = display;
        host.hostWindow = nullptr;
        // Set to 1 on each pass, so that the 0 seen below is the work of the hand-off.
        quandra::windowAvailable = 1;
        {
            quandra::HostWindowHandOff handOff;
            EXPECT_EQ(0, quandra::windowAvailable) << display;
            EXPECT_EQ(nullptr, quandra::progressParent) << display;
        }
        // The end of the hand-off's scope must not bring back the 1 from before.
        EXPECT_EQ(0, quandra::windowAvailable) << display;
    }
    EXPECT_EQ(0, seam.wrapped);
}

TEST(Matrix, InverseUndoesTheTransform) {
    uint32_t seed = 777;
    // Gives repeatable values from -2 up to but not including 2.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24) * 4 - 2;
    };
    for (int c = 0; c < 100; ++c) {
        double m[4][4], copy[4][4], inverse[4][4];
        // The 3 added on the diagonal makes nearly singular matrices less likely. The inversion
        // gets copy, so the product below uses the original m even if the input is changed.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m[i][j] = copy[i][j] = next() + (i == j ? 3 : 0);
        ASSERT_TRUE(quandra::invertMatrix(copy, inverse)) << c;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) sum += m[i][k] * inverse[k][j];
                EXPECT_NEAR(i == j ? 1.0 : 0.0, sum, 1e-9) << "case " << c << " at " << i << "," << j;
            }
    }
}

TEST(Matrix, ZeroRowFailsAndLeavesTheResultAlone) {
    double m[4][4] = {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double inverse[4][4];
    // The filler 42 shows whether a failed inversion wrote to any cell.
    for (auto &row : inverse)
        for (double &v : row) v = 42;
    EXPECT_FALSE(quandra::invertMatrix(m, inverse));
    for (auto &row : inverse)
        for (double v : row) EXPECT_EQ(42.0, v);
}

TEST(Matrix, PivotOfZeroIsReplacedByATinyValue) {
    // Rows are all non-zero but the matrix is singular: the decomposition carries on.
    double m[4][4] = {{1, 2, 0, 0}, {2, 4, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double inverse[4][4];
    EXPECT_TRUE(quandra::invertMatrix(m, inverse));
}

TEST(Matrix, PointTransformIgnoresTheFourthColumn) {
    const double m[4][4] = {{0, 1, 0, 9}, {-1, 0, 0, 9}, {0, 0, 2, 9}, {10, 20, 30, 9}};
    const double p[3] = {1, 2, 3};
    double out[3];
    // The point is a row vector and row 3 is the offset: x = 2 * -1 + 10 = 8, y = 1 * 1 + 20 = 21,
    // z = 3 * 2 + 30 = 36. Dividing by a fourth coordinate built from the 9s would spoil these
    // values.
    quandra::transformPoint(m, p, out);
    EXPECT_EQ(8.0, out[0]);
    EXPECT_EQ(21.0, out[1]);
    EXPECT_EQ(36.0, out[2]);
}
