// The scene builder's settings: kept behind ModuleState::sceneSettings from the first opening of
// the scene panel until the module shuts down, so they persist between emitters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar {

struct ModuleState;

struct SceneSettings {
    int32_t startFrame = 0;  // first frame for keys
    int32_t endFrame = 120;  // last frame for keys
    int32_t particleQuantity = 0;  // items written, at most 999; 0 until the panel sets it
    int32_t endBehaviour = 1;  // the items' EndBehavior: 0 reset, 1 stop, 2 repeat
    char headingRotation[12] = "0";  // "lo" or "lo hi": degrees per frame, or a random range
    char pitchRotation[12] = "0";
    char bankRotation[12] = "0";
    int32_t size = 0;  // Particle/LineSize: 0 none, 1 small, 2 medium, 3 large, 4 random
    int32_t align = 0;  // 1: items align to their path
    int32_t pluginScene = 0;  // 1: items follow their particles live through ZELVAR_Motion
    // Picked object file names (no folder), in the order picked; ModuleState::sceneObjectCount
    // mirrors the length. Use addSceneObject and removeSceneObject to keep the two in step.
    std::vector<std::string> objects;
};

// Longest object file name the list keeps.
constexpr std::size_t maxSceneObjectName = 255;

// The module's settings, made with the defaults when there are none yet.
SceneSettings &ensureSceneSettings(ModuleState &state);
// Appends a name (cut to maxSceneObjectName) and counts it in sceneObjectCount.
void addSceneObject(ModuleState &state, const char *fileName);
// Removes the entry at a position of the list; a position past the end changes nothing.
void removeSceneObject(ModuleState &state, std::size_t position);
// Whether the object list takes a file of that name: an extension of .LW or .LWO in any mix of
// capitals, or none.
bool acceptedSceneObjectName(const char *fileName);
// Frees the settings and their object list (module shutdown).
void releaseSceneSettings(ModuleState &state);

}  // namespace zelvar
