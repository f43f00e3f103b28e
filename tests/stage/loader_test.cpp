// The module loader and `stage servers`: descriptors checked, servers found and activated the
// way a host does it, broken modules refused with the file and the reason.
#include "stage/error.h"
#include "stage/module_loader.h"
#include "stage/plugin_config.h"
#include "stage/services.h"
#include "tests/stage/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace stagetest;

namespace {

// Checks the config parser, the module loader and the host services in two ways: by calling the
// stage classes in this process, and by running the stage command and reading its output. Most
// tests write an LW.CFG into their own directory that points at built modules. PluginRegistry
// loads the modules from it, and find() gives a server whose activate function is called with the
// services' global function and a record to fill in. The table lists the expected servers by class
// and name, and the listing test compares it row by row, so its order matters.
const char *const zelvarServers[][2] = {
    {"DisplacementHandler", "ZELVAR"},
    {"DisplacementInterface", "ZELVAR"},
    {"DisplacementHandler", "ZELVAR_Collide"},
    {"DisplacementInterface", "ZELVAR_Collide"},
    {"ShaderHandler", "ZELVAR_AgeShader"},
    {"ShaderInterface", "ZELVAR_AgeShader"},
    {"ItemMotionHandler", "ZELVAR_Motion"},
    {"ItemMotionInterface", "ZELVAR_Motion"},
    {"Global", "ZELVAR_Server"},
};

std::string modulePath(const char *file) { return (binDir() / file).string(); }

// The lines of the LW.CFG the build wrote that name one module.
std::string builtConfigLinesFor(const std::string &moduleFile) {
    std::string out;
    // Matches the file name anywhere in the line and keeps the order of the build's file, so the
    // listing can be compared by position.
    for (const std::string &l : lines(readFile(binDir() / "LW.CFG")))
        if (l.find(moduleFile) != std::string::npos) out += l + "\n";
    return out;
}

// Seven plugin lines name the same file, which lets the registry test show that it is opened once.
// The comment and host setting at the top must be passed over by the parser.
std::string probeConfig() {
    std::string p = modulePath("probe.p");
    std::string cfg = "; host settings come first\nDefaultSegmentMemory 2200000\n\n";
    for (const char *cls : {"DisplacementHandler", "DisplacementInterface", "ShaderHandler", "ShaderInterface",
                            "ItemMotionHandler", "ItemMotionInterface"})
        cfg += std::string("Plugin ") + cls + " Probe " + p + " Probe\n";
    cfg += "Plugin Global Probe_Server " + p + " Probe server\n";
    return cfg;
}

}  // namespace

TEST(PluginConfig, ReadsPluginLinesAndResolvesPaths) {
    std::filesystem::path dir = freshDir("config-paths");
    std::string text =
        "Plugin DisplacementHandler A sub\\mods\\a.p Shown name with blanks\r\n"
        "RenderMemory 4\r\n"
        "Plugin ShaderHandler B mods/b.p\r\n";
    // The text is passed in directly; the file path serves to resolve the relative module paths
    // against its folder, and no LW.CFG has to exist.
    auto entries = stage::parsePluginConfig(text, dir / "LW.CFG");
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("DisplacementHandler", entries[0].className);
    EXPECT_EQ("A", entries[0].server);
    EXPECT_EQ("Shown name with blanks", entries[0].shownName);
    EXPECT_EQ(1, entries[0].line);
    EXPECT_EQ((dir / "sub" / "mods" / "a.p").lexically_normal().string(), entries[0].resolvedPath);
    EXPECT_EQ("B", entries[1].shownName);  // no shown name: the server's own
    EXPECT_EQ(3, entries[1].line);
    EXPECT_EQ((dir / "mods" / "b.p").lexically_normal().string(), entries[1].resolvedPath);
}

TEST(PluginConfig, ShortPluginLineNamesFileAndLine) {
    try {
        stage::parsePluginConfig("\nPlugin ShaderHandler OnlyName\n", "X.CFG");
        FAIL() << "no error";
    } catch (const stage::StageError &e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("X.CFG:2:")) << e.what();
    }
}

