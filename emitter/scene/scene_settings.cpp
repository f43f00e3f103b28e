/*
 * Makes the scene settings on first need, edits their object list and frees them, all through the
 * ModuleState passed in. Adding an object creates missing settings, removing one does not; both
 * then copy the list's length into sceneObjectCount.
 */
#include "emitter/scene/scene_settings.h"

#include "emitter/module.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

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

bool acceptedSceneObjectName(const char *name) {
    const char *dot = std::strrchr(name, '.');
    if (!dot) return true;
    // Only the last dot counts: "ship.old.lwo" passes and "ship." does too. A folder must be cut
    // off first, since "my.dir/ship" would give ".DIR/SHIP" and be refused.
    std::string ext(dot);
    for (char &c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext == "." || ext == ".LW" || ext == ".LWO";
}

void releaseSceneSettings(ModuleState &state) {
    delete state.sceneSettings;
    state.sceneSettings = nullptr;
    state.sceneObjectCount = 0;
}

}  // namespace zelvar
