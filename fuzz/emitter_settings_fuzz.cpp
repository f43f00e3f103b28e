// The emitter's settings lines (one per input line, cut to the reader's maximum as the host
// cuts them), loaded twice into one instance so that effects already there are reused, then
// saved back.
#include "emitter/module.h"
#include "emitter/settings.h"
#include "fuzz/load_input.h"

#include <cstddef>
#include <cstdint>

namespace {

void discard(void *, const char *, int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size > 4096) return 0;
    using namespace zelvar;
    static ModuleState state;
    moduleState = &state;
    EmitterInstance inst;
    for (int pass = 0; pass < 2; ++pass) {
        FuzzInput lines{data, size};
        LWLoadState load{LWIO_SCENE, &lines, fuzzReadLine};
        loadEmitterSettings(inst, load);
    }
    LWSaveState save{LWIO_SCENE, nullptr, discard};
    saveEmitterSettings(inst, save);
    delete inst.effects;
    return 0;
}
