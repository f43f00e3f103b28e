// stage's PLY reader: any bytes are read or refused with a StageError; a mesh that reads writes
// a file that reads to the same mesh, and becomes an LWOB object or is refused for what LWOB
// cannot hold.
#include "stage/error.h"
#include "stage/ply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    try {
        const std::vector<uint8_t> bytes(data, data + size);
        const stage::PlyMesh m = stage::parsePly(bytes, "fuzz.ply");
        if (!m.colors.empty() && m.colors.size() != m.vertices.size()) std::abort();
        for (const auto &f : m.faces)
            for (uint32_t v : f)
                if (v >= m.vertices.size()) std::abort();
        // Compared as bytes: a NaN position is never equal to itself.
        const std::vector<uint8_t> again = stage::encodePly(m);
        if (stage::encodePly(stage::parsePly(again, "again.ply")) != again) std::abort();
        try {
            const stage::LwobObject o = stage::lwobFromPly(m, "fuzz.ply", "Fuzz", nullptr);
            stage::parseLwob(stage::encodeLwob(o), "fuzz.lwo");
        } catch (const stage::StageError &) {}
    } catch (const stage::StageError &) {}
    return 0;
}
