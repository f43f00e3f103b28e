// The displacement handler: points of an object placed on the particles of a motion file.
#pragma once

#include "host/lwhost.h"

#include <cstdint>

namespace quandra {

class MotionLibrary;
class SharedPlayback;

struct DisplacementInstance {
    SharedPlayback *playback = nullptr;  // none until a file is set
    double deadSpot[3] = {0.0, 0.0, 0.0};  // object coordinates
    int placeBehindCamera = 0;
    MotionLibrary *library = nullptr;

    // Drops the current file, then plays `path` from frame 0; no file when it fails to read.
    void setMotionFile(const char *path);
    void releaseFile();
    // Null, or the text of a failure the host is to report (see takeMemoryFailure).
    const char *newTime(LWItemID object, int32_t frame, double time);
    void evaluate(LWDisplacementAccess &access);
    const char *load(const LWLoadState &state);
    const char *save(const LWSaveState &state) const;
};

void fillDisplacementHandler(DisplacementHandler &record);

}  // namespace quandra
