/*
 * Converts a point cache to and from the bytes of an MDD file: two big-endian 32-bit counts, the
 * time of each frame, then the points frame after frame. The file holds times in seconds and the
 * cache frame numbers, so both directions need the same fps to give the frames back. Both
 * functions work on memory only and throw StageError, starting with the given name, for data they
 * refuse.
 */
#include "stage/mdd.h"

#include "stage/bytes.h"
#include "stage/error.h"

#include <cmath>
#include <limits>

namespace stage {

std::vector<uint8_t> encodeMdd(const PointCache &c, double fps, const std::string &name) {
    if (c.frames.empty()) throw StageError(name + ": no frames to write; an MDD file holds at least one");
    if (c.pointCount > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        c.frames.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw StageError(name + ": " + std::to_string(c.pointCount) + " points in " + std::to_string(c.frames.size()) +
                         " frames, more than the 32-bit counts of an MDD file hold");
    std::vector<uint8_t> o;
    // Two frames of 3 points take 8 + 8 + 72 = 88 bytes. c.points must hold pointCount entries for
    // every frame, or the header will not match the data.
    o.reserve(8 + 4 * c.frames.size() + 12 * c.points.size());
    putBe32(o, static_cast<uint32_t>(c.frames.size()));
    putBe32(o, c.pointCount);
    for (double f : c.frames) putBe32(o, floatBits(static_cast<float>(f / fps)));
    for (const auto &p : c.points)
        for (float v : p) putBe32(o, floatBits(v));
    return o;
}

PointCache parseMdd(const std::vector<uint8_t> &b, double fps, const std::string &name) {
    if (b.size() < 8)
        throw StageError(name + ": " + std::to_string(b.size()) + " bytes, shorter than the 8-byte MDD header");
    // Read as signed, so 0xFFFFFFFF becomes -1 and is refused below.
    const int32_t frames = static_cast<int32_t>(getBe32(b.data()));
    const int32_t points = static_cast<int32_t>(getBe32(b.data() + 4));
    if (frames <= 0)
        throw StageError(name + ": offset 0: frame count " + std::to_string(frames) +
                         "; an MDD file holds at least one frame");
    if (points < 0) throw StageError(name + ": offset 4: point count " + std::to_string(points) + " is negative");
    // 4 bytes of time and 12 a point per frame: at most 2^31 x (4 + 12 x 2^31), within 64 bits.
    const uint64_t perFrame = 4 + 12ull * static_cast<uint64_t>(points);
    const uint64_t want = 8 + perFrame * static_cast<uint64_t>(frames);
    // An exact match is required before anything is allocated, so the loops below cannot read past
    // the end.
    if (want != b.size())
        throw StageError(name + ": " + std::to_string(frames) + " frames of " + std::to_string(points) +
                         " points need " + std::to_string(want) + " bytes, the file has " + std::to_string(b.size()));
    PointCache c;
    c.pointCount = static_cast<uint32_t>(points);
    c.frames.resize(static_cast<size_t>(frames));
    const uint8_t *p = b.data() + 8;
    for (size_t k = 0; k < c.frames.size(); ++k, p += 4) {
        const float t = bitsFloat(getBe32(p));
        if (!std::isfinite(t))
            throw StageError(name + ": offset " + std::to_string(8 + 4 * k) + ": the time of frame " +
                             std::to_string(k) + " is not a finite number");
        // Times are single precision: a frame within a thousandth of a whole number is that number.
        const double f = static_cast<double>(t) * fps;
        // Frame 7 at 30 fps comes back as about 7.00000003 and is stored as 7, while 7.5 stays
        // 7.5.
        c.frames[k] = std::fabs(f - std::round(f)) < 1e-3 ? std::round(f) : f;
    }
    c.points.resize(static_cast<size_t>(points) * static_cast<size_t>(frames));
    // p already stands at the first point, where the loop over the times left it.
    for (auto &pt : c.points)
        for (float &v : pt) {
            v = bitsFloat(getBe32(p));
            p += 4;
        }
    return c;
}

}  // namespace stage
