// The emitter's settings lines (one per input line, cut to the reader's maximum as the host
// cuts them), loaded twice into one instance so that effects already there are reused, then
// saved back.
#include "emitter/emitter_handler.h"
#include "emitter/module.h"
#include "emitter/settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Input {
    const uint8_t *data;
    std::size_t size, at = 0;
};

int32_t readLine(void *d, char *buffer, int32_t max) {
    auto &in = *static_cast<Input *>(d);
    if (in.at >= in.size || max <= 0) return -1;
    std::size_t end = in.at;
    while (end < in.size && in.data[end] != '\n') ++end;
    const std::size_t n = std::min<std::size_t>(end - in.at, static_cast<std::size_t>(max - 1));
    std::memcpy(buffer, in.data + in.at, n);
    buffer[n] = '\0';
    in.at = end + 1;
    return static_cast<int32_t>(n);
}

void discard(void *, const char *, int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size > 4096) return 0;
    using namespace zelvar;
    static ModuleState state;
    moduleState = &state;
    EmitterInstance inst;
    for (int pass = 0; pass < 2; ++pass) {
        Input lines{data, size};
        LWLoadState load{LWIO_SCENE, &lines, readLine};
        loadEmitterSettings(inst, load);
    }
    LWSaveState save{LWIO_SCENE, nullptr, discard};
    saveEmitterSettings(inst, save);
    delete inst.effects;
    return 0;
}
