/*
 * Drives the shader handler through its record of callbacks, as a host would: activation fills the
 * record, create makes an instance, load takes a motion file's path, evaluate shades one polygon
 * and destroy ends the instance. Files come from the QMF writer, and the library turns a path into
 * a playback that several instances can share. Some tests skip loading and hang a playback of
 * their own on the instance, which they must take off again before it goes out of scope.
 */
#include "playback/shader.h"

#include "playback/displacement.h"
#include "playback/module.h"
#include "playback/motion_library.h"
#include "playback/strings.h"
#include "tests/playback/fake_host.h"
#include "tests/playback/qmf_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace qmftest;
using quandra::MotionLibrary;
using quandra::ShaderInstance;

namespace {

// Sets up one activated shader instance for a test. The destructor body destroys the instance
// while the members still exist; they then go in reverse order, so the library goes before the
// folder its files are in.
struct Shader {
    RecordingSeam seam;
    FakeHost host;
    TempDir dir;
    MotionLibrary library;
    ShaderHandler record{};
    ShaderInstance *inst = nullptr;

    Shader() {
        quandra::windowAvailable = 0;
        EXPECT_EQ(AFUNC_OK, quandra::shaderActivate(HANDLER_VERSION, host.global(), &record, &library));
        inst = static_cast<ShaderInstance *>(record.create());
    }
    ~Shader() { record.destroy(inst); }

    const char *loadPath(const std::string &path) {
        // The terminating zero is added as a one-character string, because appending a plain
        // literal would drop it.
        ByteLoader loader("MotionDataFile " + path + std::string(1, '\0'));
        return record.load(inst, loader.state());
    }
    LWShaderAccess shade(int polygon) {
        LWShaderAccess a{};
        a.polygon = polygon;
        // -1 marks fields the shader did not write, since stored bytes divided by 256 cannot be
        // negative.
        a.color[0] = a.color[1] = a.color[2] = -1;
        a.transparency = -1;
        record.evaluate(inst, &a);
        return a;
    }
};

}  // namespace

TEST(ShaderHandler, ColourBytesAreDividedBy256) {
    Shader s;
    // 0xTTBBGGRR: red 255, green 128, blue 0, transparency 0; then pure blue at half transparency.
    const std::string path =
        s.dir.write("c.qmf", layout0File({{Particle{0, 0, 0, 0x000080FFu, 1}, Particle{0, 0, 0, 0x80FF0000u, 0}}}));
    ASSERT_EQ(nullptr, s.loadPath(path));
    ASSERT_NE(nullptr, s.inst->playback);
    const LWShaderAccess first = s.shade(0);
    // 255 / 256 is 0.99609375 and 128 / 256 is 0.5; both are exact in binary, so the checks need
    // no tolerance. Dividing by 255 would give 1.0 here.
    EXPECT_EQ(0.99609375, first.color[0]);
    EXPECT_EQ(0.5, first.color[1]);
    EXPECT_EQ(0.0, first.color[2]);
    EXPECT_EQ(0.0, first.transparency);
    const LWShaderAccess blue = s.shade(1);  // dead particles are shaded too
    EXPECT_EQ(0.0, blue.color[0]);
    EXPECT_EQ(0.0, blue.color[1]);
    EXPECT_EQ(0.99609375, blue.color[2]);
    EXPECT_EQ(0.5, blue.transparency);
}

TEST(ShaderHandler, PolygonsPastTheParticlesKeepTheSurface) {
    Shader s;
    const std::string path = s.dir.write("c.qmf", layout0File({{Particle{0, 0, 0, 0xFFFFFFFFu, 1}}}));
    // Without a playback even polygon 0 has to leave the surface alone.
    for (int polygon : {0, 1, -1}) {
        const LWShaderAccess none = s.shade(polygon);
        EXPECT_EQ(-1.0, none.color[0]) << "no file, polygon " << polygon;
    }
    ASSERT_EQ(nullptr, s.loadPath(path));
    // With one particle, index 0 alone is valid: 1 is the first past the end, -1 must not pass as
    // a small index, and 1 << 30 is far outside the buffer.
    for (int polygon : {1, -1, 1 << 30}) {
        const LWShaderAccess a = s.shade(polygon);
        EXPECT_EQ(-1.0, a.color[0]) << polygon;
        EXPECT_EQ(-1.0, a.transparency) << polygon;
    }
}

