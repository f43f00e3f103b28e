// stage: the host stand-in's command line.
#include "stage/bake.h"
#include "stage/command_line.h"
#include "stage/console.h"
#include "stage/error.h"
#include "stage/frame_loop.h"
#include "stage/interchange.h"
#include "stage/lwob.h"
#include "stage/lwsc.h"
#include "stage/module_loader.h"
#include "stage/outputs.h"
#include "stage/plugin_config.h"
#include "stage/plugin_host.h"
#include "stage/program_path.h"
#include "stage/qmf.h"
#include "stage/render.h"
#include "stage/run_report.h"
#include "stage/scene_runtime.h"
#include "stage/services.h"
#include "stage/window_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using stage::Options;
using stage::StageError;
using stage::UsageError;

// Paths on the command line are the shell's, while the plug-ins run in the scene's folder:
// every one is made absolute before stage changes folder. What stage reports of its outputs
// names them as they were typed.
std::vector<std::pair<std::string, std::string>> typedPaths;

// Turns an absolute path recorded by makePathsAbsolute back into what was typed. The match is on
// the exact string, so callers must pass the option's value unaltered; a path that was never
// recorded comes back as it is.
std::string asTyped(const std::string &path) {
    for (const auto &[absolute, typed] : typedPaths)
        if (absolute == path) return typed;
    return path;
}

// Rewrites the path options in place. Positional arguments stay as typed, so a Session has to load
// its scene before it changes folder.
void makePathsAbsolute(Options &o) {
    auto absolute = [](std::optional<std::string> &p) {
        if (!p || p->empty()) return;
        // The normalising works on the text alone: with /home/u current, "a/../out.csv" becomes
        // "/home/u/out.csv" without asking the disk about links. The pair is stored before p is
        // overwritten, since p still holds the typed text here.
        std::string a = fs::absolute(*p).lexically_normal().string();
        typedPaths.emplace_back(a, *p);
        p = a;
    };
    // A new option that holds a path belongs in this list; left out, it would be resolved against
    // the plug-ins' folder.
    for (auto *p : {&o.config, &o.content, &o.render, &o.positions, &o.items, &o.shading, &o.save, &o.saveObjects,
                    &o.merge, &o.bake, &o.interchange.pc2, &o.interchange.mdd, &o.interchange.ply})
        absolute(*p);
    // Answers are not recorded for asTyped. An empty one is kept in its place, so the answers
    // after it do not move up.
    for (std::string &a : o.answers)
        if (!a.empty()) a = fs::absolute(a).lexically_normal().string();
}

// The default is made absolute here; a path given with the option already is. Session calls this
// before it enters the plug-ins' folder.
fs::path configPath(const Options &o) {
    return o.config ? fs::path(*o.config) : fs::absolute(stage::defaultConfigPath(stage::programDirectory()));
}

// While it lives, the plug-ins' current folder; the one before is current again after.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path &folder) {
        std::error_code ec;
        // The next call resets ec, so only a failure to enter `folder` throws. If the current
        // folder could not be read, previous_ stays empty and the destructor leaves the folder as
        // it is.
        previous_ = fs::current_path(ec);
        fs::current_path(folder, ec);
        if (ec) throw StageError(folder.string() + ": cannot work in this folder: " + ec.message());
    }
    ~WorkingFolder() {
        // The error_code form is used because a destructor may run while another exception
        // unwinds, when a second throw would end the program.
        std::error_code ec;
        if (!previous_.empty()) fs::current_path(previous_, ec);
    }
    // A copy would switch the folder back a second time, when the first of the two is destroyed.
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

private:
    fs::path previous_;
};

