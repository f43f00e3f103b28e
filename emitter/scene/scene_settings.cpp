#include "emitter/scene/scene_settings.h"

#include "emitter/module.h"

#include <algorithm>
#include <cstring>

namespace zelvar {

SceneSettings &ensureSceneSettings(ModuleState &state) {
    if (!state.sceneSettings) state.sceneSettings = new SceneSettings;
    return *state.sceneSettings;
}

void addSceneObject(ModuleState &state, const char *fileName) {
    SceneSettings &settings = ensureSceneSettings(state);
    std::size_t n = std::min(std::strlen(fileName), maxSceneObjectName);
    settings.objects.emplace_back(fileName, n);
    state.sceneObjectCount = static_cast<int32_t>(settings.objects.size());
}

void removeSceneObject(ModuleState &state, std::size_t position) {
    if (!state.sceneSettings) return;
    auto &objects = state.sceneSettings->objects;
    if (position >= objects.size()) return;
    objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(position));
    state.sceneObjectCount = static_cast<int32_t>(objects.size());
}

void releaseSceneSettings(ModuleState &state) {
    delete state.sceneSettings;
    state.sceneSettings = nullptr;
    state.sceneObjectCount = 0;
}

}  // namespace zelvar
