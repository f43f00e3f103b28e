// The scene builder's reader of particle object points, on any bytes.
#include "emitter/scene/scene_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size > 65536) return 0;
    std::FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!file) return 0;
    std::vector<zelvar::Vec3> points;
    zelvar::readParticlePoints(file, points);
    std::fclose(file);
    if (points.size() > static_cast<std::size_t>(zelvar::maxSceneItems)) __builtin_trap();
    return 0;
}