// Starts from the scene's own range. --frames replaces first and last only, so the scene's frame
// step still applies to the range asked for.
stage::FrameRange frameRange(const Options &o, const stage::SceneDocument &doc) {
    stage::FrameRange r{doc.firstFrame, doc.lastFrame, doc.frameStep};
    if (o.frames) {
        const std::string &f = *o.frames;
        // The search starts at 1 so that a leading minus is taken as a sign: "-5-10" splits at
        // index 2 into -5 and 10, "-10--5" at index 3 into -10 and -5, and "7" has no dash and
        // gives 7 to 7.
        size_t dash = f.find('-', 1);
        if (dash == std::string::npos) {
            r.first = r.last = stage::parseInt("--frames", f);
        } else {
            r.first = stage::parseInt("--frames", f.substr(0, dash));
            r.last = stage::parseInt("--frames", f.substr(dash + 1));
        }
        if (r.last < r.first) throw UsageError("stage: --frames " + f + " ends before it starts");
    }
    return r;
}

// Takes a steady clock, so a change of the system time during a run cannot distort the figure.
// 1.234 seconds give "1.23 s".
std::string secondsSince(std::chrono::steady_clock::time_point start) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f s",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return b;
}

// Everything a loaded scene needs: services, modules, the window and the handler instances.
// Members are destroyed in reverse: instances first, then modules shut down, then services.
struct Session {
    stage::HostServices services;
    stage::WindowHost window;
    std::unique_ptr<stage::SceneRuntime> scene;
    // Optional because it is entered only partway through the constructor, once the paths that
    // depend on the shell's folder have been used.
    std::optional<WorkingFolder> folder;
    std::unique_ptr<stage::PluginRegistry> registry;
    std::unique_ptr<stage::PluginHost> plugins;

    // A batch session (run) answers the modules' message boxes itself, each a problem; in a
    // panel session they are the user's.
    Session(const Options &o, stage::Console &console, stage::RunReport &report, bool batch) {
        services.setFileAnswers(o.answers);
        // The message handlers are installed before createAll, so that what plug-ins say while
        // their instances are created is caught too. They hold references to the console and the
        // report, which must therefore outlive the session.
        if (batch)
            window.answerMessageBoxes([&report](const std::string &title, const std::string &text) {
                std::string t = text;
                while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
                // Puts the text on one line: "Bad file\r\nRetry?\r\n" first loses its trailing
                // line end, then becomes "Bad file -- Retry?" once the "\n" is replaced and the
                // "\r" removed below.
                for (size_t at = t.find('\n'); at != std::string::npos; at = t.find('\n', at)) t.replace(at, 1, " -- ");
                t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
                // Null when the message comes from outside a handler call; the problem is then
                // reported with no place and no name.
                const stage::HandlerInstance *h = stage::HandlerCall::current();
                report.problem(h ? h->place : "", h ? h->who : "", "message box \"" + title + "\": " + t);
            });
        services.setDisplay(window.instance(), window.window());
        services.setMessageSink([&console, &report](const stage::HostMessage &m) {
            std::string text = m.text + (m.second.empty() ? "" : " -- " + m.second);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // Messages that are not errors are only printed; they do not become problems and so
            // leave the exit status alone.
            if (!m.error) return console.line("info: " + text);
            const stage::HandlerInstance *h = stage::HandlerCall::current();
            report.problem(h ? h->place : "", h ? h->who : "", "error message: " + text);
        });
        const std::string &sceneFile = o.positional[0];
        scene = std::make_unique<stage::SceneRuntime>(sceneFile);
        // Merging comes before the services and the plug-in host are given the scene, so both
        // start from the combined one.
        if (o.merge) scene->merge(stage::readScene(*o.merge), fs::path(*o.merge).parent_path());
        services.setScene(scene.get());
        const fs::path config = configPath(o);
        registry = std::make_unique<stage::PluginRegistry>(stage::readPluginConfig(config));
        // fs::absolute is evaluated before the folder changes, so a relative scene name still
        // counts from the shell's folder. From here on a relative path means the --content folder
        // or, without one, the scene's.
        folder.emplace(o.content ? fs::path(*o.content) : fs::absolute(sceneFile).parent_path());
        plugins = std::make_unique<stage::PluginHost>(
            *registry, services, *scene,
            [&report](const stage::HandlerInstance &h, const char *slot, const char *text) {
                const std::string what = std::string(slot) + ": " + text;
                // The fourth argument is a longer wording of the same problem, with the handler's
                // class and server in front.
                report.problem(h.place, h.who, what,
                               std::string(stage::className(h.cls)) + " " + h.server + ": " + what);
            },
            config.string());
        // Runs after the folder change, so plug-ins that open relative paths while being created
        // find them in the content folder.
        plugins->createAll();
        window.watchModules(registry->modules());
    }
    ~Session() {
        // Instances go before the modules whose code they run, and the services keep the scene
        // until both are gone. The pointer is cleared last because `scene` is destroyed soon
        // after, with the other members, while `services` outlives it.
        plugins.reset();
        registry.reset();
        services.setScene(nullptr);
    }
};

