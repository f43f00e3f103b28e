// stage: the host stand-in's command line.
#include "stage/bake.h"
#include "stage/error.h"
#include "stage/frame_loop.h"
#include "stage/lwob.h"
#include "stage/lwsc.h"
#include "stage/module_loader.h"
#include "stage/outputs.h"
#include "stage/plugin_config.h"
#include "stage/plugin_host.h"
#include "stage/program_path.h"
#include "stage/qmf.h"
#include "stage/render.h"
#include "stage/scene_runtime.h"
#include "stage/services.h"
#include "stage/window_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

using stage::StageError;

const char usage[] =
    "usage: stage servers [--config LW.CFG]\n"
    "       stage run SCENE.lws [--frames A-B] [--config LW.CFG] [--render DIR] [--size WxH]\n"
    "                 [--positions F.csv] [--items F.csv] [--shading F.csv] [--save F.lws] [--save-objects DIR]\n"
    "                 [--answer PATH]... [--merge B.lws] [--bake F.qmf [--layout 0|1] [--bake-object N]]\n"
    "       stage panel SCENE.lws --item N --server NAME [--frames A-B] [--config LW.CFG] [--save F.lws]\n"
    "                 [--save-objects DIR] [--answer PATH]...\n"
    "       stage info FILE\n";

struct Options {
    std::vector<std::string> positional;
    std::optional<std::string> config, render, positions, items, shading, save, saveObjects, merge, bake, frames, size,
        server;
    std::vector<std::string> answers;
    int layout = 0, bakeObject = 0, item = 0;
};

int parseInt(const std::string &option, const std::string &v) {
    char *end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    if (v.empty() || *end) throw StageError("stage: " + option + " \"" + v + "\" is not a whole number");
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw StageError("stage: " + option + " \"" + v + "\" is out of range");
    return static_cast<int>(n);
}

Options parse(const std::vector<std::string> &args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw StageError("stage: " + a + " needs a value");
            return args[++i];
        };
        if (a == "--config")
            o.config = value();
        else if (a == "--render")
            o.render = value();
        else if (a == "--positions")
            o.positions = value();
        else if (a == "--items")
            o.items = value();
        else if (a == "--shading")
            o.shading = value();
        else if (a == "--save")
            o.save = value();
        else if (a == "--save-objects")
            o.saveObjects = value();
        else if (a == "--merge")
            o.merge = value();
        else if (a == "--bake")
            o.bake = value();
        else if (a == "--frames")
            o.frames = value();
        else if (a == "--size")
            o.size = value();
        else if (a == "--server")
            o.server = value();
        else if (a == "--answer")
            o.answers.push_back(value());
        else if (a == "--layout")
            o.layout = parseInt(a, value());
        else if (a == "--bake-object")
            o.bakeObject = parseInt(a, value());
        else if (a == "--item")
            o.item = parseInt(a, value());
        else if (a.rfind("--", 0) == 0)
            throw StageError("stage: unknown option \"" + a + "\"");
        else
            o.positional.push_back(a);
    }
    if (o.layout != 0 && o.layout != 1) throw StageError("stage: --layout must be 0 or 1");
    return o;
}

std::filesystem::path configPath(const Options &o) {
    return o.config ? std::filesystem::path(*o.config) : stage::defaultConfigPath(stage::programDirectory());
}

int listServers(const Options &o) {
    if (!o.positional.empty()) throw StageError("stage servers: unexpected argument \"" + o.positional[0] + "\"");
    stage::PluginRegistry registry(stage::readPluginConfig(configPath(o)));
    registry.loadAll();
    for (const stage::PluginEntry &e : registry.entries())
        std::printf("%-22s %-20s %s\n", e.className.c_str(), e.server.c_str(), e.resolvedPath.c_str());
    return 0;
}

