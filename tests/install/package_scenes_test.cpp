// The sample scenes of the package, played by stage with the modules of this build: each one
// loads, renders, and shows the effect it is there to demonstrate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct P {
    double x, y, z;
};

// object (or item) -> frame -> points in file order
using Table = std::map<int, std::map<int, std::vector<P>>>;

// The result of one stage run. The status starts at -1, so a run that never got a result does not
// look like the 0 that means success.
struct SceneRun {
    int status = -1;
    Table points;
    Table items;
    fs::path renders;
};

// The first getline drops the header. A row counts only if all six fields convert, so blank or cut
// rows are skipped, and a file that cannot be opened gives an empty table.
Table readTable(const fs::path &csv) {
    Table table;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        int frame, owner, point;
        P p;
        // positions: frame,object,point,x,y,z; items: frame,item,x,y,z,h,p,b
        if (std::sscanf(line.c_str(), "%d,%d,%d,%lf,%lf,%lf", &frame, &owner, &point, &p.x, &p.y, &p.z) == 6) {
            // A frame entry comes into being only with its first point, so a frame found with at()
            // is never empty. The point number is read but not used as an index: file order
            // decides.
            table[owner][frame].push_back(p);
        }
    }
    return table;
}

// Five conversions are enough here, because the angles after x, y and z are left unread. Each row
// adds one point, so an item with one row per frame has its position at index 0.
Table readItems(const fs::path &csv) {
    Table table;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        int frame, item;
        P p;
        if (std::sscanf(line.c_str(), "%d,%d,%lf,%lf,%lf", &frame, &item, &p.x, &p.y, &p.z) == 5)
            table[item][frame].push_back(p);
    }
    return table;
}

// Runs one scene once for every test that asks for it.
const SceneRun &play(const std::string &scene) {
    // The map is static so that runs outlive the test that started them. References into a
    // std::map stay valid when other scenes are added, so callers may hold two runs at once.
    static std::map<std::string, SceneRun> runs;
    auto found = runs.find(scene);
    if (found != runs.end()) return found->second;
    // The entry is made before the command runs, so a failed run is kept too and is not tried
    // again by the next test.
    SceneRun &run = runs[scene];
    // An unset variable makes the paths below relative to the working directory. A trailing slash
    // matters: the parent of build/bin is build, but the parent of build/bin/ is build/bin.
    const fs::path bin = std::getenv("ZELVAR_BIN") ? std::getenv("ZELVAR_BIN") : "";
    const fs::path samples = bin.parent_path() / "samples" / "zelvar";
    // Kept in the build, so the frames can be looked at after a run.
    const fs::path out = bin.parent_path() / "package_scenes" / scene;
    // Old output must go first, or frames and tables left by an earlier run could pass for results
    // of this one.
    fs::remove_all(out);
    // The folder must exist before the command starts, since the shell opens stderr.txt in it.
    fs::create_directories(out);
    run.renders = out / "frames";
    const std::string command = "\"" + (bin / "stage").string() + "\" run \"" + (samples / (scene + ".lws")).string() +
        "\" --positions \"" + (out / "points.csv").string() + "\" --items \"" + (out / "items.csv").string() +
        "\" --render \"" + run.renders.string() + "\" --size 160x120 2>\"" + (out / "stderr.txt").string() + "\"";
    run.status = std::system(command.c_str());
    run.points = readTable(out / "points.csv");
    run.items = readItems(out / "items.csv");
    return run;
}

int count(const std::vector<P> &points, const std::function<bool(const P &)> &pred) {
    int n = 0;
    for (const P &p : points) n += pred(p) ? 1 : 0;
    return n;
}

// The member pointer selects the axis, as in &P::y. No points give 0 instead of a division by
// zero.
double meanOf(const std::vector<P> &points, double P::*axis) {
    double sum = 0;
    for (const P &p : points) sum += p.*axis;
    return points.empty() ? 0 : sum / points.size();
}

// Every scene plays to its end and renders every frame.
TEST(PackageScenes, PlayAndRenderEveryFrame) {
    // Each scene is paired with the number of its last frame: fire is checked for frame0000.png
    // and frame0090.png.
    const std::pair<const char *, int> scenes[] = {{"collide", 150}, {"fire", 90},   {"fountain", 120},
                                                   {"plogo", 120},   {"smoke", 150}, {"snow", 180},
                                                   {"star", 60},     {"trail", 120}, {"wfall", 150}};
    for (const auto &[scene, last] : scenes) {
        const SceneRun &run = play(scene);
        EXPECT_EQ(0, run.status) << scene;
        EXPECT_FALSE(run.points.empty()) << scene;
        for (int f : {0, last}) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%04d.png", f);
            EXPECT_TRUE(fs::exists(run.renders / name)) << scene << " " << name;
        }
    }
}

// Below this a particle would be under the top of the ground slab.
constexpr double underGround = -0.01;