TEST(ModuleLoader, RefusesWhatIsNotAModule) {
    std::filesystem::path dir = freshDir("not-modules");
    writeFile(dir / "text.p", "Plugin this is only text\n");
    std::filesystem::create_directories(dir / "folder.p");
    // Covers an absent file, a file that is not a module, a directory, and a module that does load
    // but whose sync word has its two halves swapped.
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {(dir / "missing.p").string(), "module file not found"},
        {(dir / "text.p").string(), "not a loadable module"},
        {(dir / "folder.p").string(), "not a regular file"},
        {modulePath("bad_sync.p"), "descriptor sync word is 0x19940412, expected 0x04121994"},
    };
    for (const Case &c : cases) {
        try {
            stage::LoadedModule m(c.path);
            // Records the failure without leaving the test, so the command check below and the
            // remaining cases still run.
            ADD_FAILURE() << c.path << " was accepted";
        } catch (const stage::StageError &e) {
            std::string m = e.what();
            // The message must begin with the path, not just contain it, so the user sees first
            // which file is at fault.
            EXPECT_EQ(0u, m.find(c.path)) << m;
            EXPECT_NE(std::string::npos, m.find(c.reason)) << m;
        }
        // The command refuses it the same way, with a non-zero exit.
        writeFile(dir / "LW.CFG", "Plugin DisplacementHandler X " + c.path + " X\n");
        RunResult r = runStage({"servers", "--config", (dir / "LW.CFG").string()});
        EXPECT_NE(0, r.exitCode) << c.path;
        EXPECT_NE(std::string::npos, r.err.find(c.path)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << r.err;
        EXPECT_EQ("", r.out);
    }
}

TEST(ModuleLoader, ServerNamedInConfigButAbsentFromModule) {
    std::filesystem::path dir = freshDir("absent-server");
    // The probe module itself loads, as the next test shows, so the refusal must come from looking
    // up the server and not from opening the file.
    writeFile(dir / "LW.CFG", "Plugin ShaderHandler NoSuch " + modulePath("probe.p") + " x\n");
    RunResult r = runStage({"servers", "--config", (dir / "LW.CFG").string()});
    EXPECT_NE(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("has no server ShaderHandler \"NoSuch\"")) << r.err;
}

TEST(ModuleLoader, OpensEachModuleOnceAndActivatesItsServers) {
    std::filesystem::path dir = freshDir("probe-registry");
    // The variable has to be set before the registry loads the module, because "startup" is
    // expected as the first line of the log. It belongs to the whole process, so it is taken out
    // again at the end.
    std::filesystem::path log = dir / "probe.log";
#ifdef _WIN32
    _putenv(("STAGE_PROBE_LOG=" + log.string()).c_str());
#else
    setenv("STAGE_PROBE_LOG", log.string().c_str(), 1);
#endif
    writeFile(dir / "LW.CFG", probeConfig());
    {
        // The registry lives in an inner block because its end shuts the module down; the log is
        // read after the block, when "shutdown ok" must be its last line.
        stage::PluginRegistry registry(stage::readPluginConfig(dir / "LW.CFG"));
        registry.loadAll();
        // Seven config entries, one file, one loaded module.
        EXPECT_EQ(1u, registry.modules().size());
        stage::HostServices services;
        stage::ServerRef disp = registry.find("DisplacementHandler", "Probe");
        ASSERT_NE(nullptr, disp.activate);
        DisplacementHandler handler{};
        // The module's own server data goes back to it as the last argument, as it does in every
        // activation in this file.
        EXPECT_EQ(AFUNC_OK,
                  disp.activate(HANDLER_VERSION, services.globalFunction(), &handler, disp.module->serverData()));
        EXPECT_NE(nullptr, handler.create);
        EXPECT_NE(nullptr, handler.flags);
        // All six services were there for the probe to take.
        EXPECT_EQ(6u, services.requestedServices().size());

        stage::ServerRef global = registry.find("Global", "Probe_Server");
        // A Global server answers by filling in the request's data pointer, which starts as null;
        // the probe gives back its server data, so the comparison below shows the pointer made the
        // round trip.
        GlobalRequest request{"Probe_Server", nullptr};
        EXPECT_EQ(AFUNC_OK,
                  global.activate(HANDLER_VERSION, services.globalFunction(), &request, global.module->serverData()));
        EXPECT_EQ(global.module->serverData(), request.data);
        // A server that is not in the config is reported by a null activate and not by an
        // exception, so callers must test it before the call.
        EXPECT_EQ(nullptr, registry.find("Global", "Elsewhere").activate);
    }
    std::vector<std::string> got = lines(readFile(log));
    // Stops here on a short log, since front() and back() need an element to read.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ("startup", got.front());
    EXPECT_EQ("shutdown ok", got.back());
    // A second opening of the same file would leave a second startup line.
    EXPECT_EQ(1, std::count(got.begin(), got.end(), "startup"));
    EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "activate DisplacementHandler version=1"));
#ifdef _WIN32
    _putenv("STAGE_PROBE_LOG=");
#else
    unsetenv("STAGE_PROBE_LOG");
#endif
}