class ProgressBar {
public:
    ProgressBar() : enabled_(isatty(fileno(stderr)) != 0) {}
    void operator()(long long done, long long total) {
        if (!enabled_ || total <= 0) return;
        long long width = 40, filled = done * width / total;
        std::fprintf(stderr, "\r[%s%s] %lld/%lld", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), ' ').c_str(), done, total);
        if (done == total) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    bool enabled_;
};

stage::FrameRange frameRange(const Options &o, const stage::SceneDocument &doc) {
    stage::FrameRange r{doc.firstFrame, doc.lastFrame, doc.frameStep};
    if (o.frames) {
        const std::string &f = *o.frames;
        size_t dash = f.find('-', 1);
        if (dash == std::string::npos) {
            r.first = r.last = parseInt("--frames", f);
        } else {
            r.first = parseInt("--frames", f.substr(0, dash));
            r.last = parseInt("--frames", f.substr(dash + 1));
        }
        if (r.last < r.first) throw StageError("stage: --frames " + f + " ends before it starts");
    }
    return r;
}

// Saves every plug-in's settings, then writes the scene and the objects as asked. Objects keep
// their file names; each is written once even when several items load it.
void saveOutputs(const Options &o, stage::SceneRuntime &scene, stage::PluginHost &plugins) {
    if (!o.save && !o.saveObjects) return;
    plugins.saveAll();
    if (o.save) stage::writeScene(*o.save, scene.document());
    if (o.saveObjects) {
        std::filesystem::path dir = *o.saveObjects;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (!std::filesystem::is_directory(dir))
            throw StageError(dir.string() + ": cannot create the folder for objects");
        std::vector<std::string> written;
        for (stage::ItemState *obj : scene.objects()) {
            if (!obj->geometry) continue;
            std::string name = std::filesystem::path(obj->objectFile).filename().string();
            if (std::find(written.begin(), written.end(), name) != written.end()) continue;
            written.push_back(name);
            stage::writeLwob(dir / name, *obj->geometry);
        }
    }
}

// Everything a loaded scene needs: services, modules, the window and the handler instances.
// Members are destroyed in reverse: instances first, then modules shut down, then services.
struct Session {
    stage::HostServices services;
    stage::WindowHost window;
    std::unique_ptr<stage::SceneRuntime> scene;
    std::unique_ptr<stage::PluginRegistry> registry;
    std::unique_ptr<stage::PluginHost> plugins;

    Session(const Options &o, const std::string &sceneFile) {
        services.setFileAnswers(o.answers);
        services.setDisplay(window.instance(), window.window());
        scene = std::make_unique<stage::SceneRuntime>(sceneFile);
        if (o.merge) {
            stage::SceneDocument other = stage::readScene(*o.merge);
            scene->merge(other, std::filesystem::absolute(std::filesystem::path(*o.merge)).parent_path());
        }
        services.setScene(scene.get());
        registry = std::make_unique<stage::PluginRegistry>(stage::readPluginConfig(configPath(o)));
        plugins = std::make_unique<stage::PluginHost>(*registry, services, *scene, stage::printReport(stderr));
        plugins->createAll();
        window.watchModules(registry->modules());
    }
    ~Session() {
        plugins.reset();
        registry.reset();
        services.setScene(nullptr);
    }
};

