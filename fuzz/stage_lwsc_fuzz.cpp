// stage's scene reader: any text is read or refused with a StageError, and a scene that reads
// is written back exactly as it was.
#include "stage/error.h"
#include "stage/lwsc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    try {
        stage::SceneDocument doc = stage::parseScene(text, "fuzz.lws");
        if (stage::sceneText(doc) != text) std::abort();
        for (const auto &it : doc.items) (void)it.motion.at(1.5);
    } catch (const stage::StageError &) {
    }
    return 0;
}
