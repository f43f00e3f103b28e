// The follower's settings lines (one per input line) and the age shader's stored bytes (the
// whole input), read through their handlers' load slots.
#include "emitter/module.h"
#include "emitter/servers.h"
#include "emitter/shading/age_shader.h"
#include "emitter/shading/follower.h"
#include "fuzz/load_input.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Runs the same input through two handlers, each activated, created, loaded and destroyed by
// itself with its own read position, so both start at the first byte. The module state and its one
// emitter are static: they outlive the call, and changes to them carry over to the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size > 4096) return 0;
    using namespace zelvar;
    static ModuleState state;
    static EmitterInstance emitter;
    moduleState = &state;
    state.emitters = &emitter;

    ItemMotionHandler motion{};
    // The record's slots may be called only after AFUNC_OK; a refused activation skips this
    // handler and the other still runs.
    if (activateMotionHandler(HANDLER_VERSION, nullptr, &motion, nullptr) == AFUNC_OK) {
        LWInstance follower = motion.create();
        FuzzInput lines{data, size};
        LWLoadState load{LWIO_SCENE, &lines, fuzzReadLine};
        motion.load(follower, &load);
        motion.destroy(follower);
    }

    ShaderHandler shader{};
    if (activateAgeShader(HANDLER_VERSION, nullptr, &shader, nullptr) == AFUNC_OK) {
        LWInstance age = shader.create();
        FuzzInput bytes{data, size};
        LWLoadState load{LWIO_OBJECT, &bytes, fuzzReadBytes};
        shader.load(age, &load);
        shader.destroy(age);
    }
    return 0;
}