int runScene(const Options &o) {
    if (o.positional.size() != 1) throw StageError("stage run: give one scene file");
    int width = 640, height = 480;
    if (o.size) {
        size_t x = o.size->find('x');
        if (x == std::string::npos) throw StageError("stage: --size " + *o.size + " is not WxH");
        width = parseInt("--size", o.size->substr(0, x));
        height = parseInt("--size", o.size->substr(x + 1));
        if (width < 1 || height < 1 || width > 16384 || height > 16384)
            throw StageError("stage: --size " + *o.size + " is outside 1x1 to 16384x16384");
    }
    Session session(o, o.positional[0]);
    stage::SceneRuntime &scene = *session.scene;
    stage::FrameRange range = frameRange(o, scene.document());
    std::vector<std::unique_ptr<stage::CsvSink>> csv;
    std::vector<stage::FrameSink *> sinks;
    if (o.positions) csv.push_back(std::make_unique<stage::CsvSink>(*o.positions, stage::CsvSink::Positions));
    if (o.items) csv.push_back(std::make_unique<stage::CsvSink>(*o.items, stage::CsvSink::Items));
    if (o.shading) csv.push_back(std::make_unique<stage::CsvSink>(*o.shading, stage::CsvSink::Shading));
    for (auto &c : csv) sinks.push_back(c.get());
    std::unique_ptr<stage::RenderSink> render;
    if (o.render) {
        if (!stage::sceneCamera(scene, 0))
            throw StageError(o.positional[0] + ": the scene has no camera to render from");
        render = std::make_unique<stage::RenderSink>(*o.render, width, height);
        sinks.push_back(render.get());
    }
    std::unique_ptr<stage::BakeSink> bake;
    if (o.bake) {
        int n = o.bakeObject;
        if (n == 0) {
            for (const stage::HandlerInstance &h : session.plugins->instances())
                if (h.cls == stage::HandlerClass::Displacement) {
                    n = h.item->objectNumber;
                    break;
                }
            if (n == 0)
                throw StageError(o.positional[0] +
                                 ": no object has a displacement plug-in to bake; name one with --bake-object");
        }
        stage::ItemState *obj = scene.object(n);
        if (!obj || !obj->geometry)
            throw StageError(o.positional[0] + ": --bake-object " + std::to_string(n) +
                             " is not an object with points");
        bake = std::make_unique<stage::BakeSink>(*o.bake, n, o.layout);
        sinks.push_back(bake.get());
    }
    ProgressBar bar;
    stage::runFrames(scene, *session.plugins, stage::planFrames(scene.document(), range), sinks, session.window,
                     std::ref(bar));
    for (auto &c : csv) c->close();
    if (bake) bake->finish();
    saveOutputs(o, scene, *session.plugins);
    return 0;
}

int runPanel(const Options &o) {
    if (o.positional.size() != 1) throw StageError("stage panel: give one scene file");
    if (!o.server) throw StageError("stage panel: --server NAME is needed");
    Session session(o, o.positional[0]);
    stage::SceneRuntime &scene = *session.scene;
    if (o.item < 1 || static_cast<size_t>(o.item) > scene.items().size())
        throw StageError("stage panel: --item " + std::to_string(o.item) + " is not an item of the scene (1 to " +
                         std::to_string(scene.items().size()) + ")");
    stage::ItemState *item = &scene.items()[static_cast<size_t>(o.item - 1)];
    stage::HandlerInstance *target = nullptr;
    for (stage::HandlerInstance &h : session.plugins->instances())
        if (h.item == item && h.server == *o.server) {
            target = &h;
            break;
        }
    if (!target)
        throw StageError(o.positional[0] + ": item " + std::to_string(o.item) +
                         " has no plug-in instance of server \"" + *o.server + "\"");
    stage::ServerRef ui = session.registry->find(stage::interfaceClassName(target->cls), *o.server);
    if (!ui.activate)
        throw StageError("stage panel: the plug-in list has no " + std::string(stage::interfaceClassName(target->cls)) +
                         " \"" + *o.server + "\"");
    // The frames asked for are played first, so the panel edits particles that exist.
    if (o.frames) {
        ProgressBar bar;
        stage::runFrames(scene, *session.plugins, stage::planFrames(scene.document(), frameRange(o, scene.document())),
                         {}, session.window, std::ref(bar));
    } else {
        scene.setCurrentTime(scene.document().firstFrame / scene.document().framesPerSecond);
    }
    int32_t r =
        ui.activate(HANDLER_VERSION, session.services.globalFunction(), target->instance, ui.module->serverData());
    std::printf("%s %s: activation returned %d\n", stage::interfaceClassName(target->cls), o.server->c_str(), r);
    saveOutputs(o, scene, *session.plugins);
    return r == AFUNC_OK ? 0 : 1;
}

