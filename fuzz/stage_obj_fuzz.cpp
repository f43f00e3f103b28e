// stage's OBJ reading through the OBJ library: the input up to its first NUL is the OBJ text,
// the rest its material library. Any text is read or refused with a StageError, and what reads
// is an LWOB object that writes and reads again.
#include "stage/error.h"
#include "stage/obj.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 14) return 0;
    const uint8_t *nul = std::find(data, data + size, uint8_t{0});
    const std::string obj(data, nul), mtl(nul == data + size ? nul : nul + 1, data + size);
    try {
        const stage::LwobObject o = stage::parseObj(obj, mtl, "fuzz.obj", nullptr);
        for (const auto &p : o.polygons)
            for (uint16_t v : p.points)
                if (v >= o.points.size()) std::abort();
        stage::parseLwob(stage::encodeLwob(o), "fuzz.lwo");
    } catch (const stage::StageError &) {}
    return 0;
}