// Saves every plug-in's settings, then writes the scene and the objects as asked. Objects keep
// their file names; each is written once even when several items load it.
void saveOutputs(const Options &o, Session &session, stage::RunReport &report) {
    if (!o.save && !o.saveObjects) return;
    // Has to come before both writes: the scene text is written from the plug-in blocks, so
    // settings saved later would be missing from the file.
    session.plugins->saveAll();
    if (o.save) {
        try {
            stage::writeScene(*o.save, session.scene->document());
            report.written(asTyped(*o.save));
        } catch (const StageError &e) {
            // A failed write is reported and the work goes on, so the objects are still tried when
            // the scene could not be written.
            report.notWritten(asTyped(*o.save), e.what());
        }
    }
    if (o.saveObjects) {
        // `dir` is the absolute folder used for writing, `shown` the typed one used in the report.
        fs::path dir = *o.saveObjects, shown = asTyped(*o.saveObjects);
        std::error_code ec;
        fs::create_directories(dir, ec);
        // The test is whether the folder is there now, not whether it had to be created; ec only
        // supplies the reason for the message.
        if (!fs::is_directory(dir)) {
            report.notWritten(shown.string(), dir.string() + ": cannot create the folder for objects: " + ec.message());
            return;
        }
        std::vector<std::string> written;
        for (stage::ItemState *obj : session.scene->objects()) {
            if (!obj->geometry) continue;
            std::string name = fs::path(obj->objectFile).filename().string();
            if (std::find(written.begin(), written.end(), name) != written.end()) continue;
            // Noted before the write, so a file that fails is not tried and reported again for the
            // next item that loads it.
            written.push_back(name);
            try {
                stage::writeLwob(dir / name, *obj->geometry);
                report.written((shown / name).string());
            } catch (const StageError &e) {
                report.notWritten((shown / name).string(), e.what());
            }
        }
    }
}

// The returned callbacks keep references to both arguments. The first leaves a frame number set in
// the report, so after runFrames the caller clears it with setFrame(std::nullopt).
stage::FrameEvents frameEvents(stage::Console &console, stage::RunReport &report) {
    return {[&report](int f) { report.setFrame(f); },
            [&console](long long done, long long total, long long before) { console.progress(done, total, before); }};
}

