/*
 * Converts a PointCache to the bytes of a PC2 file and back. Samples are stored as a start and a
 * step, so encodePc2 refuses a cache whose frame numbers are not evenly spaced, and parsePc2
 * rebuilds the numbers by multiplying. Both check their input before building the result and throw
 * StageError with the caller's name in front. Coordinates pass through as raw 32-bit floats, in
 * stored order.
 */
#include "stage/pc2.h"

#include "stage/bytes.h"
#include "stage/error.h"

#include <cmath>
#include <limits>

namespace stage {

namespace {

// The closing NUL is one of the twelve bytes compared and written; the version follows at offset
// 12.
const char magic[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '\0'};
constexpr size_t headerSize = 32;

}  // namespace

// The size is tested first, so a short file is answered with false and not read past its end.
bool looksLikePc2(const std::vector<uint8_t> &b) { return b.size() >= 12 && std::memcmp(b.data(), magic, 12) == 0; }

std::vector<uint8_t> encodePc2(const PointCache &c, const std::string &name) {
    if (c.frames.empty()) throw StageError(name + ": no frames to write; a PC2 file holds at least one");
    if (c.pointCount == 0) throw StageError(name + ": no points to write; a PC2 file holds at least one");
    // parsePc2 reads both counts as signed 32-bit numbers, so anything above 2147483647 would come
    // back negative.
    if (c.pointCount > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        c.frames.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw StageError(name + ": " + std::to_string(c.pointCount) + " points in " + std::to_string(c.frames.size()) +
                         " frames, more than the 32-bit counts of a PC2 file hold");
    const double start = c.frames[0];
    // A lone sample has no spacing to measure, so 1 is written.
    const double step = c.frames.size() > 1 ? c.frames[1] - c.frames[0] : 1.0;
    // Samples are compared with start + step x k, not with their neighbour, so small differences
    // cannot add up. Frames 10, 10.5, 11 give step 0.5 and pass; 10, 10.5, 11.2 fail at k = 2,
    // being 0.2 off.
    for (size_t k = 0; k < c.frames.size(); ++k)
        if (std::fabs(c.frames[k] - (start + step * static_cast<double>(k))) > 1e-3)
            throw StageError(name + ": frame " + std::to_string(c.frames[k]) + " of sample " + std::to_string(k) +
                             " is off the even spacing of " + std::to_string(step) + " frames a PC2 file holds");
    std::vector<uint8_t> o(magic, magic + 12);
    o.reserve(headerSize + 12 * c.points.size());
    putLe32(o, 1);
    putLe32(o, c.pointCount);
    putLe32(o, floatBits(static_cast<float>(start)));
    putLe32(o, floatBits(static_cast<float>(step)));
    putLe32(o, static_cast<uint32_t>(c.frames.size()));
    for (const auto &p : c.points)
        for (float v : p) putLe32(o, floatBits(v));
    return o;
}

PointCache parsePc2(const std::vector<uint8_t> &b, const std::string &name) {
    if (b.size() < headerSize)
        throw StageError(name + ": " + std::to_string(b.size()) + " bytes, shorter than the 32-byte PC2 header");
    if (!looksLikePc2(b)) throw StageError(name + ": not a PC2 file (no \"POINTCACHE2\" at offset 0)");
    const uint32_t version = getLe32(b.data() + 12);
    if (version != 1) throw StageError(name + ": PC2 version " + std::to_string(version) + ", only 1 is known");
    const int32_t points = static_cast<int32_t>(getLe32(b.data() + 16));
    const float start = bitsFloat(getLe32(b.data() + 20)), step = bitsFloat(getLe32(b.data() + 24));
    const int32_t samples = static_cast<int32_t>(getLe32(b.data() + 28));
    // Without points the file's size says nothing of its sample count, which could ask for any memory.
    if (points <= 0)
        throw StageError(name + ": offset 16: point count " + std::to_string(points) +
                         "; a PC2 file holds at least one point");
    if (samples <= 0)
        throw StageError(name + ": offset 28: sample count " + std::to_string(samples) +
                         "; a PC2 file holds at least one frame");
    if (!std::isfinite(start) || !std::isfinite(step))
        throw StageError(name + ": offset 20: start frame or sample step is not a finite number");
    // Both counts fit 31 bits, so their product of 12-byte points may pass 64: compared by division.
    const uint64_t body = b.size() - headerSize, perSample = 12ull * static_cast<uint64_t>(points);
    // With 100 points a sample takes 1200 bytes, so 10 samples need a body of 12000 and a file of
    // 12032. A remainder or another quotient means a cut or overlong file.
    if (body % perSample != 0 || body / perSample != static_cast<uint64_t>(samples)) {
        // Serves the message alone: the needed size is multiplied out if it cannot wrap.
        const bool fits = static_cast<uint64_t>(samples) <= (UINT64_MAX - headerSize) / perSample;
        throw StageError(name + ": " + std::to_string(samples) + " samples of " + std::to_string(points) +
                         " points need " +
                         (fits ? std::to_string(headerSize + perSample * static_cast<uint64_t>(samples))
                               : std::string("more than 2^64")) +
                         " bytes, the file has " + std::to_string(b.size()));
    }
    PointCache c;
    c.pointCount = static_cast<uint32_t>(points);
    c.frames.resize(static_cast<size_t>(samples));
    // Sample 0 is the start as stored: -0 stays -0, where -0 + 0 x step would be +0.
    c.frames[0] = start;
    // Multiplied from the start for each k, in double, instead of adding the step repeatedly, so
    // rounding does not build up.
    for (size_t k = 1; k < c.frames.size(); ++k)
        c.frames[k] = start + static_cast<double>(step) * static_cast<double>(k);
    // The size check has tied this product to the file's body, so the memory asked for is bounded
    // and the loop below stops exactly at the end of b.
    c.points.resize(static_cast<size_t>(points) * static_cast<size_t>(samples));
    const uint8_t *p = b.data() + headerSize;
    for (auto &pt : c.points)
        for (float &v : pt) {
            v = bitsFloat(getLe32(p));
            p += 4;
        }
    return c;
}

}  // namespace stage
