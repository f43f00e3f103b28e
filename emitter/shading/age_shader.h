// ShaderHandler "ZELVAR_AgeShader": colours the particle of each shaded polygon by its age.
#pragma once

#include "host/lwhost.h"

#include <cstdint>

namespace zelvar {

// Colours are 8-bit red, green, blue; transparencies 0 opaque to 255 clear.
struct AgeShaderInstance {
    uint8_t restColor[3] = {255, 255, 255};  // before the span
    uint8_t startColor[3] = {255, 255, 0};
    uint8_t endColor[3] = {255, 0, 0};
    uint8_t finalColor[3] = {80, 80, 80};  // after the span
    uint8_t restTransparency = 0;
    uint8_t startTransparency = 0;
    uint8_t endTransparency = 0;
    uint8_t finalTransparency = 255;
    int32_t useBounceLifespan = 0;  // 1: age counts from the last bounce
    int32_t decayRate = 0;  // frames of the fade after a bounce; 0: the whole segment
};

// Stored settings: a leading 1, the 16 colour and transparency bytes, the switch, the decay
// rate modulo 256.
constexpr int ageShaderDataSize = 19;
void encodeAgeShader(const AgeShaderInstance &shader, uint8_t out[ageShaderDataSize]);
void decodeAgeShader(const uint8_t in[ageShaderDataSize], AgeShaderInstance &shader);

// The colour and transparency of the shaded polygon's particle; leaves the record alone when
// the object carries no emitter or the polygon has no particle.
void shadeByAge(const AgeShaderInstance &shader, LWShaderAccess &access);

}  // namespace zelvar
