// The win32 stage.exe under Wine and the native stage write the same CSV files for one scene.
#include "stage/lwob.h"
#include "tests/stage/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <png.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace stagetest;

namespace {

std::string windowsPath(const std::filesystem::path &p) {
    std::string s = "Z:" + p.string();
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

int runQuiet(const std::vector<std::string> &argv, const std::vector<std::string> &env,
             const std::filesystem::path &errFile) {
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(err, 2);
        for (const std::string &kv : env) putenv(const_cast<char *>(kv.c_str()));
        std::vector<std::string> copy = argv;
        std::vector<char *> args;
        for (std::string &a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pixels of a PNG file as RGB bytes, row after row; empty when it cannot be read.
std::vector<uint8_t> pixels(const std::filesystem::path &file) {
    std::FILE *in = std::fopen(file.c_str(), "rb");
    if (!in) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, in);
        png_read_png(png, info, PNG_TRANSFORM_STRIP_ALPHA, nullptr);
        png_bytepp rows = png_get_rows(png, info);
        for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
            out.insert(out.end(), rows[y], rows[y] + 3 * png_get_image_width(png, info));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return out;
}

}  // namespace

TEST(WineParity, Win32StageWritesTheSameCsvAsNative) {
    const char *w = std::getenv("STAGE_WIN32_BUILD");
    std::filesystem::path win32 = w ? w : "";
    if (win32.empty() || !std::filesystem::exists(win32 / "bin" / "stage.exe") ||
        !std::filesystem::exists(win32 / "bin" / "probe.p"))
        GTEST_SKIP() << "no win32 build with stage.exe and probe.p at \"" << win32.string() << "\"";
    if (std::system("command -v wine >/dev/null 2>&1") != 0) GTEST_SKIP() << "wine is not installed";

    std::filesystem::path dir = freshDir("wine-parity");
    stage::LwobObject o;
    o.points = {{{0, 0, 0}}, {{1, 0.25f, 0}}, {{1, 1, 0.5f}}, {{0.125f, 1, -0.75f}}};
    o.surfaceNames = {"Skin"};
    o.surfaces = {{"Skin", {{"COLR", {200, 100, 50, 0}}, {"TRAN", {0, 77}}}}};
    o.polygons = {{{0, 1, 2, 3}, 1, {}}, {{1}, 1, {}}, {{2, 3, 0}, 1, {}}};
    stage::writeLwob(dir / "obj.lwo", o);
    // Splines with tension, continuity and bias, a turned and scaled parent, pivots, an
    // object-space and a world-space probe, and an item moved by item motion.
    writeFile(dir / "s.lws",
              "LWSC\n1\n\nFirstFrame 0\nLastFrame 12\nFrameStep 1\nFramesPerSecond 24\n\n"
              "AddNullObject root\nObjectMotion (unnamed)\n  9\n  3\n"
              "  0 1 2 10 20 30 1 1.5 2 0 0 0.3 -0.2 0.1\n  3 2 1 50 -20 10 2 1 1 5 0 -0.5 0.4 0\n  -1 0 4 90 0 -30 1 "
              "1 1 11 0 0 0 0.7\n"
              "EndBehavior 2\nPivotPoint 0.5 0 -0.25\n"
              "LoadObject obj.lwo\nObjectMotion (unnamed)\n  9\n  2\n  1 0 0 0 0 0 1 1 1 0 0 0 0 0\n  2 1 -1 33 12 7 "
              "0.5 1 2 9 1 0 0 0\n"
              "ParentObject 1\nPivotPoint 0.1 0.2 0.3\n"
              "Plugin DisplacementHandler 1 Probe\noffset 0.1 -0.2 0.3\nEndPlugin\n"
              "Plugin DisplacementHandler 2 Probe\nflags 1\noffset 0.01 0.02 0.03\nEndPlugin\n"
              "AddNullObject rider\nParentObject 2\nPlugin ItemMotionHandler 1 Probe\nset 1.5 -2.25 3.125\nturn 0.3 "
              "-0.2 0.1\nEndPlugin\n"
              "\nShowCamera 1 7\nCameraMotion (unnamed)\n  9\n  1\n  0 2 -8 5 10 0 1 1 1 0 0 0 0 0\nZoomFactor 2.8\n");
    auto config = [&](const std::filesystem::path &file, const std::string &module) {
        std::string cfg;
        for (const char *cls : {"DisplacementHandler", "ItemMotionHandler"})
            cfg += std::string("Plugin ") + cls + " Probe " + module + " Probe\n";
        writeFile(file, cfg);
    };
    config(dir / "native.cfg", (binDir() / "probe.p").string());
    config(dir / "win32.cfg", windowsPath(win32 / "bin" / "probe.p"));
    std::filesystem::create_directories(dir / "native");
    std::filesystem::create_directories(dir / "win32");

    RunResult native = runStage({"run",         (dir / "s.lws").string(),
                                 "--config",    (dir / "native.cfg").string(),
                                 "--positions", (dir / "native" / "p.csv").string(),
                                 "--items",     (dir / "native" / "i.csv").string(),
                                 "--shading",   (dir / "native" / "sh.csv").string(),
                                 "--render",    (dir / "native").string(),
                                 "--size",      "160x120",
                                 "--pc2",       (dir / "native" / "c.pc2").string(),
                                 "--mdd",       (dir / "native" / "c.mdd").string(),
                                 "--ply",       (dir / "native" / "ply").string()});
    ASSERT_EQ(0, native.exitCode) << native.err;

    std::filesystem::path script = sourceDir() / "scripts" / "wine-run.sh";
    int rc = runQuiet({script.string(),
                       (win32 / "wineprefix").string(),
                       (win32 / "bin" / "stage.exe").string(),
                       "run",
                       windowsPath(dir / "s.lws"),
                       "--config",
                       windowsPath(dir / "win32.cfg"),
                       "--positions",
                       windowsPath(dir / "win32" / "p.csv"),
                       "--items",
                       windowsPath(dir / "win32" / "i.csv"),
                       "--shading",
                       windowsPath(dir / "win32" / "sh.csv"),
                       "--render",
                       windowsPath(dir / "win32"),
                       "--size",
                       "160x120",
                       "--pc2",
                       windowsPath(dir / "win32" / "c.pc2"),
                       "--mdd",
                       windowsPath(dir / "win32" / "c.mdd"),
                       "--ply",
                       windowsPath(dir / "win32" / "ply")},
                      {}, dir / "wine.err");
    // Conversions too: an object written as OBJ text (numbers through each build's printf).
    RunResult nativeObj = runStage({"convert", (dir / "obj.lwo").string(), (dir / "native" / "obj.obj").string()});
    ASSERT_EQ(0, nativeObj.exitCode) << nativeObj.err;
    int convertRc = runQuiet({script.string(), (win32 / "wineprefix").string(), (win32 / "bin" / "stage.exe").string(),
                              "convert", windowsPath(dir / "obj.lwo"), windowsPath(dir / "win32" / "obj.obj")},
                             {}, dir / "wine-convert.err");
    // The prefix's server lingers after the last program; the win32 test run maps its drives
    // before it starts one, so this one is waited for (it has no clients left).
    runQuiet({"timeout", "20", "wineserver", "-w"}, {"WINEPREFIX=" + (win32 / "wineprefix").string()},
             dir / "server.err");
    ASSERT_EQ(0, rc) << readFile(dir / "wine.err");
    ASSERT_EQ(0, convertRc) << readFile(dir / "wine-convert.err");
    // The caches, PLY frames and converted objects are byte for byte the same.
    for (const std::string f :
         {"c.pc2", "c.mdd", "ply/2_obj_0000.ply", "ply/2_obj_0007.ply", "ply/2_obj_0012.ply", "obj.obj", "obj.mtl"}) {
        std::string a = readFile(dir / "native" / f), b = readFile(dir / "win32" / f);
        EXPECT_GT(a.size(), 40u) << f;
        EXPECT_TRUE(a == b) << f;
    }
    for (const char *f : {"p.csv", "i.csv", "sh.csv"}) {
        std::string a = readFile(dir / "native" / f), b = readFile(dir / "win32" / f);
        EXPECT_GT(lines(a).size(), 13u) << f;
        EXPECT_EQ(a, b) << f;
    }
    // The win32 build writes its PNG files with its own encoder; the pictures are the same.
    for (const char *f : {"frame0000.png", "frame0006.png", "frame0012.png"}) {
        std::vector<uint8_t> a = pixels(dir / "native" / f), b = pixels(dir / "win32" / f);
        EXPECT_EQ(160u * 120u * 3u, a.size()) << f;
        EXPECT_TRUE(a == b) << f;
        EXPECT_NE(std::count(a.begin(), a.end(), uint8_t{0}), static_cast<long>(a.size())) << f << " is all black";
    }
}
