/*
 * Turns a plain text file into scene builder settings and a written scene, with no window
 * involved. runHeadlessSceneBuilder asks the host for the file, reads it whole and passes the text
 * to applySceneBuilderSettings, which checks it line by line and stores the values in the settings
 * held by moduleState. The first problem comes back as text and stops the run before the scene is
 * written. Otherwise a second file request names the scene and writeScene makes it. The settings
 * outlive the run, so values and picked objects carry into the next one.
 */
#include "emitter/scene/headless_builder.h"

#include "emitter/module.h"
#include "emitter/scene/scene_settings.h"
#include "emitter/scene/scene_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace zelvar {

namespace {

// Eleven characters and the terminating null fill the char[12] rotation fields of SceneSettings,
// so this and those arrays must change together.
constexpr int rotationChars = 11;  // as the scene panel's edits take them

void reportError(const char *text, const char *second) {
    if (moduleState && moduleState->messages) moduleState->messages->error(text, second);
}

// Dropping \r lets files with CRLF line ends read the same, as the file is opened in binary mode.
std::string trimmed(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Nine digits at most keep the value at or below 999999999, so the later casts to int32_t lose
// nothing; signs, points and inner blanks are refused.
bool decimal(const std::string &text, long &value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// The index found is the code stored in the settings, so the order of the items matters: "recycle"
// in third place gives 2.
int choice(const std::string &text, const std::vector<const char *> &items) {
    for (size_t i = 0; i < items.size(); ++i)
        if (text == items[i]) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Lines take effect one by one: when a later line fails, the settings and objects from the lines
// before it stay changed.
std::string applySceneBuilderSettings(const std::string &text, const std::string &fileName) {
    if (!moduleState) return fileName + ": the module is not started";
    auto *inst = static_cast<EmitterInstance *>(editedInstance);
    SceneSettings &s = ensureSceneSettings(*moduleState);
    // The scene panel's opening: the quantity offered is the emitter's particle count.
    const int bound = inst ? std::clamp(inst->pointCount, 0, maxSceneItems) : 0;
    // Zero stands for not yet set, so a quantity left from an earlier run is kept.
    if (s.particleQuantity == 0) s.particleQuantity = bound;

    std::istringstream in(text);
    std::string line;
    int number = 0;
    static const char *const labels[] = {
        "start frame",   "end frame",         "particle qty",  "H",     "P", "B", "size",
        "end behaviour", "make plugin scene", "align to path", "object"};
    while (std::getline(in, line)) {
        ++number;
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        const std::string where = fileName + ":" + std::to_string(number) + ": ";
        const char *label = nullptr;
        for (const char *l : labels) {
            const size_t n = std::strlen(l);
            // A label counts only when the line ends or a blank follows it: "H 5" matches "H",
            // while "Heading 5" matches nothing.
            if (line.compare(0, n, l) == 0 && (line.size() == n || line[n] == ' ' || line[n] == '\t')) {
                label = l;
                break;
            }
        }
        if (!label) return where + "\"" + line + "\" is no setting of the scene panel";
        const std::string value = trimmed(line.substr(std::strlen(label)));
        const std::string name = label;
        long v = 0;
        // With 200 on offer, "particle qty 500" keeps 200 and 50 gives 50; a later 80 then still
        // leaves 50.
        if (name == "start frame" || name == "end frame" || name == "particle qty") {
            if (!decimal(value, v)) return where + name + " \"" + value + "\" is not a whole number from 0";
            if (name == "start frame") s.startFrame = static_cast<int32_t>(v);
            if (name == "end frame") s.endFrame = static_cast<int32_t>(v);
            // "make scene" takes the smaller of the quantity offered and the one typed.
            if (name == "particle qty")
                s.particleQuantity = static_cast<int32_t>(std::min<long>(s.particleQuantity, v));
        } else if (name == "H" || name == "P" || name == "B") {
            char *field = name == "H" ? s.headingRotation : name == "P" ? s.pitchRotation : s.bankRotation;
            // Longer text is cut to 11 characters: "0.1234567890" is stored as "0.123456789".
            std::snprintf(field, rotationChars + 1, "%s", value.c_str());
        } else if (name == "size" || name == "end behaviour") {
            const int k = name == "size" ? choice(value, {"auto", "small", "medium", "large", "random"})
                                         : choice(value, {"reset", "stop", "recycle"});
            if (k < 0) return where + name + " \"" + value + "\" is none of the panel's choices";
            (name == "size" ? s.size : s.endBehaviour) = k;
        } else if (name == "make plugin scene" || name == "align to path") {
            if (value != "0" && value != "1") return where + name + " \"" + value + "\" is not 0 or 1";
            // Repeating the present pluginScene value skips the emitter check below; a change in
            // either direction needs the first emitter.
            const int32_t on = value == "1";
            if (name == "align to path") {
                s.align = on;
            } else if (on != s.pluginScene) {
                // The follower always follows the first emitter.
                if (inst != moduleState->emitters)
                    return where + "Motion plugins can only follow the first object instance";
                s.pluginScene = on;
            }
        } else {
            // As a double click in the object list: the name without its folder, an object's
            // extension or none.
            const size_t folder = value.find_last_of("/\\");
            const std::string file = folder == std::string::npos ? value : value.substr(folder + 1);
            if (file.empty() || !acceptedSceneObjectName(file.c_str()))
                return where + "object \"" + value + "\" is not an object file (.lwo, .lw or no extension)";
            // Appends even a name already in the list, so an object given on two lines is held
            // twice.
            addSceneObject(*moduleState, file.c_str());
        }
    }
    return "";
}

bool runHeadlessSceneBuilder() {
    if (!moduleState || !moduleState->fileRequest || !editedInstance) return false;
    char name[32] = "*.txt", path[1024] = "", settingsFile[1024] = "";
    if (!moduleState->fileRequest("Scene builder settings", name, path, settingsFile, sizeof settingsFile))
        return false;
    settingsFile[sizeof settingsFile - 1] = '\0';

    std::ifstream in(settingsFile, std::ios::binary);
    if (!in) {
        reportError(settingsFile, "failed to open the scene builder settings");
        return true;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string problem = applySceneBuilderSettings(text.str(), settingsFile);
    if (!problem.empty()) {
        reportError(problem.c_str(), "The scene was not written.");
        return true;
    }
    // "make scene".
    if (moduleState->sceneObjectCount == 0) {
        // The count covers the whole kept list, so objects picked in an earlier run are enough to
        // get past this.
        reportError("Select objects for scene first.", "");
        return true;
    }
    char sceneName[260] = "*.lws", scenePath[260] = "", sceneFile[260] = "";
    if (!moduleState->fileRequest("Save scene filename", sceneName, scenePath, sceneFile, sizeof sceneFile))
        sceneFile[0] = '\0';  // cancelled: the writer then makes no file
    sceneFile[sizeof sceneFile - 1] = '\0';
    writeScene(sceneFile);
    return true;
}

}  // namespace zelvar
