// stage's PC2 reader: any bytes are read or refused with a StageError, and a cache that reads
// writes a file that reads to the same samples.
#include "stage/error.h"
#include "stage/pc2.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    try {
        const std::vector<uint8_t> bytes(data, data + size);
        const stage::PointCache c = stage::parsePc2(bytes, "fuzz.pc2");
        if (c.points.size() != static_cast<size_t>(c.pointCount) * c.frames.size()) std::abort();
        std::vector<uint8_t> again;
        try {
            again = stage::encodePc2(c, "again.pc2");
        } catch (const stage::StageError &) {
            return 0;  // a step too fine for the spacing check: refused, not written wrong
        }
        // Compared as bytes: a NaN position is never equal to itself.
        if (stage::encodePc2(stage::parsePc2(again, "again.pc2"), "again.pc2") != again) std::abort();
    } catch (const stage::StageError &) {}
    return 0;
}
