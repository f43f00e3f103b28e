// PC2 point caches: a 32-byte little-endian header ("POINTCACHE2", version 1, point count,
// start frame, frames between samples, sample count), then x, y, z floats of every point of every
// sample.
#pragma once

#include "stage/point_cache.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stage {

// Throws StageError naming `name` for a cache with no samples or no points, or with samples not
// evenly spaced in frames (a PC2 file holds only a start and a step).
std::vector<uint8_t> encodePc2(const PointCache &cache, const std::string &name);
// Throws StageError "<name>: <problem>" for anything but a whole PC2 file with at least one point
// and one sample.
PointCache parsePc2(const std::vector<uint8_t> &bytes, const std::string &name);
bool looksLikePc2(const std::vector<uint8_t> &bytes);

}  // namespace stage