TEST(HostServices, AnswersEveryServiceAndNothingElse) {
    stage::HostServices services;
    // Without a stream the messages are still collected, which is what the checks on messages()
    // rely on.
    services.setMessageStream(nullptr);
    GlobalFunc *global = services.globalFunction();
    for (const char *name :
         {LWOBJECTINFO_NAME, LWITEMINFO_NAME, LWMESSAGES_NAME, HOSTDISPLAYINFO_NAME, LWFILEREQ_NAME, LWSCENEINFO_NAME})
        EXPECT_NE(nullptr, global(name, 0)) << name;
    // Names must match exactly: one trailing blank is enough to get null.
    EXPECT_EQ(nullptr, global("LW Item Info ", 0));
    EXPECT_EQ(nullptr, global("Unknown Service", 0));

    // The global function returns an untyped pointer, so the caller must cast it to the type that
    // goes with the name it asked for.
    auto *messages = static_cast<LWMessageFuncs *>(global(LWMESSAGES_NAME, 0));
    messages->info("first", nullptr);
    messages->error("second", "detail");
    ASSERT_EQ(2u, services.messages().size());
    EXPECT_FALSE(services.messages()[0].error);
    EXPECT_EQ("first", services.messages()[0].text);
    EXPECT_TRUE(services.messages()[1].error);
    EXPECT_EQ("detail", services.messages()[1].second);

    auto *request = reinterpret_cast<FileRequestFunc *>(global(LWFILEREQ_NAME, 0));
    // The answers are used in order, one for each request. The second has 300 characters and so
    // cannot fit the 256-byte buffers.
    services.setFileAnswers({"/data/motion/run.qmf", std::string(300, 'x')});
    char name[256] = "", path[256] = "", full[256] = "";
    // The chosen path comes back in three forms: the file name, the folder with its closing slash,
    // and the whole path.
    EXPECT_EQ(1, request("Load motion", name, path, full, 256));
    EXPECT_STREQ("run.qmf", name);
    EXPECT_STREQ("/data/motion/", path);
    EXPECT_STREQ("/data/motion/run.qmf", full);
    // An answer longer than the module's buffers is refused rather than cut.
    EXPECT_EQ(0, request("Load motion", name, path, full, 256));
    // A refused request leaves the buffers alone, so the first answer is still there.
    EXPECT_STREQ("/data/motion/run.qmf", full);
    // No answers left: cancelled.
    EXPECT_EQ(0, request("Again", name, path, full, 256));
    // Every request leaves its title, including the refused and the cancelled one.
    EXPECT_EQ(3u, services.fileRequestTitles().size());

    auto *display = static_cast<HostDisplayInfo *>(global(HOSTDISPLAYINFO_NAME, 0));
    EXPECT_EQ(nullptr, display->window);
}

