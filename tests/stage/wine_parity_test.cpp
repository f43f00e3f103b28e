// The win32 stage.exe with the win32 modules under Wine and the native stage with the native
// modules play the same scenes and must write the same outputs.
#include "stage/lwob.h"
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <png.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace stagetest;
namespace fs = std::filesystem;

namespace {

std::string windowsPath(const fs::path &p) {
    std::string s = "Z:" + fs::absolute(p).string();
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

// Runs argv in folder `cwd` (when given) with standard output discarded and standard error
// written to errFile.
int runQuiet(const std::vector<std::string> &argv, const std::vector<std::string> &env, const fs::path &errFile,
             const fs::path &cwd = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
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
std::vector<uint8_t> pixels(const fs::path &file) {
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

std::vector<std::string> fields(const std::string &row) {
    std::vector<std::string> out;
    std::stringstream in(row);
    for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
    return out;
}

bool number(const std::string &text, double &v) {
    char *end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// How two builds' CSV files of one scene compare.
struct CsvParity {
    std::string name;
    size_t rows = 0, identical = 0;
    double largest = 0;  // largest difference of one value
    std::string largestAt;
    size_t faults = 0;  // rows with an exact field that differs or a value beyond the tolerance
    std::string firstFaults;
};

// Rows are compared field by field: the fields `exact` marks (frame, object or item, point or
// polygon, and the item angles as written) must be the same text; every other value must lie
// within 1e-6 of its size.
CsvParity compareCsv(const std::string &name, const std::string &a, const std::string &b,
                     const std::vector<bool> &exact) {
    CsvParity p;
    p.name = name;
    std::vector<std::string> ra = lines(a), rb = lines(b);
    const std::vector<std::string> header = ra.empty() ? std::vector<std::string>{} : fields(ra[0]);
    auto fault = [&](size_t row, const std::string &why) {
        if (++p.faults <= 5) p.firstFaults += "\n  row " + std::to_string(row) + ": " + why;
    };
    if (ra.size() != rb.size())
        fault(0, std::to_string(ra.size()) + " rows natively, " + std::to_string(rb.size()) + " in the win32 build");
    const size_t n = std::min(ra.size(), rb.size());
    p.rows = n > 0 ? n - 1 : 0;
    for (size_t r = 1; r < n; ++r) {
        if (ra[r] == rb[r]) {
            ++p.identical;
            continue;
        }
        std::vector<std::string> fa = fields(ra[r]), fb = fields(rb[r]);
        bool bad = fa.size() != fb.size();
        for (size_t c = 0; c < std::min(fa.size(), fb.size()); ++c) {
            if (fa[c] == fb[c]) continue;
            double x, y;
            if ((c < exact.size() && exact[c]) || !number(fa[c], x) || !number(fb[c], y)) {
                bad = true;
                continue;
            }
            const double d = std::fabs(x - y);
            if (d > p.largest) {
                p.largest = d;
                p.largestAt = "row " + std::to_string(r) + " " + (c < header.size() ? header[c] : "?") + ": " + fa[c] +
                    " natively, " + fb[c] + " in the win32 build";
            }
            if (!(d <= 1e-6 * std::max(1.0, std::fabs(x)))) bad = true;
        }
        if (bad) fault(r, ra[r] + " natively, " + rb[r] + " in the win32 build");
    }
    return p;
}

std::string describe(const CsvParity &p) {
    std::string s =
        p.name + ": " + std::to_string(p.rows) + " rows, " + std::to_string(p.identical) + " byte-identical";
    if (p.identical != p.rows) {
        char d[32];
        std::snprintf(d, sizeof d, "%.3g", p.largest);
        s += ", largest difference " + std::string(d) + " (" + p.largestAt + ")";
    }
    return s;
}

// The fields of a stage CSV file that must be equal as text: those that identify the row,
// and the heading, pitch and bank of an item.
std::vector<bool> exactFields(const std::string &file) {
    if (file.rfind("items", 0) == 0) return {true, true, false, false, false, true, true, true};
    return {true, true, true};
}

// A solid box in a colour of its own.
samples::LwobObject box(float x0, float y0, float z0, float x1, float y1, float z1, const char *surface) {
    samples::LwobObject o = samples::box(x0, y0, z0, x1, y1, z1, surface);
    o.surfaces[0].colour(150, 140, 120);
    return o;
}

// The age shader's stored look: version, rest, start, end and final colours, their
// transparencies, bounce use and decay.
std::vector<uint8_t> ageLook() { return {1, 10, 20, 30, 0, 200, 0, 200, 0, 100, 40, 50, 60, 5, 0, 250, 255, 1, 40}; }

// The playback shader's object data: the keyword and path, ended by a zero and padded to even.
std::vector<uint8_t> playbackShaderData(const std::string &qmf) {
    std::string text = "MotionDataFile " + qmf;
    text.push_back('\0');
    if (text.size() % 2) text.push_back('\0');
    return std::vector<uint8_t>(text.begin(), text.end());
}

samples::Key key(int frame, double x, double y, double z, double h = 0, double p = 0, double b = 0) {
    samples::Key k;
    k.frame = frame;
    k.x = x, k.y = y, k.z = z;
    k.h = h, k.p = p, k.b = b;
    return k;
}

class WineParity : public ::testing::Test {
protected:
    fs::path native, win32, dir;

    void SetUp() override {
        const char *n = std::getenv("ZELVAR_NATIVE_BUILD"), *w = std::getenv("STAGE_WIN32_BUILD");
        ASSERT_TRUE(n && w) << "ZELVAR_NATIVE_BUILD and STAGE_WIN32_BUILD must name the two build folders";
        native = n;
        win32 = w;
        // Both builds must be there: a missing one fails the test, it does not skip it.
        for (const fs::path &f :
             {native / "bin" / "stage", native / "bin" / "zelvar.p", native / "bin" / "QuandraPlay.p",
              native / "bin" / "probe.p", win32 / "bin" / "stage.exe", win32 / "bin" / "zelvar.p",
              win32 / "bin" / "QuandraPlay.p", win32 / "bin" / "probe.p"})
            ASSERT_TRUE(fs::exists(f)) << f.string() << " is missing: build both trees first (make native win32)";
        ASSERT_EQ(0, std::system("command -v wine >/dev/null 2>&1")) << "wine is not installed";
        dir = win32 / "test-work" / "wine-parity" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "native");
        fs::create_directories(dir / "win32");
    }

    fs::path samples() const { return native / "samples"; }

    // A small box for items that ride on particles.
    void writeRider() const {
        samples::writeFile((dir / "rider.lwo").string(),
                           samples::encodeLwob(box(-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f, "Rider")));
    }

    // Runs `stage ARGS` natively and, with the paths in Windows form, as stage.exe under Wine,
    // both in the folder `cwd`. `paths` marks the arguments that are paths; an argument starting
    // with "@" names a file in the build's own output folder.
    void runBoth(const std::vector<std::string> &args, const std::vector<bool> &paths, const fs::path &cwd) {
        for (bool w : {false, true}) {
            std::vector<std::string> argv;
            if (w)
                argv = {(sourceDir() / "scripts" / "wine-run.sh").string(), (win32 / "wineprefix").string(),
                        (win32 / "bin" / "stage.exe").string()};
            else
                argv = {(native / "bin" / "stage").string()};
            const fs::path out = dir / (w ? "win32" : "native");
            for (size_t k = 0; k < args.size(); ++k) {
                std::string a = args[k];
                if (k < paths.size() && paths[k]) {
                    fs::path p = a[0] == '@' ? out / a.substr(1) : fs::path(a);
                    a = w ? windowsPath(p) : p.string();
                }
                argv.push_back(a);
            }
            const fs::path err = dir / (w ? "win32.err" : "native.err");
            int rc = runQuiet(argv, {}, err, cwd);
            ASSERT_EQ(0, rc) << (w ? "stage.exe under Wine" : "native stage") << " failed:\n" << readFile(err);
        }
    }

    // `stage run SCENE` with each build's own LW.CFG and the outputs given as (option, file).
    void runScene(const fs::path &scene, const std::vector<std::pair<std::string, std::string>> &outputs,
                  const std::vector<std::string> &extra = {}) {
        std::vector<std::string> args = {"run", scene.string(), "--config", "@cfg"};
        std::vector<bool> paths = {false, true, false, true};
        for (const auto &[option, file] : outputs) {
            args.insert(args.end(), {option, "@" + file});
            paths.insert(paths.end(), {false, true});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        fs::copy_file(native / "bin" / "LW.CFG", dir / "native" / "cfg", fs::copy_options::overwrite_existing);
        fs::copy_file(win32 / "bin" / "LW.CFG", dir / "win32" / "cfg", fs::copy_options::overwrite_existing);
        runBoth(args, paths, scene.parent_path());
    }

    // Compares one output file of both builds: CSV files row by row, others byte for byte.
    void expectSame(const std::string &label, const std::string &file, size_t minimumRows = 1) {
        const std::string a = readFile(dir / "native" / file), b = readFile(dir / "win32" / file);
        ASSERT_FALSE(a.empty()) << label << " " << file << " was not written";
        if (file.size() < 4 || file.substr(file.size() - 4) != ".csv") {
            EXPECT_TRUE(a == b) << label << " " << file << " differs between the builds";
            return;
        }
        CsvParity p = compareCsv(label + " " + file, a, b, exactFields(file));
        std::printf("parity: %s\n", describe(p).c_str());
        EXPECT_GE(p.rows, minimumRows) << p.name;
        EXPECT_EQ(0u, p.faults) << describe(p) << p.firstFaults;
    }

    void expectSameCsvs(const std::string &label, size_t minimumRows = 1) {
        for (const char *f : {"positions.csv", "items.csv", "shading.csv"}) expectSame(label, f, minimumRows);
    }

    // Writes the scene as `file`, plays it in both builds and compares every CSV output and
    // the saved scene.
    void expectSameRun(const std::string &label, const samples::SceneText &scene, const std::string &file,
                       size_t minimumRows);
};

const std::vector<std::pair<std::string, std::string>> allCsvs = {
    {"--positions", "positions.csv"}, {"--items", "items.csv"}, {"--shading", "shading.csv"}};

void WineParity::expectSameRun(const std::string &label, const samples::SceneText &scene, const std::string &file,
                               size_t minimumRows) {
    samples::writeFile((dir / file).string(), scene.text());
    std::vector<std::pair<std::string, std::string>> outputs = allCsvs;
    outputs.push_back({"--save", "saved.lws"});
    runScene(dir / file, outputs);
    expectSameCsvs(label, minimumRows);
    expectSame(label, "saved.lws");
}

}  // namespace

TEST_F(WineParity, ProbeModuleScene) {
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
    for (bool w : {false, true}) {
        std::string cfg;
        const fs::path module = (w ? win32 : native) / "bin" / "probe.p";
        for (const char *cls : {"DisplacementHandler", "ItemMotionHandler"})
            cfg += std::string("Plugin ") + cls + " Probe " + (w ? windowsPath(module) : module.string()) + " Probe\n";
        writeFile(dir / (w ? "win32" : "native") / "probe.cfg", cfg);
    }
    runBoth({"run",         (dir / "s.lws").string(),
             "--config",    "@probe.cfg",
             "--positions", "@p.csv",
             "--items",     "@i.csv",
             "--shading",   "@sh.csv",
             "--render",    "@",
             "--size",      "160x120",
             "--pc2",       "@c.pc2",
             "--mdd",       "@c.mdd",
             "--ply",       "@ply"},
            {false, true, false, true,  false, true, false, true, false, true,
             false, true, false, false, false, true, false, true, false, true},
            dir);
    for (const char *f : {"p.csv", "i.csv", "sh.csv"}) {
        std::string a = readFile(dir / "native" / f), b = readFile(dir / "win32" / f);
        EXPECT_GT(lines(a).size(), 13u) << f;
        EXPECT_EQ(a, b) << f;
    }
    // Conversions too: the object written as OBJ text, its numbers through each build's printf.
    runBoth({"convert", (dir / "obj.lwo").string(), "@obj.obj"}, {false, true, true}, dir);
    // The caches, PLY frames and converted objects are byte for byte the same.
    for (const std::string f :
         {"c.pc2", "c.mdd", "ply/2_obj_0000.ply", "ply/2_obj_0007.ply", "ply/2_obj_0012.ply", "obj.obj", "obj.mtl"}) {
        std::string a = readFile(dir / "native" / f), b = readFile(dir / "win32" / f);
        EXPECT_GT(a.size(), 40u) << f;
        EXPECT_TRUE(a == b) << f;
    }
    // The win32 build writes its PNG files with its own encoder; the pictures are the same.
    for (const char *f : {"frame0000.png", "frame0006.png", "frame0012.png"}) {
        std::vector<uint8_t> a = pixels(dir / "native" / f), b = pixels(dir / "win32" / f);
        EXPECT_EQ(160u * 120u * 3u, a.size()) << f;
        EXPECT_TRUE(a == b) << f;
        EXPECT_NE(std::count(a.begin(), a.end(), uint8_t{0}), static_cast<long>(a.size())) << f << " is all black";
    }
}

// Two colliders, a still ground and a turning, travelling slab with roughness; all four
// effects; recycling; inherited velocity from an emitter that moves and turns; the age shader
// and a follower riding a particle.
TEST_F(WineParity, CollidersEffectsAndRecyclingOver120Frames) {
    std::vector<samples::Point> disc;
    for (int i = 0; i < 300; ++i) {
        const double a = 2.399963 * i, r = 0.3 * std::sqrt((i + 0.5) / 300.0);
        disc.push_back({float(r * std::cos(a)), float(0.02 * (i % 7)), float(r * std::sin(a))});
    }
    samples::LwobObject sparks = samples::pointCloud(disc, "Sparks");
    sparks.surfaces[0].colour(255, 255, 255).shader("ZELVAR_AgeShader", ageLook());
    samples::writeFile((dir / "sparks.lwo").string(), samples::encodeLwob(sparks));
    samples::writeFile((dir / "ground.lwo").string(), samples::encodeLwob(box(-6, -1, -6, 6, 0, 6, "Ground")));
    samples::writeFile((dir / "slab.lwo").string(),
                       samples::encodeLwob(box(-1.2f, -0.1f, -0.8f, 1.2f, 0.1f, 0.8f, "Slab")));
    writeRider();

    samples::SceneText scene(0, 119);
    scene.loadObject("ground.lwo").objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "ZELVAR_Collide",
                 {"Threshold 0.400000", "Elasticity 0.550000", "Roughness 0.000000"});
    scene.loadObject("slab.lwo")
        .objectMotion({key(0, 0.3, 1.1, 0.2, 10, 25, -15), key(60, -0.4, 1.3, 0.5, 70, 5, 20),
                       key(119, 0.5, 0.9, -0.3, 140, -20, 35)});
    scene.plugin("DisplacementHandler", 1, "ZELVAR_Collide",
                 {"Threshold 0.300000", "Elasticity 0.700000", "Roughness 0.350000"});
    scene.loadObject("sparks.lwo")
        .objectMotion({key(0, -0.5, 2.6, 0, 0, 10, 0), key(40, 0.4, 2.9, 0.3, 60, -15, 20),
                       key(119, -0.2, 2.5, -0.4, 200, 30, -10)});
    scene.plugin("DisplacementHandler", 1, "ZELVAR",
                 {"Version 1.00", "Gravity 9.800000", "Velocity 3.200000", "Vrandom 0.400000", "Lifespan 25",
                  "Lrandom 0.400000", "Birthrate 12.000000", "StartFrame 2.000000", "Style 1", "InheritVelocity 1",
                  "Recycle 1", "Effects 1", "Wind 0.300000 0.000000 -0.200000", "Gust 0.400000 0.100000 0.300000",
                  "Turb 0.200000 0.150000 0.250000", "Swirl 2.000000 0.150000 0.500000", "Freq 2 16"});
    for (int particle : {3, 150}) {
        scene.loadObject("rider.lwo").objectMotion({samples::Key{}});
        scene.plugin("ItemMotionHandler", 1, "ZELVAR_Motion",
                     {"Version 1.0", std::to_string(particle), "0 0 0", "2 0 1",
                      "Align " + std::to_string(particle == 3 ? 1 : 0)});
    }
    scene.camera({samples::lookAt(5, 4, -7, 0, 0.8, 0)});
    expectSameRun("colliders", scene, "scene.lws", 120);
}

TEST_F(WineParity, AgeShaderFountainWithFollowers) {
    runScene(samples() / "agefountain.lws", allCsvs);
    expectSameCsvs("agefountain", 90);
}

TEST_F(WineParity, PackageSamples) {
    int scenes = 0;
    for (const auto &entry : fs::directory_iterator(samples() / "zelvar")) {
        if (entry.path().extension() != ".lws") continue;
        ++scenes;
        runScene(entry.path(), allCsvs);
        expectSameCsvs(entry.path().filename().string(), 30);
    }
    EXPECT_EQ(9, scenes);
}

// The fountain baked to a QMF file by each build, and the native file played back at 24 frames
// a second by the playback module's displacement, shader and item motion: the file's 30 frames
// a second fall between scene frames, so frames are blended.
TEST_F(WineParity, BakedQmfPlayedAtAnotherFrameRate) {
    runScene(samples() / "agefountain.lws", {{"--bake", "baked.qmf"}}, {"--bake-object", "1"});
    expectSame("bake", "baked.qmf");

    fs::copy_file(dir / "native" / "baked.qmf", dir / "fountain.qmf");
    std::vector<samples::Point> cloud(100, samples::Point{0, 0, 0});
    samples::LwobObject player = samples::pointCloud(cloud, "Played");
    player.surfaces[0].colour(255, 255, 255).shader("Quandrel", playbackShaderData("fountain.qmf"));
    samples::writeFile((dir / "player.lwo").string(), samples::encodeLwob(player));
    writeRider();
    samples::SceneText scene(0, 70, 24.0);
    scene.loadObject("player.lwo").objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "Quandrel",
                 {"MotionDataFile fountain.qmf", "Usage 4 80 1", "FirstFrame 2", "DeadSpot 0 -5 0", "QuandraEnd"});
    for (int particle : {0, 7}) {
        scene.loadObject("rider.lwo").objectMotion({key(0, 3, 0, 0)});
        scene.plugin("ItemMotionHandler", 1, "Quandrel",
                     {"MotionDataFile fountain.qmf", "MotionIndex " + std::to_string(particle),
                      "PathAlignment " + std::to_string(particle == 0 ? 1 : 0), "QuandraEnd"});
    }
    scene.camera({samples::lookAt(0, 3, -12, 0, 2, 0)});
    expectSameRun("playback", scene, "played.lws", 71);
}
