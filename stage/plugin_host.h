// Handler instances of a scene: activated, created, loaded from their scene blocks or surface
// data, saved, and destroyed, as the host does it.
#pragma once

#include "host/lwhost.h"
#include "stage/module_loader.h"
#include "stage/scene_runtime.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace stage {

enum class HandlerClass { Displacement, Shader, ItemMotion };

struct HandlerInstance {
    HandlerClass cls = HandlerClass::Displacement;
    std::string server;
    std::string itemName;
    ServerRef ref;
    ItemState *item = nullptr;
    LWInstance instance = nullptr;
    DisplacementHandler displacement{};
    ShaderHandler shader{};
    ItemMotionHandler motion{};
    // Where its settings live: a scene block (plugin index on the item) or a surface shader.
    int pluginIndex = -1;
    int surface = -1;  // index into the object's surfaces
    int shaderNumber = -1;  // which SHDR of that surface
    // For what it reports: where its settings are ("scene.lws:12", or the object file and the
    // surface) and what it is ("DisplacementHandler ZELVAR on ground.lwo").
    std::string place, who;
};

// Error texts of handlers, with the slot that returned them; they never stop the run.
using HandlerReport = std::function<void(const HandlerInstance &, const char *slot, const char *text)>;

// While it lives, the handler whose slot runs: what the slot sends through the host's message
// service is that handler's.
class HandlerCall {
public:
    explicit HandlerCall(const HandlerInstance &h) : previous_(current_) { current_ = &h; }
    ~HandlerCall() { current_ = previous_; }
    HandlerCall(const HandlerCall &) = delete;
    HandlerCall &operator=(const HandlerCall &) = delete;
    static const HandlerInstance *current() { return current_; }

private:
    const HandlerInstance *previous_;
    static inline const HandlerInstance *current_ = nullptr;
};

// The lines a scene-mode load state hands out: the header first, then the body, then -1.
struct SceneLoadSource {
    std::vector<std::string> lines;
    size_t next = 0;
    static int32_t read(void *self, char *buffer, int32_t max);
};
struct ObjectLoadSource {
    std::vector<uint8_t> bytes;
    size_t next = 0;
    static int32_t read(void *self, char *buffer, int32_t max);
};
struct SceneSaveSink {
    std::vector<std::string> lines;
    static void write(void *self, const char *text, int32_t length);
};
struct ObjectSaveSink {
    std::vector<uint8_t> bytes;
    static void write(void *self, const char *text, int32_t length);
};

class PluginHost {
public:
    // `configFile` names the plug-in list in what is reported about servers it lacks.
    PluginHost(PluginRegistry &registry, HostServices &services, SceneRuntime &scene, HandlerReport report,
               std::string configFile = "LW.CFG");
    ~PluginHost();  // destroys every instance
    PluginHost(const PluginHost &) = delete;
    PluginHost &operator=(const PluginHost &) = delete;

    // Creates and loads the instance of every handler block and every surface shader. Servers
    // missing from LW.CFG or refusing activation are reported and left out.
    void createAll();
    std::vector<HandlerInstance> &instances() { return instances_; }
    // Saves every scene-block instance into the document's blocks, and surface shaders into the
    // objects' surfaces.
    void saveAll();
    void destroyAll();
    const HandlerReport &report() const { return report_; }

private:
    bool activate(HandlerInstance &h);
    void load(HandlerInstance &h, const PluginBlock *block);
    PluginRegistry &registry_;
    HostServices &services_;
    SceneRuntime &scene_;
    HandlerReport report_;
    std::string configFile_;
    std::vector<HandlerInstance> instances_;
};

const char *className(HandlerClass c);
const char *interfaceClassName(HandlerClass c);

}  // namespace stage
