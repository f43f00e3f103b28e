// The emitter panel's scene builder where there are no windows: the scene panel and the object
// list are answered from a settings file the host names, and "make scene" runs the module's own
// scene writer.
#pragma once

#include <string>

namespace zelvar {

// Asks the host's "File Request" service (title "Scene builder settings") for the settings
// file. With none, returns false: the panel cannot be shown. With one, applies it to the scene
// settings and the object list as the scene panel would, then makes the scene as "make scene"
// does (File Request "Save scene filename", then writeScene); problems go to the host's "Info
// Messages". Returns true then.
bool runHeadlessSceneBuilder();

// The settings text applied to the module's scene settings for the edited emitter, one
// "label value" line each (labels as the panels show them):
//   start frame N, end frame N, particle qty N, H TEXT, P TEXT, B TEXT,
//   size auto|small|medium|large|random, end behaviour reset|stop|recycle,
//   make plugin scene 0|1, align to path 0|1, object FILE (one line per picked object)
// Blank lines and lines starting with # are passed over; labels not given keep their settings.
// Returns "" or the first problem as "<file>:<line>: <what>".
std::string applySceneBuilderSettings(const std::string &text, const std::string &fileName);

}  // namespace zelvar