int info(const Options &o) {
    if (o.positional.size() != 1) throw StageError("stage info: give one file");
    const std::string &file = o.positional[0];
    std::vector<uint8_t> bytes = stage::readBytes(file);
    if (stage::looksLikeLwob(bytes)) {
        stage::LwobObject obj = stage::parseLwob(bytes, file);
        size_t details = 0, onePoint = 0;
        for (const auto &p : obj.polygons) {
            details += p.details.size();
            onePoint += p.points.size() == 1;
        }
        std::printf(
            "%s: LWOB object\npoints %zu\npolygons %zu\none-point polygons %zu\ndetail polygons %zu\nsurfaces %zu\n",
            file.c_str(), obj.points.size(), obj.polygons.size(), onePoint, details, obj.surfaceNames.size());
        for (const auto &s : obj.surfaces) {
            std::printf("surface %s:", s.name.c_str());
            for (const auto &c : s.chunks) std::printf(" %s", c.id.c_str());
            std::printf("\n");
            for (const auto &sh : stage::surfaceShaders(s))
                std::printf("  shader %s, %zu data bytes\n", sh.server.c_str(),
                            sh.sdatChunk >= 0 ? s.chunks[static_cast<size_t>(sh.sdatChunk)].data.size() : size_t{0});
        }
        return 0;
    }
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "FORM", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "QMFD", 4) == 0) {
        stage::QmfFile q = stage::parseQmf(bytes, file, false);
        std::printf("%s: QMF motion file\nparticles %u\nframes %zu\nlayout %d\n", file.c_str(), q.particleCount,
                    q.recordsInFrame.size(), q.layout);
        return 0;
    }
    std::string text(bytes.begin(), bytes.end());
    if (stage::looksLikeScene(text)) {
        stage::SceneDocument doc = stage::parseScene(text, file);
        size_t objects = 0, lights = 0, cameras = 0, plugins = 0;
        for (const auto &it : doc.items) {
            objects += it.kind == stage::ItemKind::Object;
            lights += it.kind == stage::ItemKind::Light;
            cameras += it.kind == stage::ItemKind::Camera;
            plugins += it.plugins.size();
        }
        std::printf(
            "%s: LWSC scene\nframes %d-%d step %d at %.9g per second\nobjects %zu\nlights %zu\ncameras %zu\nplug-ins "
            "%zu\n",
            file.c_str(), doc.firstFrame, doc.lastFrame, doc.frameStep, doc.framesPerSecond, objects, lights, cameras,
            plugins);
        int n = 0;
        for (const auto &it : doc.items) {
            std::printf("item %d: %s %s", ++n,
                        it.kind == stage::ItemKind::Object      ? "object"
                            : it.kind == stage::ItemKind::Light ? "light"
                                                                : "camera",
                        it.name.c_str());
            if (it.parent) std::printf(", parent %d", it.parent);
            std::printf(", %zu keys", it.motion.keys.size());
            for (const auto &b : it.plugins) std::printf(", %s %s", b.className.c_str(), b.server.c_str());
            std::printf("\n");
        }
        return 0;
    }
    throw StageError(file + ": neither an LWOB object, an LWSC scene nor a QMF file");
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string command = args.front();
    args.erase(args.begin());
    try {
        Options o = parse(args);
        if (command == "servers") return listServers(o);
        if (command == "run") return runScene(o);
        if (command == "panel") return runPanel(o);
        if (command == "info") return info(o);
        std::fprintf(stderr, "stage: unknown command \"%s\"\n%s", command.c_str(), usage);
        return 2;
    } catch (const StageError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "stage: %s\n", e.what());
        return 1;
    }
}
