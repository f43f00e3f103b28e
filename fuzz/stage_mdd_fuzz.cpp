// stage's MDD reader: any bytes are read or refused with a StageError, and a cache that reads
// writes a file of the same points.
#include "stage/error.h"
#include "stage/mdd.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    try {
        const std::vector<uint8_t> bytes(data, data + size);
        const stage::PointCache c = stage::parseMdd(bytes, 30.0, "fuzz.mdd");
        if (c.points.size() != static_cast<size_t>(c.pointCount) * c.frames.size()) std::abort();
        const std::vector<uint8_t> again = stage::encodeMdd(c, 30.0, "again.mdd");
        if (again.size() != bytes.size()) std::abort();
        // The points are copied bit for bit; only times may move to the nearest whole frame.
        const size_t points = 8 + 4 * c.frames.size();
        if (!std::equal(again.begin() + static_cast<long>(points), again.end(),
                        bytes.begin() + static_cast<long>(points)))
            std::abort();
    } catch (const stage::StageError &) {}
    return 0;
}
