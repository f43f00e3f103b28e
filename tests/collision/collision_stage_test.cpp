// The bounce sample through stage and the built module, as the host would run it.
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Point {
    double x, y, z;
};

// frame -> point -> position, for one object of a positions file.
std::map<int, std::map<int, Point>> positions(const fs::path &file, int object) {
    std::map<int, std::map<int, Point>> out;
    std::vector<std::string> rows = stagetest::lines(stagetest::readFile(file));
    for (size_t i = 1; i < rows.size(); ++i) {
        std::stringstream in(rows[i]);
        std::string cell;
        std::vector<double> v;
        while (std::getline(in, cell, ',')) v.push_back(std::stod(cell));
        if (v.size() == 6 && int(v[1]) == object) out[int(v[0])][int(v[2])] = {v[3], v[4], v[5]};
    }
    return out;
}

// The steps of the sample: five boxes 3 wide, half a unit deep, each 0.3 higher.
double stepTop(const Point &p) {
    if (std::fabs(p.x) >= 1.5 || p.z <= 0 || p.z >= 2.5) return 0;
    return 0.3 * (int(p.z / 0.5) + 1);
}

}  // namespace

TEST(BounceScene, ParticlesBounceOffGroundAndStepsAndComeToRest) {
    fs::path scene = stagetest::binDir().parent_path() / "samples" / "bounce.lws";
    ASSERT_TRUE(fs::exists(scene)) << scene;
    fs::path dir = stagetest::freshDir("bounce_scene");
    std::vector<std::string> args = {
        "run", scene.string(), "--positions", (dir / "positions.csv").string(), "--save", (dir / "saved.lws").string()};
#if !defined(_WIN32)
    args.insert(args.end(), {"--render", (dir / "frames").string()});
#endif
    stagetest::RunResult run = stagetest::runStage(args);
    ASSERT_EQ(0, run.exitCode) << run.err;

    auto frames = positions(dir / "positions.csv", 3);
    ASSERT_EQ(180u, frames.size());
    int throughGround = 0, insideSteps = 0, bounced = 0;
    std::map<int, int> falling;  // point -> frames it has been falling
    std::map<int, double> lastY;
    for (const auto &[frame, points] : frames)
        for (const auto &[i, p] : points) {
            if (p.y < -1e-4) ++throughGround;
            if (p.y > 1e-4 && p.y < stepTop(p) - 1e-4) ++insideSteps;
            if (lastY.count(i)) {
                double dy = p.y - lastY[i];
                if (dy < -1e-9)
                    ++falling[i];
                else if (dy > 1e-4 && falling[i] > 2)
                    ++bounced, falling[i] = -1000;  // count a point once
            }
            lastY[i] = p.y;
        }
    EXPECT_EQ(0, throughGround);
    EXPECT_EQ(0, insideSteps);
    EXPECT_GT(bounced, 100);

    const auto &last = frames.rbegin()->second, &before = frames.at(frames.rbegin()->first - 10);
    ASSERT_EQ(400u, last.size());
    int moving = 0, floating = 0;
    for (const auto &[i, p] : last) {
        const Point &q = before.at(i);
        if (std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z) > 1e-9) ++moving;
        if (std::fabs(p.y - stepTop(p)) > 1e-4) ++floating;
    }
    EXPECT_EQ(0, moving);
    EXPECT_EQ(0, floating);  // each rests on the ground or on the step below it

    std::vector<std::string> saved = stagetest::lines(stagetest::readFile(dir / "saved.lws"));
    std::vector<std::string> collide;
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i] == "Plugin DisplacementHandler 1 ZELVAR_Collide")
            for (size_t j = i + 1; j < saved.size() && saved[j] != "EndPlugin"; ++j) collide.push_back(saved[j]);
    EXPECT_EQ((std::vector<std::string>{"Threshold 1.000000", "Elasticity 0.500000", "Roughness 0.000000",
                                        "Threshold 1.000000", "Elasticity 0.450000", "Roughness 0.150000"}),
              collide);
#if !defined(_WIN32)
    EXPECT_TRUE(fs::exists(dir / "frames" / "frame0179.png"));
#endif
}

// Particles dropped straight down onto a box, on a grid that puts some of them exactly over
// the top face's edges and corners, where the falling piece lies in a side face's plane. Each
// bounces off the top face and comes to rest on it, where it was dropped.
TEST(BoxEdges, ParticlesDroppedOnEdgesAndCornersRestOnTheTopFace) {
    fs::path dir = stagetest::freshDir("box_edges");
    samples::writeFile((dir / "box.lwo").string(), samples::encodeLwob(samples::box(-1, -1, -1, 1, 0.5f, 1, "Box")));
    std::vector<samples::Point> grid;
    for (float x : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f})
        for (float z : {-1.0f, 0.0f, 1.0f}) grid.push_back({x, 0, z});
    samples::writeFile((dir / "drops.lwo").string(), samples::encodeLwob(samples::pointCloud(grid, "Drops")));

    samples::SceneText scene(0, 59);
    scene.loadObject("box.lwo").objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "ZELVAR_Collide",
                 {"Threshold 1.000000", "Elasticity 0.300000", "Roughness 0.000000"});
    samples::Key above;
    above.y = 2;
    scene.loadObject("drops.lwo").objectMotion({above});
    scene.plugin("DisplacementHandler", 1, "ZELVAR",
                 {"Version 1.00", "Gravity 9.800000", "Velocity 0.000000", "Vrandom 0.000000", "Lifespan 1000",
                  "Lrandom 0.000000", "Birthrate 30.000000", "StartFrame 0.000000", "Style 3", "InheritVelocity 0",
                  "Recycle 0", "Effects 0"});
    scene.camera({samples::lookAt(4, 4, -6, 0, 0, 0)});
    samples::writeFile((dir / "drop.lws").string(), scene.text());
    stagetest::RunResult run =
        stagetest::runStage({"run", (dir / "drop.lws").string(), "--positions", (dir / "p.csv").string()});
    ASSERT_EQ(0, run.exitCode) << run.err;

    auto frames = positions(dir / "p.csv", 2);
    ASSERT_EQ(60u, frames.size());
    const auto &last = frames.at(59), &before = frames.at(58);
    ASSERT_EQ(grid.size(), last.size());
    for (const auto &[i, p] : last) {
        const samples::Point &g = grid[size_t(i)];
        EXPECT_NEAR(0.5, p.y, 1e-6) << "particle " << i << " dropped at x " << g[0] << ", z " << g[2];
        EXPECT_EQ(double(g[0]), p.x) << "particle " << i;
        EXPECT_EQ(double(g[2]), p.z) << "particle " << i;
        EXPECT_EQ(before.at(i).y, p.y) << "particle " << i << " is still moving";
    }
    // Each bounced: somewhere on the way it rose again.
    int bounced = 0;
    for (const auto &[i, p] : last) {
        (void)p;
        for (int f = 1; f < 59; ++f)
            if (frames.at(f + 1).at(i).y > frames.at(f).at(i).y + 1e-3) {
                ++bounced;
                break;
            }
    }
    EXPECT_EQ(int(grid.size()), bounced);
}