TEST(PackageScenes, FountainJetsUpAndTheGroundHoldsItsSpray) {
    const auto &spray = play("fountain").points.at(2);
    ASSERT_EQ(1000u, spray.at(0).size());
    // All 1000 particles start inside a ball of radius 0.11 around (0, 0.05, 0).
    EXPECT_EQ(1000, count(spray.at(0), [](const P &p) { return std::hypot(p.x, p.y - 0.05, p.z) <= 0.11; }));
    EXPECT_GT(count(spray.at(60), [](const P &p) { return p.y > 1.5; }), 100);
    int above = 0, all = 0;
    for (const auto &[frame, points] : spray) {
        above += count(points, [](const P &p) { return p.y >= underGround; });
        all += static_cast<int>(points.size());
    }
    // Summed over all frames, fewer than about one position in a thousand may be under the ground.
    // Of 100500 positions, more than 100399.5 must be above, so at most 100 may be below.
    EXPECT_GT(above, all * 0.999);
}

TEST(PackageScenes, SnowDriftsDownAndSettlesOnTheGround) {
    const auto &flakes = play("snow").points.at(2);
    // The map is ordered by frame number, so begin is the earliest frame and rbegin the latest.
    const auto &first = flakes.begin()->second;
    const auto &last = flakes.rbegin()->second;
    EXPECT_EQ(static_cast<int>(first.size()), count(first, [](const P &p) { return p.y > 5.9; }));
    EXPECT_GT(count(last, [](const P &p) { return p.y < 0.05; }), 300);
    EXPECT_EQ(0, count(last, [](const P &p) { return p.y < underGround; }));
    EXPECT_GT(count(last, [](const P &p) { return std::abs(p.x) > 3; }), 50);
}

TEST(PackageScenes, FireAndSmokeRiseAndSmokeDriftsWithTheWind) {
    const auto &flame = play("fire").points.at(2);
    EXPECT_GT(meanOf(flame.rbegin()->second, &P::y), meanOf(flame.at(0), &P::y) + 0.15);
    for (const auto &[frame, points] : flame)
        EXPECT_EQ(0, count(points, [](const P &p) { return std::abs(p.x) > 1.5; })) << frame;
    const auto &smoke = play("smoke").points.at(2);
    EXPECT_GT(count(smoke.rbegin()->second, [](const P &p) { return p.y > 2.5; }), 10);
    // The wind blows towards negative x, so the mean must fall by more than 0.1.
    EXPECT_LT(meanOf(smoke.rbegin()->second, &P::x), meanOf(smoke.at(0), &P::x) - 0.1);
}

TEST(PackageScenes, StarBurstsAndItsStarsRideSparksApart) {
    const SceneRun &run = play("star");
    const P centre{0, 3, 0};
    auto away = [&](const P &p) { return std::hypot(p.x - centre.x, p.y - centre.y, p.z - centre.z); };
    const auto &sparks = run.points.at(1).at(30);
    // By frame 30 the burst must have left a hollow of radius 1.5 around the centre.
    EXPECT_EQ(0, count(sparks, [&](const P &p) { return away(p) < 1.5; }));
    // Items 2 to 6 are the five stars.
    std::vector<P> stars;
    for (int item = 2; item <= 6; ++item) stars.push_back(run.items.at(item).at(30).at(0));
    for (std::size_t i = 0; i < stars.size(); ++i) {
        EXPECT_GT(away(stars[i]), 1.5) << i;
        for (std::size_t j = i + 1; j < stars.size(); ++j)
            EXPECT_GT(std::hypot(stars[i].x - stars[j].x, stars[i].y - stars[j].y, stars[i].z - stars[j].z), 0.5)
                << i << " " << j;
    }
}

TEST(PackageScenes, TrailStretchesAlongTheEmittersLoop) {
    const auto &ribbon = play("trail").points.at(1).rbegin()->second;
    // The limits start crossed, so a ribbon without points gives a negative width and fails the
    // check.
    double lo = 1e9, hi = -1e9;
    for (const P &p : ribbon) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    EXPECT_GT(hi - lo, 3.0);
}

TEST(PackageScenes, WaterfallCascadesDownTheStepsIntoThePool) {
    const auto &water = play("wfall").points.at(4);
    EXPECT_GT(count(water.at(60), [](const P &p) { return p.y > 0.3 && p.y < 2.3; }), 50);
    // The pool is taken as the region beyond z 2.7 and below height 0.3.
    EXPECT_GT(count(water.rbegin()->second, [](const P &p) { return p.z > 2.7 && p.y < 0.3; }), 200);
}

TEST(PackageScenes, CollideAndLogoParticlesComeToRestOnTheirObstacles) {
    const auto &balls = play("collide").points.at(3).rbegin()->second;
    EXPECT_EQ(0, count(balls, [](const P &p) { return p.y < underGround; }));
    // Resting on the obstacle means a height between 0.60 and 0.84 within 1.6 of the y axis.
    EXPECT_GT(count(balls, [](const P &p) { return std::abs(p.y - 0.72) < 0.12 && std::hypot(p.x, p.z) < 1.6; }), 5);
    const auto &logo = play("plogo").points.at(3);
    EXPECT_EQ(0, count(logo.at(0), [](const P &p) { return p.y < 3.2; }));
    EXPECT_GT(count(logo.rbegin()->second, [](const P &p) { return std::abs(p.y - 1.75) < 0.1; }), 50);
    EXPECT_EQ(0, count(logo.rbegin()->second, [](const P &p) { return p.y < underGround; }));
}

}  // namespace
