// LWSC version 1 scene text: the items, motions and plug-in blocks stage acts on, and every
// other line kept in place so that a saved scene gives back what was read.
#pragma once

#include "stage/motion.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stage {

enum class ItemKind { Object, Light, Camera };

struct PluginBlock {
    std::string className;
    int number = 1;
    std::string server;
    std::string header;  // the block's own first line, as read
    std::vector<std::string> lines;  // body, without line ends
    // Line ends as read; lines without one (written anew) take the scene's own.
    std::string headerEnd;
    std::vector<std::string> lineEnds;
    int line = 0;  // where the header stood
};

// One line of an item's section (or of the scene's top), in file order.
struct SceneLine {
    enum Kind { Text, Parent, Target, Plugin } kind = Text;
    std::string text;  // Text, and the original of Parent/Target
    int value = 0;  // Parent/Target: the object number; Plugin: index into the item's plugins
    std::string end;  // the line end it had ("\n", "\r\n" or "" at the end of the file)
};

struct SceneItem {
    ItemKind kind = ItemKind::Object;
    std::string name;
    std::string objectPath;  // LoadObject path as written; empty for null objects
    bool isNull = false;
    Motion motion;
    int parent = 0;  // object number from 1; 0 none
    int target = 0;
    int parentRead = 0, targetRead = 0;  // as the file had them: lines are written anew only when changed
    Vec3 pivot{0, 0, 0};
    double zoom = 3.2;
    int lineSize = 0;  // Particle/LineSize
    std::vector<PluginBlock> plugins;
    std::vector<SceneLine> lines;
    std::string file;  // the scene file it was read from, and its first line there
    int line = 0;
};

struct SceneDocument {
    std::string fileName;
    std::vector<SceneLine> top;  // lines before the first item
    std::vector<SceneItem> items;  // in file order
    int firstFrame = 1, lastFrame = 1, frameStep = 1;
    double framesPerSecond = 30.0;
    std::string newline = "\n";  // of the first line; used for lines stage writes anew
    std::optional<Vec3> backdrop;  // BackdropColor, 0 to 1

    // Objects numbered from 1 in file order (ParentObject counts them so).
    std::vector<size_t> objectIndices() const;
};

// Throws StageError "<file>:<line>: <problem>".
SceneDocument parseScene(const std::string &text, const std::string &fileName);
SceneDocument readScene(const std::filesystem::path &file);

// Plug-in blocks are written from `plugins` (header anew when the block was saved), every other
// line as it was read.
std::string sceneText(const SceneDocument &doc);
void writeScene(const std::filesystem::path &file, const SceneDocument &doc);

// "Plugin <class> <n> <server>" for a block.
std::string pluginHeader(const PluginBlock &b);

bool looksLikeScene(const std::string &text);

}  // namespace stage