// Plays the scene and writes the outputs; returns the closing line.
std::string runScene(const Options &o, stage::Console &console, stage::RunReport &report,
                     std::chrono::steady_clock::time_point start) {
    // What can be judged from the options alone is checked before the Session, so a mistyped
    // command ends without loading a module.
    if (o.positional.size() != 1) throw UsageError("stage run: give one scene file");
    int width = 640, height = 480;
    if (o.size) {
        // "1920x1080" splits at the x into 1920 and 1080. The limits are checked before any image
        // is made.
        size_t x = o.size->find('x');
        if (x == std::string::npos) throw UsageError("stage: --size " + *o.size + " is not WxH");
        width = stage::parseInt("--size", o.size->substr(0, x));
        height = stage::parseInt("--size", o.size->substr(x + 1));
        if (width < 1 || height < 1 || width > 16384 || height > 16384)
            throw UsageError("stage: --size " + *o.size + " is outside 1x1 to 16384x16384");
    }
    Session session(o, console, report, true);
    stage::SceneRuntime &scene = *session.scene;
    const stage::FramePlan plan = stage::planFrames(scene.document(), frameRange(o, scene.document()));
    int bakeObject = o.bakeObject;
    // This and the bake checks below come before the first frame, so a long run does not fail only
    // when its output is due.
    if (o.render && !stage::sceneCamera(scene, 0))
        throw StageError(o.positional[0] + ": the scene has no camera to render from");
    if (o.bake) {
        // 0 means that no object was named. displacedObject then chooses one, and 0 from it means
        // there was none to choose. A number given with --bake-object skips the choice but still
        // has to pass the geometry check below.
        if (bakeObject == 0) bakeObject = stage::displacedObject(*session.plugins);
        if (bakeObject == 0)
            throw StageError(o.positional[0] +
                             ": no object has a displacement plug-in to bake; name one with --bake-object");
        stage::ItemState *obj = scene.object(bakeObject);
        if (!obj || !obj->geometry)
            throw StageError(o.positional[0] + ": --bake-object " + std::to_string(bakeObject) +
                             " is not an object with points");
    }
    // Declared after the session and the locals that the factories below refer to, so it is
    // destroyed before them.
    stage::OutputSet outputs(report);
    using Csv = stage::CsvSink;
    // The file and kind are captured by copy because they end with each turn of the loop, while a
    // factory may be called later.
    for (auto [file, kind] : {std::pair{o.positions, Csv::Positions}, {o.items, Csv::Items}, {o.shading, Csv::Shading}})
        if (file) outputs.add(asTyped(*file), [&, file, kind] { return std::make_unique<Csv>(*file, kind); });
    if (o.render)
        outputs.add(asTyped(*o.render), [&] { return std::make_unique<stage::RenderSink>(*o.render, width, height); });
    if (o.bake)
        outputs.add(asTyped(*o.bake), [&] { return std::make_unique<stage::BakeSink>(*o.bake, bakeObject, o.layout); });
    stage::InterchangeOutputs(o.interchange, scene, *session.plugins, o.positional[0]).addTo(outputs, asTyped);
    // Every output must have been added by now, since the list of sinks is handed over here.
    stage::runFrames(scene, *session.plugins, plan, outputs.sinks(), session.window, frameEvents(console, report));
    // Problems from finishing and saving belong to no frame.
    report.setFrame(std::nullopt);
    console.clearProgress();
    outputs.finish();
    // Comes before the closing line is built, because that line quotes outputsText.
    saveOutputs(o, session, report);
    const stage::FrameRange &r = plan.range;
    const long long count = r.count();
    std::string line = "stage: " + std::to_string(count) + (count == 1 ? " frame" : " frames");
    // A single frame 7 gives "1 frame (7)". The end of a longer range is asked of r.frame, because
    // a step above 1 need not land on r.last. An empty range gets no brackets.
    if (count > 0)
        line += " (" + std::to_string(r.first) +
            (count > 1 ? "-" + std::to_string(r.frame(count - 1)) : std::string()) + ")";
    if (plan.before.count() > 0) line += " after the scene's " + std::to_string(plan.before.count()) + " before them";
    line += " in " + secondsSince(start);
    if (!report.outputsText().empty()) line += "; " + report.outputsText();
    return line;
}

