// Without resources the string table is compiled in from the same list the resource script uses.
#include "emitter/scene/scene_texts.h"

#include "emitter/scene/scene_strings.h"

namespace zelvar {

namespace {
struct SceneTextEntry {
    int id;
    const char *text;
};
#define ZELVAR_SCENE_ENTRY(id, text) {id, text},
constexpr SceneTextEntry sceneTexts[] = {ZELVAR_SCENE_TEXTS(ZELVAR_SCENE_ENTRY)};
#undef ZELVAR_SCENE_ENTRY
}  // namespace

std::optional<std::string> sceneText(int id) {
    for (const SceneTextEntry &entry : sceneTexts)
        if (entry.id == id) return std::string(entry.text);
    return std::nullopt;
}

}  // namespace zelvar