TEST(StageServers, ListsTheNineServersOfTheBuiltEmitterModule) {
    std::filesystem::path dir = freshDir("zelvar-servers");
    // Only this module's lines are copied, so the result does not depend on the other modules in
    // the build's config.
    writeFile(dir / "LW.CFG", builtConfigLinesFor("zelvar.p"));
    RunResult r = runStage({"servers", "--config", (dir / "LW.CFG").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> got = lines(r.out);
    // The exact count must hold before the loop, which indexes both the output and the table up to
    // 9.
    ASSERT_EQ(9u, got.size()) << r.out;
    for (size_t i = 0; i < 9; ++i) {
        // Each output line is read as words separated by blanks: class, server name, then module
        // path, of which only the file name is compared.
        std::istringstream words(got[i]);
        std::string cls, name, module;
        words >> cls >> name >> module;
        EXPECT_EQ(zelvarServers[i][0], cls) << i;
        EXPECT_EQ(zelvarServers[i][1], name) << i;
        EXPECT_EQ("zelvar.p", std::filesystem::path(module).filename().string()) << i;
    }
}

TEST(StageServers, DefaultConfigIsTheOneBesideStage) {
    // The test runs in a folder without LW.CFG, so stage falls back to the one the build wrote.
    std::filesystem::path dir = freshDir("default-config");
    // No --config is given, so the working directory decides which file is found. The change
    // applies to the whole process and stays in force after this test.
    std::filesystem::current_path(dir);
    RunResult r = runStage({"servers"});
    std::string cfg = readFile(binDir() / "LW.CFG");
    // Whatever the outcome (a module may not be built yet), it names that file's modules.
    std::string all = r.out + r.err;
    EXPECT_TRUE(all.find("zelvar.p") != std::string::npos || all.find("QuandraPlay.p") != std::string::npos) << all;
    // Counts the lines of the whole built config, nine of them for the emitter module, so adding
    // or removing a server there means changing this number.
    EXPECT_EQ(15u, lines(cfg).size());
}

// The order of the steps is the point here: the follower is refused while no emitter instance
// exists, and the same activation succeeds once create() has been called.
TEST(ZelvarModule, HandlersActivateThroughHostCalls) {
    std::filesystem::path dir = freshDir("zelvar-activate");
    writeFile(dir / "LW.CFG", builtConfigLinesFor("zelvar.p"));
    stage::PluginRegistry registry(stage::readPluginConfig(dir / "LW.CFG"));
    stage::HostServices services;
    services.setMessageStream(nullptr);
    GlobalFunc *global = services.globalFunction();

    stage::ServerRef motion = registry.find("ItemMotionHandler", "ZELVAR_Motion");
    ASSERT_NE(nullptr, motion.activate);
    // The records start zeroed, so a slot that is not null afterwards was filled in by the
    // activation.
    ItemMotionHandler motionRecord{};
#ifndef _WIN32
    // No emitter instance yet: refused (in the win32 build with a modal message box, so only here).
    EXPECT_EQ(AFUNC_BADLOCAL, motion.activate(HANDLER_VERSION, global, &motionRecord, motion.module->serverData()));
#endif

    stage::ServerRef emitter = registry.find("DisplacementHandler", "ZELVAR");
    DisplacementHandler emitterRecord{};
    ASSERT_EQ(AFUNC_OK, emitter.activate(HANDLER_VERSION, global, &emitterRecord, emitter.module->serverData()));
    for (void *slot : {(void *)emitterRecord.create, (void *)emitterRecord.destroy, (void *)emitterRecord.copy,
                       (void *)emitterRecord.load, (void *)emitterRecord.save, (void *)emitterRecord.newTime,
                       (void *)emitterRecord.evaluate, (void *)emitterRecord.flags})
        EXPECT_NE(nullptr, slot);
    // The instance must stay alive until the follower has been activated below, which is why it is
    // destroyed only at the end.
    LWInstance inst = emitterRecord.create();
    ASSERT_NE(nullptr, inst);
    EXPECT_EQ(LWDMF_WORLD, emitterRecord.flags(inst));

    stage::ServerRef collide = registry.find("DisplacementHandler", "ZELVAR_Collide");
    DisplacementHandler collideRecord{};
    EXPECT_EQ(AFUNC_OK, collide.activate(HANDLER_VERSION, global, &collideRecord, collide.module->serverData()));
    stage::ServerRef shader = registry.find("ShaderHandler", "ZELVAR_AgeShader");
    ShaderHandler shaderRecord{};
    EXPECT_EQ(AFUNC_OK, shader.activate(HANDLER_VERSION, global, &shaderRecord, shader.module->serverData()));
    // The same call that was refused above, now with an emitter instance in place.
    EXPECT_EQ(AFUNC_OK, motion.activate(HANDLER_VERSION, global, &motionRecord, motion.module->serverData()));
    EXPECT_NE(nullptr, motionRecord.evaluate);

    stage::ServerRef server = registry.find("Global", "ZELVAR_Server");
    GlobalRequest exact{"ZELVAR_Server", nullptr};
    EXPECT_EQ(AFUNC_OK, server.activate(HANDLER_VERSION, global, &exact, server.module->serverData()));
    EXPECT_NE(nullptr, exact.data);
    // One letter short of the real name, so a server that compared only the beginning would
    // wrongly accept it.
    GlobalRequest prefix{"ZELVAR_Serve", nullptr};
    EXPECT_EQ(AFUNC_BADLOCAL, server.activate(HANDLER_VERSION, global, &prefix, server.module->serverData()));
    // Every class of the table has its server, interfaces included.
    for (auto &s : zelvarServers) EXPECT_NE(nullptr, registry.find(s[0], s[1]).activate) << s[0] << " " << s[1];
    // Must come while the registry still holds the module, since destroy is code inside it.
    emitterRecord.destroy(inst);
}

#ifdef _WIN32
TEST(Win32Module, ExportsTheDescriptorUnderItsExactName) {
    // Goes straight to the system loader and not through LoadedModule, so the check is on the
    // export table alone.
    HMODULE h = LoadLibraryA(modulePath("zelvar.p").c_str());
    ASSERT_NE(nullptr, h);
    auto *d = reinterpret_cast<const ModuleDescriptor *>(GetProcAddress(h, "_mod_descrip"));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(MOD_SYNC_WORD, d->sync);
    // The name without its underscore must not be exported too; a host finds the descriptor by the
    // exact spelling.
    EXPECT_EQ(nullptr, GetProcAddress(h, "mod_descrip"));
    FreeLibrary(h);
}
#endif
