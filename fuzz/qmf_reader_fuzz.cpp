// Feeds arbitrary bytes to the QMF reader, then samples whatever it kept.
#include "playback/chunk_reader.h"
#include "playback/motion_library.h"
#include "playback/qmf_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A sampled layout-1 frame costs a slot table whatever the frame holds: keep runs short.
    if (size > 4096) return 0;
    quandra::MemorySource source(data, size);
    quandra::NoProgress quiet;
    quandra::MotionData motion;
    quandra::readMotionStream(motion, source, size, "fuzz.qmf", quiet);
    // As the library does: a file without frames is never played.
    if (motion.frameCount() == 0) return 0;

    quandra::SharedPlayback playback;
    playback.attach(&motion);
    playback.lastFrame = 0;
    quandra::ParticleCursor cursor;
    cursor.attach(&motion);
    {
        // The last frame first: its slot table is built through every frame before it.
        quandra::ParticleRecord r;
        cursor.sample(double(motion.frameCount() - 1) / 30.0, r);
    }
    for (int step = -2; step < 8; ++step) {
        const double time = step * 0.7 / 30.0;
        playback.newTime(step, time);
        for (int32_t index : {0, 1, int32_t(motion.particleCount) - 1}) {
            cursor.motionIndex = index;
            quandra::ParticleRecord r;
            cursor.sample(time, r);
        }
    }
    return 0;
}