TEST(ShaderHandler, StoredPathIsPaddedToAnEvenLength) {
    // The keyword and its space take 15 bytes. A path of 20 and its zero make 36, already even; a
    // path of 21 makes 37, so one more zero brings it to 38.
    for (size_t length : {20u, 21u}) {
        Shader s;
        quandra::MotionData data;
        data.fileName = std::string(length, 'p');
        quandra::SharedPlayback playback;
        playback.motion = &data;
        s.inst->playback = &playback;
        Saver saver(LWIO_OBJECT);
        EXPECT_EQ(nullptr, s.record.save(s.inst, saver.state()));
        std::string bytes;
        for (const std::string &w : saver.writes) bytes += w;
        const std::string text = "MotionDataFile " + data.fileName + std::string(1, '\0');
        EXPECT_EQ(length == 20 ? 36u : 38u, bytes.size()) << length;
        EXPECT_EQ(text, bytes.substr(0, text.size())) << length;
        EXPECT_EQ(0u, bytes.size() % 2) << length;
        if (bytes.size() > text.size()) {
            EXPECT_EQ('\0', bytes.back());
        }
        // The playback and its data die at the end of this pass before the Shader does, so destroy
        // must not find the pointer still set.
        s.inst->playback = nullptr;
    }
}

TEST(ShaderHandler, SavedDataLoadBack) {
    Shader s;
    const std::string path = s.dir.write("odd.qmf", layout0File({{Particle{0, 0, 0, 0x01020304u, 1}}}));
    ASSERT_EQ(nullptr, s.loadPath(path));
    Saver saver(LWIO_OBJECT);
    ASSERT_EQ(nullptr, s.record.save(s.inst, saver.state()));
    std::string bytes;
    // The saver keeps each write apart; joined together they form the byte stream that the loader
    // reads back.
    for (const std::string &w : saver.writes) bytes += w;

    ShaderInstance *other = static_cast<ShaderInstance *>(s.record.create());
    ByteLoader loader(bytes);
    ASSERT_EQ(nullptr, s.record.load(other, loader.state()));
    ASSERT_NE(nullptr, other->playback);
    // Compares pointers: loading the same path through the same library must give the existing
    // playback, not a second copy.
    EXPECT_EQ(s.inst->playback, other->playback);
    EXPECT_EQ(path, other->playback->motion->fileName);
    s.record.destroy(other);

    ShaderInstance *none = static_cast<ShaderInstance *>(s.record.create());
    // An instance without a playback saves successfully but writes nothing, so no empty path ends
    // up in the object file.
    Saver nothing(LWIO_OBJECT);
    ASSERT_EQ(nullptr, s.record.save(none, nothing.state()));
    EXPECT_TRUE(nothing.writes.empty());
    s.record.destroy(none);
}

TEST(ShaderHandler, SceneFilesAreRefusedAndFlagsAnnounceColourAndTransparency) {
    Shader s;
    // Both directions are refused with the same text: loading from lines here, saving to a scene
    // below.
    LineLoader loader({"MotionDataFile x"});
    EXPECT_STREQ(quandra::textObjectOnly, s.record.load(s.inst, loader.state()));
    Saver saver(LWIO_SCENE);
    EXPECT_STREQ(quandra::textObjectOnly, s.record.save(s.inst, saver.state()));
    EXPECT_EQ(0x42, s.record.flags(s.inst));
    EXPECT_STREQ(quandra::textNoCopy, s.record.copy(s.inst, s.inst));
    EXPECT_EQ(nullptr, s.record.init(s.inst));
}

