// The fixed scene texts, read from the module's string table (the resource in the win32 build).
#pragma once

#include <optional>
#include <string>

namespace zelvar {

// The text of one IDS_SCENE_* entry; none when the table lacks it.
std::optional<std::string> sceneText(int id);

}  // namespace zelvar
