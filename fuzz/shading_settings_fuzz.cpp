// The follower's settings lines (one per input line) and the age shader's stored bytes (the
// whole input), read through their handlers' load slots.
#include "emitter/module.h"
#include "emitter/servers.h"
#include "emitter/shading/age_shader.h"
#include "emitter/shading/follower.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Input {
    const uint8_t *data;
    std::size_t size, at = 0;
};

// Scene mode: the next line, cut to the reader's maximum as the host cuts it.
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

int32_t readBytes(void *d, char *buffer, int32_t max) {
    auto &in = *static_cast<Input *>(d);
    if (in.at >= in.size) return -1;
    const std::size_t n = std::min<std::size_t>(in.size - in.at, static_cast<std::size_t>(max));
    std::memcpy(buffer, in.data + in.at, n);
    in.at += n;
    return static_cast<int32_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size > 4096) return 0;
    using namespace zelvar;
    static ModuleState state;
    static EmitterInstance emitter;
    moduleState = &state;
    state.emitters = &emitter;

    ItemMotionHandler motion{};
    if (activateMotionHandler(HANDLER_VERSION, nullptr, &motion, nullptr) == AFUNC_OK) {
        LWInstance follower = motion.create();
        Input lines{data, size};
        LWLoadState load{LWIO_SCENE, &lines, readLine};
        motion.load(follower, &load);
        motion.destroy(follower);
    }

    ShaderHandler shader{};
    if (activateAgeShader(HANDLER_VERSION, nullptr, &shader, nullptr) == AFUNC_OK) {
        LWInstance age = shader.create();
        Input bytes{data, size};
        LWLoadState load{LWIO_OBJECT, &bytes, readBytes};
        shader.load(age, &load);
        shader.destroy(age);
    }
    return 0;
}