TEST(ShaderHandler, UnreadablePathShowsMessageOne) {
    Shader s;
    // A missing file is not a load error: load still returns null, one message goes out through
    // the seam, and the instance stays without a playback.
    ASSERT_EQ(nullptr, s.loadPath(s.dir.path("missing.qmf")));
    ASSERT_EQ(1u, s.seam.messages.size());
    // The text, then the file on its own line.
    EXPECT_EQ(quandra::textNoReadAccess + s.dir.path("missing.qmf"), s.seam.messages[0]);
    EXPECT_EQ(nullptr, s.inst->playback);
}

TEST(ShaderHandler, ShaderAndDisplacementShowOneFrame) {
    Shader s;
    std::vector<std::vector<Particle>> frames;
    // The colour's low byte, which is red, holds f * 10 + i, so a shaded value tells both frame
    // and particle: frame 3 gives 30 and 31.
    for (uint32_t f = 0; f < 4; ++f)
        frames.push_back({Particle{float(f), 0, 0, f * 10, 1}, Particle{float(f), 1, 0, f * 10 + 1, 1}});
    const std::string path = s.dir.write("both.qmf", layout0File(frames));
    DisplacementHandler dispRecord{};
    ASSERT_EQ(AFUNC_OK, quandra::displacementActivate(HANDLER_VERSION, s.host.global(), &dispRecord, &s.library));
    auto *disp = static_cast<quandra::DisplacementInstance *>(dispRecord.create());
    LineLoader lines({"MotionDataFile " + path});
    ASSERT_EQ(nullptr, dispRecord.load(disp, lines.state()));
    ASSERT_EQ(nullptr, s.loadPath(path));
    // Everything below rests on both handlers holding the same playback, which they get from the
    // shared library.
    ASSERT_EQ(disp->playback, s.inst->playback);

    dispRecord.newTime(disp, nullptr, 3, 0.1);
    LWDisplacementAccess a{};
    dispRecord.evaluate(disp, &a);
    // Evaluating one displacement point moves the shared counter from 0 to 1, so the restart below
    // can be seen.
    EXPECT_EQ(1u, disp->playback->nextPoint);
    s.record.newTime(s.inst, 3, 0.1);  // same time: cached, but the point counter restarts
    EXPECT_EQ(0u, disp->playback->nextPoint);
    EXPECT_EQ(30.0 / 256.0, s.shade(0).color[0]);
    EXPECT_EQ(31.0 / 256.0, s.shade(1).color[0]);
    dispRecord.destroy(disp);
}

TEST(ShaderHandler, BufferNeverSampledShadesBlack) {
    Shader s;
    quandra::MotionData empty;  // a file that lost its frames on a re-read
    empty.particleCount = 64;
    {
        // Leave a block of the buffer's size full of ones for the allocator to hand out again.
        std::unique_ptr<quandra::ParticleRecord[]> old(new quandra::ParticleRecord[64]);
        // If the playback left its buffer uncleared and got this block back, the colours would
        // come out as 255 / 256 instead of 0. Whether the block is reused is up to the allocator.
        std::memset(old.get(), 0xFF, sizeof(quandra::ParticleRecord) * 64);
    }
    quandra::SharedPlayback playback;
    playback.attach(&empty);
    // There are no frames to sample, so `valid` stays 0. Polygon 5 is still below the particle
    // count of 64, so the shader writes black instead of keeping the -1 values.
    playback.newTime(0, 0.0);
    EXPECT_EQ(0, playback.valid);
    s.inst->playback = &playback;
    const LWShaderAccess a = s.shade(5);
    // Taken off because the local playback is destroyed before the Shader, whose destructor still
    // uses the instance.
    s.inst->playback = nullptr;
    EXPECT_EQ(0.0, a.color[0]);
    EXPECT_EQ(0.0, a.transparency);
}
