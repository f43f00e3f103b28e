// stage's own QMF reader (stage info): any bytes are read or refused with a StageError, and a
// file that reads encodes to one that reads to the same frames.
#include "stage/error.h"
#include "stage/qmf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    try {
        std::vector<uint8_t> bytes(data, data + size);
        stage::QmfFile counts = stage::parseQmf(bytes, "fuzz.qmf", false);
        stage::QmfFile f = stage::parseQmf(bytes, "fuzz.qmf", true, 1 << 20);
        if (f.recordsInFrame != counts.recordsInFrame) std::abort();
        if (f.layout == 1 && f.particleCount > 65536) return 0;
        // Compared as bytes: a NaN position is never equal to itself.
        std::vector<uint8_t> again = stage::encodeQmf(f);
        if (stage::encodeQmf(stage::parseQmf(again, "again.qmf")) != again) std::abort();
    } catch (const stage::StageError &) {}
    return 0;
}
