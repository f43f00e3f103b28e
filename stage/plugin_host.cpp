/*
 * Takes the handler plug-ins of a scene through their life. createAll activates a server, creates
 * an instance and loads its settings; saveAll writes the settings back to where they came from;
 * destroyAll, which the destructor also calls, ends the instances. The small source and sink
 * structs are the callbacks a module reads and writes through: text lines in scene mode, raw bytes
 * in object mode. A HandlerCall marks which handler is running while its slots are called. Errors
 * go to the report callback, and the remaining handlers carry on.
 */
#include "stage/plugin_host.h"

#include "stage/error.h"

#include <algorithm>
#include <cstring>

namespace stage {

// activate() looks servers up under this text. The same spellings appear in createAll(), which
// turns a block's class name back into a HandlerClass.
const char *className(HandlerClass c) {
    switch (c) {
        case HandlerClass::Displacement: return "DisplacementHandler";
        case HandlerClass::Shader: return "ShaderHandler";
        case HandlerClass::ItemMotion: return "ItemMotionHandler";
    }
    return "";
}

const char *interfaceClassName(HandlerClass c) {
    switch (c) {
        case HandlerClass::Displacement: return "DisplacementInterface";
        case HandlerClass::Shader: return "ShaderInterface";
        case HandlerClass::ItemMotion: return "ItemMotionInterface";
    }
    return "";
}

int32_t SceneLoadSource::read(void *self, char *buffer, int32_t max) {
    auto *s = static_cast<SceneLoadSource *>(self);
    // -1 marks the end; an empty line returns 0, so the two stay distinct.
    if (s->next >= s->lines.size() || max <= 0 || !buffer) return -1;
    const std::string &l = s->lines[s->next++];
    // One byte is kept for the NUL. A 10-character line read with max 8 gives 7 characters and
    // returns 7; the next call starts on the next line.
    size_t n = std::min(l.size(), static_cast<size_t>(max - 1));
    std::memcpy(buffer, l.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

int32_t ObjectLoadSource::read(void *self, char *buffer, int32_t max) {
    auto *s = static_cast<ObjectLoadSource *>(self);
    if (s->next >= s->bytes.size() || max <= 0 || !buffer) return -1;
    // A block may take several calls: 10 bytes with max 4 come as 4, 4 and 2, then -1. No NUL is
    // added, since the data is binary.
    size_t n = std::min(s->bytes.size() - s->next, static_cast<size_t>(max));
    std::memcpy(buffer, s->bytes.data() + s->next, n);
    s->next += n;
    return static_cast<int32_t>(n);
}

void SceneSaveSink::write(void *self, const char *text, int32_t length) {
    auto *s = static_cast<SceneSaveSink *>(self);
    if (!text) return;
    // A negative length means NUL-terminated text. Otherwise the length is an upper bound: the
    // line still stops at the first NUL inside it.
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    std::string line(text, std::find(text, text + n, '\0'));
    // One write is one line; a line end the module sent along would break the file.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    s->lines.push_back(std::move(line));
}

void ObjectSaveSink::write(void *self, const char *text, int32_t length) {
    auto *s = static_cast<ObjectSaveSink *>(self);
    // Here zero bytes are data, so the length alone decides how much is kept.
    if (!text || length <= 0) return;
    s->bytes.insert(s->bytes.end(), text, text + length);
}

// The registry, the services and the scene are held by reference and must outlive the host.
PluginHost::PluginHost(PluginRegistry &registry, HostServices &services, SceneRuntime &scene, HandlerReport report,
                       std::string configFile)
    : registry_(registry),
      services_(services),
      scene_(scene),
      report_(std::move(report)),
      configFile_(std::move(configFile)) {}

PluginHost::~PluginHost() { destroyAll(); }

// True means h holds a live instance that destroyAll must end. On false the failure has been
// reported and the caller drops h.
bool PluginHost::activate(HandlerInstance &h) {
    HandlerCall call(h);
    ServerRef ref;
    try {
        ref = registry_.find(className(h.cls), h.server);
    } catch (const StageError &e) {
        report_(h, "load", e.what());
        return false;
    }
    if (!ref.activate) {
        report_(h, "activate", ("no such server in the plug-in list " + configFile_).c_str());
        return false;
    }
    h.ref = ref;
    // The module fills the callback table of its own class inside h; the tables of the other two
    // classes stay zeroed.
    void *local = h.cls == HandlerClass::Displacement ? static_cast<void *>(&h.displacement)
        : h.cls == HandlerClass::Shader               ? static_cast<void *>(&h.shader)
                                                      : static_cast<void *>(&h.motion);
    int32_t r = ref.activate(HANDLER_VERSION, services_.globalFunction(), local, ref.module->serverData());
    if (r != AFUNC_OK) {
        static const char *codes[] = {"ok", "unsupported version", "a global service is missing", "refused"};
        std::string why = std::string("activation returned ") + std::to_string(r) +
            (r >= 0 && r <= 3 ? std::string(" (") + codes[r] + ")" : std::string());
        report_(h, "activate", why.c_str());
        return false;
    }
    LWInstance (*create)() = h.cls == HandlerClass::Displacement ? h.displacement.create
        : h.cls == HandlerClass::Shader                          ? h.shader.create
                                                                 : h.motion.create;
    // A module may leave create empty, which ends in the same report as a create that returns
    // null.
    h.instance = create ? create() : nullptr;
    if (!h.instance) {
        report_(h, "create", "no instance was made");
        return false;
    }
    return true;
}

// A null block means a surface shader, whose settings come from the surface's chunks.
void PluginHost::load(HandlerInstance &h, const PluginBlock *block) {
    HandlerCall call(h);
    LWError (*loadSlot)(LWInstance, const LWLoadState *) = h.cls == HandlerClass::Displacement ? h.displacement.load
        : h.cls == HandlerClass::Shader                                                        ? h.shader.load
                                                                                               : h.motion.load;
    if (!loadSlot) return;
    LWError e = nullptr;
    if (block) {
        SceneLoadSource src;
        src.lines.push_back(block->header);
        src.lines.insert(src.lines.end(), block->lines.begin(), block->lines.end());
        LWLoadState state{LWIO_SCENE, &src, SceneLoadSource::read};
        e = loadSlot(h.instance, &state);
    } else {
        const LwobSurface &surf = h.item->geometry->surfaces[static_cast<size_t>(h.surface)];
        auto shaders = surfaceShaders(surf);
        ObjectLoadSource src;
        const SurfaceShader &sh = shaders[static_cast<size_t>(h.shaderNumber)];
        // A shader without stored data keeps an empty source, whose first read returns -1.
        if (sh.sdatChunk >= 0) src.bytes = surf.chunks[static_cast<size_t>(sh.sdatChunk)].data;
        LWLoadState state{LWIO_OBJECT, &src, ObjectLoadSource::read};
        e = loadSlot(h.instance, &state);
    }
    // A load error is reported and no more: the instance still joins the list.
    if (e) report_(h, "load", e);
}

void PluginHost::createAll() {
    for (ItemState &s : scene_.items()) {
        SceneItem &item = scene_.document().items[s.index];
        // The object file is read at its LoadObject line, surfaces and their shaders with it, so
        // the shaders load before the item's plug-in blocks (which may change what a shader set).
        if (s.geometry)
            for (size_t surf = 0; surf < s.geometry->surfaces.size(); ++surf) {
                auto shaders = surfaceShaders(s.geometry->surfaces[surf]);
                for (size_t n = 0; n < shaders.size(); ++n) {
                    HandlerInstance h;
                    h.cls = HandlerClass::Shader;
                    h.server = shaders[n].server;
                    h.itemName = item.name;
                    // Points into scene_.items(), whose elements must stay in place while the
                    // instance lives.
                    h.item = &s;
                    h.surface = static_cast<int>(surf);
                    h.shaderNumber = static_cast<int>(n);
                    h.place = s.objectFile + ": surface \"" + s.geometry->surfaces[surf].name + "\"";
                    h.who = "ShaderHandler " + h.server + " on " + item.name;
                    if (!activate(h)) continue;
                    load(h, nullptr);
                    // Copied once the HandlerCalls inside activate() and load() have ended, so no
                    // pointer to this local h is left behind.
                    instances_.push_back(h);
                }
            }
        for (size_t k = 0; k < item.plugins.size(); ++k) {
            const PluginBlock &b = item.plugins[k];
            HandlerInstance h;
            h.cls = b.className == "DisplacementHandler" ? HandlerClass::Displacement
                : b.className == "ShaderHandler"         ? HandlerClass::Shader
                                                         : HandlerClass::ItemMotion;
            h.server = b.server;
            h.itemName = item.name;
            h.item = &s;
            h.pluginIndex = static_cast<int>(k);
            h.place = item.file + ":" + std::to_string(b.line);
            h.who = b.className + " " + b.server + " on " + item.name;
            if (!activate(h)) continue;
            load(h, &b);
            instances_.push_back(h);
        }
    }
}

void PluginHost::saveAll() {
    for (HandlerInstance &h : instances_) {
        LWError (*saveSlot)(LWInstance, const LWSaveState *) = h.cls == HandlerClass::Displacement ? h.displacement.save
            : h.cls == HandlerClass::Shader                                                        ? h.shader.save
                                                                                                   : h.motion.save;
        if (!saveSlot) continue;
        HandlerCall call(h);
        // The plugin index tells the two homes apart, not the class: a ShaderHandler can also come
        // from a scene block.
        if (h.pluginIndex >= 0) {
            SceneSaveSink sink;
            LWSaveState state{LWIO_SCENE, &sink, SceneSaveSink::write};
            if (LWError e = saveSlot(h.instance, &state)) {
                report_(h, "save", e);
                continue;  // a refused save keeps the lines the block had
            }
            PluginBlock &b = scene_.document().items[h.item->index].plugins[static_cast<size_t>(h.pluginIndex)];
            // The whole block is replaced: the header is rebuilt, the body comes from the sink,
            // and what was kept about the old line ends goes with the old lines.
            b.header = pluginHeader(b);
            b.headerEnd.clear();
            b.lines = std::move(sink.lines);
            b.lineEnds.clear();
        } else {
            ObjectSaveSink sink;
            LWSaveState state{LWIO_OBJECT, &sink, ObjectSaveSink::write};
            if (LWError e = saveSlot(h.instance, &state)) {
                report_(h, "save", e);
                continue;
            }
            LwobSurface &surf = h.item->geometry->surfaces[static_cast<size_t>(h.surface)];
            // The shaders are listed afresh, as an earlier save may have changed the surface's
            // chunks. The old data is replaced after a successful save, so a refused one leaves it
            // alone.
            setShaderData(surf, surfaceShaders(surf)[static_cast<size_t>(h.shaderNumber)], std::move(sink.bytes));
        }
    }
}

void PluginHost::destroyAll() {
    for (HandlerInstance &h : instances_) {
        void (*destroy)(LWInstance) = h.cls == HandlerClass::Displacement ? h.displacement.destroy
            : h.cls == HandlerClass::Shader                               ? h.shader.destroy
                                                                          : h.motion.destroy;
        HandlerCall call(h);
        if (destroy && h.instance) destroy(h.instance);
        h.instance = nullptr;
    }
    // Emptied so that the destructor, or a second call, does not destroy an instance twice.
    instances_.clear();
}

}  // namespace stage
