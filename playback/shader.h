// The shader handler: polygon i takes the colour and transparency of particle i.
#pragma once

#include "host/lwhost.h"

#include <cstdint>

namespace quandra {

class MotionLibrary;
class SharedPlayback;

struct ShaderInstance {
    SharedPlayback *playback = nullptr;  // none until a file is set
    MotionLibrary *library = nullptr;

    void setMotionFile(const char *path);
    void releaseFile();
    void evaluate(LWShaderAccess &access) const;
    const char *load(const LWLoadState &state);
    const char *save(const LWSaveState &state) const;
};

enum : int32_t { shaderFlagBits = LWSHF_COLOR | LWSHF_TRANSPARENCY };

void fillShaderHandler(ShaderHandler &record);

}  // namespace quandra
