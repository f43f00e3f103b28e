// The scene texts from the STRINGTABLE of the module that holds them (scene_strings.rc).
#include "emitter/scene/scene_texts.h"

#include "emitter/module.h"

#include <windows.h>

namespace zelvar {

std::optional<std::string> sceneText(int id) {
    HINSTANCE module = moduleState ? static_cast<HINSTANCE>(moduleState->moduleHandle) : nullptr;
    char buffer[1024];
    const int n = LoadStringA(module, static_cast<UINT>(id), buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace zelvar
