// stage's scene reader: any text is read or refused with a StageError, and a scene that reads
// is written back exactly as it was. Scenes of null objects are also placed item by item, through
// whatever parents and targets they name.
#include "stage/error.h"
#include "stage/lwsc.h"
#include "stage/scene_runtime.h"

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
        bool filesNamed = false;
        for (const auto &it : doc.items) filesNamed |= it.kind == stage::ItemKind::Object && !it.isNull;
        if (!filesNamed) {
            stage::SceneRuntime scene(std::move(doc), "");
            for (stage::ItemState &s : scene.items()) {
                double out[3];
                for (int32_t code = LWIP_POSITION; code <= LWIP_W_POSITION; ++code)
                    scene.itemParam(&s, code, 0.05, out);
            }
        }
    } catch (const stage::StageError &) {}
    return 0;
}
