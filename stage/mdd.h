// MDD point caches: big-endian frame count and point count, one time in seconds per frame, then
// x, y, z floats of every point of every frame.
#pragma once

#include "stage/point_cache.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stage {

// Frame times are frame / fps. Throws StageError naming `name` for a cache with no frames.
std::vector<uint8_t> encodeMdd(const PointCache &cache, double fps, const std::string &name);
// Frame numbers are time x fps. Throws StageError "<name>: <problem>" for anything but a whole
// MDD file with at least one frame.
PointCache parseMdd(const std::vector<uint8_t> &bytes, double fps, const std::string &name);

}  // namespace stage
