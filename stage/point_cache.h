// Point caches: the positions of one object's points, sample after sample, as PC2 and MDD files
// hold them, and their conversions to and from QMF motion files.
#pragma once

#include "stage/qmf.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace stage {

struct PointCache {
    uint32_t pointCount = 0;
    std::vector<double> frames;  // the frame number of each sample
    std::vector<std::array<float, 3>> points;  // sample after sample, pointCount each
};

// Every particle of a QMF file, dead or alive, at the position its record holds; samples at
// frames 0, 1, 2, ... (a QMF file numbers its frames by their order).
PointCache cacheFromQmf(const QmfFile &qmf);

// The colour and life state a cache cannot hold: every record white, opaque and alive.
constexpr uint32_t cacheParticleColor = 0x00FFFFFFu;
constexpr uint8_t cacheParticleFlags = 1;

// Throws StageError naming `name` when layout 1 cannot address every point or the file would pass
// the 32-bit sizes of its chunks.
QmfFile qmfFromCache(const PointCache &cache, int layout, const std::string &name);

}  // namespace stage
