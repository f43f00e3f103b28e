// stage's object reader: any bytes are read or refused with a StageError, and what is read
// writes back to bytes that read again to the same object.
#include "stage/error.h"
#include "stage/lwob.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    try {
        stage::LwobObject o = stage::parseLwob(bytes, "fuzz.lwo");
        std::vector<uint8_t> again = stage::encodeLwob(o);
        stage::LwobObject back = stage::parseLwob(again, "again.lwo");
        if (stage::encodeLwob(back) != again) std::abort();
        for (const auto &s : o.surfaces) (void)stage::surfaceShaders(s);
    } catch (const stage::StageError &) {}
    return 0;
}
