// The item-motion handler: an item rides on one particle, optionally turned along its path and spun.
#pragma once

#include "host/lwhost.h"
#include "playback/motion_library.h"

#include <cstdint>

namespace quandra {

class ItemMotionInstance : public ParticleCursor {
public:
    // Drops the current file, then follows `path` with the window reset to the whole file.
    void setMotionFile(const char *path);
    void releaseFile();
    void timeChange(double time);
    void evaluate(const LWItemMotionAccess &access);
    const char *load(const LWLoadState &state);
    const char *save(const LWSaveState &state) const;

    uint32_t pathAlignment = 0;
    uint32_t lookAheadFrames = 1;
    ParticleRecord current{};
    double alignHeading = 0.0;  // radians
    double alignPitch = 0.0;
    double sampledTime = 0.0;
    uint32_t autoSpin = 0;
    double spinAxis[3] = {0.0, 0.0, 1.0};
    double spinSpeed = 0.0;  // degrees per second
    MotionLibrary *library = nullptr;
};

void fillItemMotionHandler(ItemMotionHandler &record);

}  // namespace quandra