// Finds the handler instance on the item, looks up the interface server of the same name,
// activates it on that instance's data and then saves as asked. The returned line is empty when
// nothing was written.
std::string runPanel(const Options &o, stage::Console &console, stage::RunReport &report) {
    if (o.positional.size() != 1) throw UsageError("stage panel: give one scene file");
    if (!o.server) throw UsageError("stage panel: --server NAME is needed");
    Session session(o, console, report, false);
    stage::SceneRuntime &scene = *session.scene;
    // --item counts from 1, so item 1 is items()[0]. The test for less than 1 comes first, so a
    // negative number never reaches the cast to size_t.
    if (o.item < 1 || static_cast<size_t>(o.item) > scene.items().size())
        throw UsageError("stage panel: --item " + std::to_string(o.item) + " is not an item of the scene (1 to " +
                         std::to_string(scene.items().size()) + ")");
    stage::ItemState *item = &scene.items()[static_cast<size_t>(o.item - 1)];
    stage::HandlerInstance *target = nullptr;
    // Items are compared by address. If the item carries the same server twice, the first instance
    // is taken.
    for (stage::HandlerInstance &h : session.plugins->instances())
        if (h.item == item && h.server == *o.server) {
            target = &h;
            break;
        }
    if (!target)
        throw StageError(o.positional[0] + ": item " + std::to_string(o.item) +
                         " has no plug-in instance of server \"" + *o.server + "\"");
    const char *uiClass = stage::interfaceClassName(target->cls);
    stage::ServerRef ui = session.registry->find(uiClass, *o.server);
    if (!ui.activate)
        throw StageError("stage panel: the plug-in list has no " + std::string(uiClass) + " \"" + *o.server + "\"");
    // The frames asked for are played first, so the panel edits particles that exist.
    std::string played;
    if (o.frames) {
        const stage::FramePlan plan = stage::planFrames(scene.document(), frameRange(o, scene.document()));
        // The empty list of sinks means the frames are played for their effect on the plug-ins,
        // with no output written.
        stage::runFrames(scene, *session.plugins, plan, {}, session.window, frameEvents(console, report));
        report.setFrame(std::nullopt);
        console.clearProgress();
    } else {
        // With first frame 1 at 30 frames per second the panel opens at 1/30 second.
        scene.setCurrentTime(scene.document().firstFrame / scene.document().framesPerSecond);
    }
    // A copy, so that messages raised by the panel are reported under the interface's name without
    // renaming the handler itself. The activation below still gets the original's instance data.
    stage::HandlerInstance panel = *target;
    panel.who = std::string(uiClass) + " " + *o.server + " on " + scene.sceneItem(*item).name;
    int32_t r;
    {
        // The braces end the handler call right after the activation, so that problems found while
        // saving are not put down to the panel.
        stage::HandlerCall call(panel);
        r = ui.activate(HANDLER_VERSION, session.services.globalFunction(), target->instance, ui.module->serverData());
    }
    std::printf("%s %s: activation returned %d\n", uiClass, o.server->c_str(), r);
    std::fflush(stdout);
    // A refusal is reported, but the settings are still saved below.
    if (r != AFUNC_OK) report.problem(panel.place, panel.who, "activation returned " + std::to_string(r));
    saveOutputs(o, session, report);
    return report.outputsText().empty() ? "" : "stage: " + report.outputsText();
}

int listServers(const Options &o, stage::RunReport &report) {
    if (!o.positional.empty()) throw UsageError("stage servers: unexpected argument \"" + o.positional[0] + "\"");
    const fs::path config = configPath(o);
    stage::PluginRegistry registry(stage::readPluginConfig(config));
    for (const stage::PluginEntry &e : registry.entries()) {
        // The try stands inside the loop, so one entry that cannot be resolved is reported with
        // its line in the config and the rest are still listed.
        try {
            registry.resolve(e);
            std::printf("%-22s %-20s %s\n", e.className.c_str(), e.server.c_str(), e.resolvedPath.c_str());
        } catch (const StageError &err) {
            report.problem(config.string() + ":" + std::to_string(e.line), e.className + " " + e.server, err.what());
        }
    }
    return 0;
}

// The kind of file is told from its content, not from its extension, by trying one format after
// another. Anything that none of them accepts ends in the error at the bottom.
int info(const stage::Options &o) {
    if (o.positional.size() != 1) throw stage::UsageError("stage info: give one file");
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
            // A negative sdatChunk means the shader has no data chunk, and 0 bytes are printed.
            for (const auto &sh : stage::surfaceShaders(s))
                std::printf("  shader %s, %zu data bytes\n", sh.server.c_str(),
                            sh.sdatChunk >= 0 ? s.chunks[static_cast<size_t>(sh.sdatChunk)].data.size() : size_t{0});
        }
        return 0;
    }
    // An IFF file has "FORM", a 4-byte size and then its type at offset 8, so 12 bytes must be
    // there before either comparison.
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
            // This number runs over every kind of item, while the parent below is an object
            // number: in a file with an object, a light and an object, the last is item 3 but
            // object 2.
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
    if (stage::describeInterchangeFile(file, bytes, stdout)) return 0;
    throw StageError(file +
                     ": not a file stage reads (an LWOB object, an LWSC scene, a QMF, PC2 or MDD file, "
                     "a PLY or OBJ object)");
}

int convert(const Options &o) {
    if (o.positional.size() != 2) throw UsageError("stage convert: give the file to read and the file to write");
    stage::ConvertOptions c;
    c.layout = o.layout;
    if (o.fps) {
        char *end = nullptr;
        c.fps = std::strtod(o.fps->c_str(), &end);
        // "25fps" stops at the "f" and is refused by *end. The test is !(c.fps > 0) instead of
        // c.fps <= 0 because NaN fails every comparison, and "inf" falls to the upper limit.
        if (o.fps->empty() || *end || !(c.fps > 0) || c.fps > 1e6)
            throw UsageError("stage: --fps \"" + *o.fps + "\" is not a frame rate above 0");
    }
    stage::convertFile(o.positional[0], o.positional[1], c, stderr);
    return 0;
}

}  // namespace

// Returns 0 when the report is clean, 1 when it holds problems and 2 when the command line was
// wrong. The clock starts first, so the time in the closing line includes loading the scene.
int main(int argc, char **argv) {
    const auto start = std::chrono::steady_clock::now();
    stage::Console console;
    stage::RunReport report(console);
    std::string closing;
    try {
        Options o = stage::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (o.version) {
            std::fputs(stage::versionText().c_str(), stdout);
            return 0;
        }
        if (o.help || o.command == "help") {
            std::fputs(stage::helpText(o.command == "help" ? (o.positional.empty() ? "" : o.positional[0]) : o.command)
                           .c_str(),
                       stdout);
            return 0;
        }
        // No command at all is an error, so the usage text goes to stderr with status 2, while
        // help that was asked for goes to stdout with status 0.
        if (o.command.empty()) {
            std::fputs(stage::usageText().c_str(), stderr);
            return 2;
        }
        // Must come before any command, because run and panel change the current folder.
        makePathsAbsolute(o);
        if (o.command == "servers") listServers(o, report);
        if (o.command == "run") closing = runScene(o, console, report, start);
        if (o.command == "panel") closing = runPanel(o, console, report);
        if (o.command == "info") info(o);
        if (o.command == "convert") convert(o);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "%s\n%s", e.what(), stage::usageText().c_str());
        return 2;
    } catch (const StageError &e) {
        // By now the session has been unwound, so the plug-ins are shut down and the old folder is
        // current again. The progress display is cleared so the message does not run into it.
        console.clearProgress();
        report.problem("", "", e.what());
    } catch (const std::exception &e) {
        console.clearProgress();
        report.problem("", "", std::string("stage: ") + e.what());
    }
    // A run names its problems once more at its end, after everything it printed on the way.
    if (!closing.empty() || report.problems().size() > 1) report.printProblems();
    // Empty for the commands that have no closing line, for a panel that wrote nothing, and after
    // an exception.
    if (!closing.empty()) std::printf("%s\n", closing.c_str());
    return report.clean() ? 0 : 1;
}
