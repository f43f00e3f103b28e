// The age shader and the follower in stage, loaded from zelvar.p as the host loads them.
#include "tests/stage/test_support.h"
#include "tools/samples/sample_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test writes a small object and scene, runs the stage command on them, reads back the CSV
// rows and compares them with values worked out here. A Look holds the shader's settings and is
// used twice: stored() turns it into the bytes saved with the surface, and colourAt() computes
// from it the colour a polygon should have at a given age. Ages come from births(), which repeats
// the emitter's timetable, so the birthrate given to emitterLines() and to births() must be the
// same. The follower tests use the same fixture directory but compare item positions with particle
// positions.
struct Look {
    uint8_t rest[3], start[3], end[3], final[3];
    uint8_t restT, startT, endT, finalT;
    uint8_t useBounce, decay;
};

// The order of the bytes is the stored format: a leading 1, the four colours as triples, then the
// four transparencies and the two flags, 19 bytes in all. Reordering the fields of Look is
// harmless here, but reordering these inserts is not.
std::vector<uint8_t> stored(const Look &l) {
    std::vector<uint8_t> d{1};
    for (const uint8_t *c : {l.rest, l.start, l.end, l.final}) d.insert(d.end(), c, c + 3);
    d.insert(d.end(), {l.restT, l.startT, l.endT, l.finalT, l.useBounce, l.decay});
    return d;
}

std::vector<std::string> emitterLines(int lifespan, double birthrate, int recycle) {
    char life[32], rate[32], rec[32];
    std::snprintf(life, sizeof life, "Lifespan %d", lifespan);
    std::snprintf(rate, sizeof rate, "Birthrate %f", birthrate);
    std::snprintf(rec, sizeof rec, "Recycle %d", recycle);
    return {"Version 1.00", "Gravity 9.800000",    "Velocity 3.000000", "Vrandom 0.500000",  life, "Lrandom 0.000000",
            rate,           "StartFrame 0.000000", "Style 1",           "InheritVelocity 0", rec,  "Effects 0"};
}

// The three remainders have periods 5, 3 and 4, so positions repeat only after 60 points and the
// clouds used here have no two points in one place.
std::vector<samples::Point> cloud(int n) {
    std::vector<samples::Point> p;
    for (int i = 0; i < n; ++i)
        p.push_back({0.1f * static_cast<float>(i % 5) - 0.2f, 0.1f + 0.05f * static_cast<float>(i % 3),
                     0.1f * static_cast<float>(i % 4) - 0.15f});
    return p;
}

// Rows of a stage CSV file as numbers, header dropped.
std::vector<std::vector<double>> csv(const fs::path &file) {
    std::vector<std::vector<double>> rows;
    const std::vector<std::string> lines = stagetest::lines(stagetest::readFile(file));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<double> v;
        std::stringstream in(lines[i]);
        // A cell that is not a number makes stod throw, which fails the test instead of passing as
        // a zero.
        for (std::string cell; std::getline(in, cell, ',');) v.push_back(std::stod(cell));
        rows.push_back(v);
    }
    return rows;
}

// The four phases have different colours and transparencies, so a polygon shaded in the wrong
// phase cannot match by chance.
const Look look{{10, 20, 30}, {0, 200, 0}, {200, 0, 100}, {40, 50, 60}, 5, 0, 250, 255, 0, 0};

struct Expected {
    double c[4];
};

// Halfway through the span, the shared look gives 0.5 * 200 = 100 red, 200 - 0.5 * 200 = 100
// green, 50 blue and a transparency of 125. Results stay on the 0 to 255 scale; callers divide by
// 255 to compare with the CSV.
Expected colourAt(const Look &l, double age, double span) {
    auto pick = [](const uint8_t *c, uint8_t t) {
        return Expected{{double(c[0]), double(c[1]), double(c[2]), double(t)}};
    };
    if (age <= 0) return pick(l.rest, l.restT);
    // An age equal to the span still belongs to the blend and gives the end colour; only a greater
    // one gives the final colour.
    if (age > span) return pick(l.final, l.finalT);
    const double f = age / span;
    Expected e;
    // The bytes are promoted to int before the subtraction, so a channel that falls, such as green
    // from 200 to 0, gets a negative difference and not a wrapped one.
    for (int k = 0; k < 3; ++k) e.c[k] = l.start[k] + f * (l.end[k] - l.start[k]);
    e.c[3] = l.startT + f * (l.endT - l.startT);
    return e;
}

class StageShading : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory carries the test's name, so the tests do not overwrite each other's scenes
        // and CSV files.
        dir = stagetest::freshDir(std::string("stage_shading_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Plays a scene with an age-shaded emitter cloud of n points and returns its shading rows.
    std::vector<std::vector<double>> shade(const Look &l, const std::vector<std::string> &emitter, int n, int frames) {
        samples::LwobObject object = samples::pointCloud(cloud(n), "Aged");
        object.surfaces[0].colour(255, 255, 255).shader("ZELVAR_AgeShader", stored(l));
        samples::writeFile((dir / "aged.lwo").string(), samples::encodeLwob(object));
        samples::SceneText scene(0, frames);
        scene.loadObject("aged.lwo").objectMotion({samples::Key{}});
        scene.plugin("DisplacementHandler", 1, "ZELVAR", emitter);
        scene.camera({samples::lookAt(0, 1, -6, 0, 0.5, 0)});
        samples::writeFile((dir / "aged.lws").string(), scene.text());
        const stagetest::RunResult run =
            stagetest::runStage({"run", (dir / "aged.lws").string(), "--frames", "0-" + std::to_string(frames),
                                 "--shading", (dir / "shading.csv").string()});
        // ASSERT cannot be used in a function that returns a value, so a failed run goes on to the
        // CSV; the callers stop on the row count.
        EXPECT_EQ(0, run.exitCode) << run.err;
        return csv(dir / "shading.csv");
    }

    fs::path dir;
};

// Birth times as the emitter lays them out: one every 1 / (30 birthrate) s from the start frame.
std::vector<double> births(int n, double birthrate) {
    std::vector<double> b;
    double t = 0;
    // The step is added before the value is stored, so the first birth is one interval after zero:
    // at birthrate 0.8 the births are at 1/24 s, 2/24 s and so on.
    for (int i = 0; i < n; ++i) b.push_back(t += 1 / (birthrate * 30));
    return b;
}

TEST_F(StageShading, AgeCountsFromBirth) {
    const int n = 30, frames = 50;
    const auto rows = shade(look, emitterLines(30, 0.8, 0), n, frames);
    // The frame range includes both ends, so frames 0 to 50 give 51 rows for each of the 30
    // polygons.
    ASSERT_EQ(std::size_t(n * (frames + 1)), rows.size());
    const std::vector<double> born = births(n, 0.8);
    int checked = 0;
    for (const auto &r : rows) {
        // Column 0 is the frame and column 2 the polygon, which has the index of its particle.
        // Polygon 3 is born at 4/24 s, so at frame 10 its age is 0.3333 - 0.1667 = 0.1667 s.
        const double age = r[0] / 30 - born[std::size_t(r[2])];
        // The colour jumps at both ends of the span, and rounding decides the side. Polygon 3, for
        // one, is born exactly on frame 5, as 4/24 = 5/30.
        if (std::fabs(age) < 1e-6 || std::fabs(age - 1) < 1e-6) continue;  // on the edges of the span
        const Expected want = colourAt(look, age, 1.0);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(want.c[k] / 255, r[3 + k], 1e-6) << "frame " << r[0] << " polygon " << r[2];
        ++checked;
    }
    // Makes sure the skipped edge rows have not left the comparison with little to check.
    EXPECT_GT(checked, n * frames / 2);
}

// A recycling emitter starts each particle over every lifespan; age counts from the new start.
TEST_F(StageShading, AgeCountsFromTheRebirth) {
    // Setting useBounce alone must give the same colours as leaving it off; it is the decay in the
    // third case that shortens the blend.
    struct Case {
        uint8_t useBounce, decay;
    } cases[] = {{0, 0}, {1, 0}, {1, 6}};
    for (const Case &c : cases) {
        Look l = look;
        l.useBounce = c.useBounce;
        l.decay = c.decay;
        const int n = 12, frames = 60, lifespan = 12;
        const auto rows = shade(l, emitterLines(lifespan, 0.8, 1), n, frames);
        ASSERT_EQ(std::size_t(n * (frames + 1)), rows.size());
        const std::vector<double> born = births(n, 0.8);
        const double life = lifespan / 30.0;
        int blended = 0;
        for (const auto &r : rows) {
            const double sinceBirth = r[0] / 30 - born[std::size_t(r[2])];
            const double lives = std::floor(sinceBirth / life);
            // Whole lives are taken off the time since birth: 0.9 s with a life of 0.4 s is two
            // lives and an age of 0.1 s. Before the first birth the negative value is kept, which
            // selects the rest colour.
            double age = sinceBirth > 0 ? sinceBirth - std::max(0.0, lives) * life : sinceBirth;
            if (std::fabs(age) < 1e-6 || std::fabs(age - life) < 1e-6) continue;
            double span = life;
            // With a decay of 6 the blend takes 0.2 s and then holds: an age of 0.3 s is cut to
            // 0.2 s, which gives the end colour and not the final one. The cut must come after the
            // edge test above, which needs the uncut age.
            if (c.decay) {
                span = c.decay / 30.0;
                age = std::min(age, span);
            }
            const Expected want = colourAt(l, age, span);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(want.c[k] / 255, r[3 + k], 1e-6)
                    << "decay " << int(c.decay) << " frame " << r[0] << " polygon " << r[2];
            // Counts the rows strictly inside the blend, so the check below fails if the samples
            // were nearly all resting or finished.
            blended += age > 0 && age < span;
        }
        EXPECT_GT(blended, n * 10) << int(c.decay);
    }
}

TEST_F(StageShading, FollowersRideOnTheFirstParticles) {
    samples::writeFile((dir / "cloud.lwo").string(), samples::encodeLwob(samples::pointCloud(cloud(3), "P")));
    samples::SceneText scene(0, 30);
    scene.loadObject("cloud.lwo").objectMotion({samples::Key{}});
    scene.plugin("DisplacementHandler", 1, "ZELVAR", emitterLines(30, 2.0, 0));
    // Four riders for three particles, so the last one is left without. Each starts at its own z,
    // and the last at 7 + 3 = 10, the value checked for the idle one.
    for (int k = 0; k < 4; ++k) {
        samples::Key at;
        at.x = 5;
        at.y = 6;
        at.z = 7 + k;
        scene.addNullObject("Rider" + std::to_string(k)).objectMotion({at});
        // All riders load the same index, 9, so the different indices expected in the saved scene
        // cannot come from the file.
        scene.plugin("ItemMotionHandler", 1, "ZELVAR_Motion", {"Version 1.0", "9", "45 10 0", "0 0 0", "Align 0"});
    }
    scene.camera({samples::lookAt(0, 1, -6, 0, 0.5, 0)});
    samples::writeFile((dir / "ride.lws").string(), scene.text());

    const stagetest::RunResult run = stagetest::runStage(
        {"run", (dir / "ride.lws").string(), "--frames", "0-30", "--items", (dir / "items.csv").string(), "--positions",
         (dir / "points.csv").string(), "--save", (dir / "saved.lws").string()});
    ASSERT_EQ(0, run.exitCode) << run.err;

    // Both maps are keyed by frame and then by item or point number; at() below throws if a row is
    // absent, so a gap in the output fails the test.
    std::map<std::pair<int, int>, std::vector<double>> items, points;
    for (const auto &r : csv(dir / "items.csv")) items[{int(r[0]), int(r[1])}] = {r[2], r[3], r[4]};
    for (const auto &r : csv(dir / "points.csv"))
        if (r[1] == 1) points[{int(r[0]), int(r[2])}] = {r[3], r[4], r[5]};
    for (int f = 0; f <= 30; ++f) {
        for (int k = 0; k < 3; ++k) {
            // Items are numbered from 1 and the cloud is the first, so the rider for particle k is
            // item k + 2.
            const auto &item = items.at({f, k + 2});
            const auto &point = points.at({f, k});
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(point[a], item[a], 1e-6) << "frame " << f << " follower " << k;
        }
        // The fourth follower has no particle: it keeps its own motion.
        const auto &idle = items.at({f, 5});
        EXPECT_DOUBLE_EQ(5, idle[0]);
        EXPECT_DOUBLE_EQ(6, idle[1]);
        EXPECT_DOUBLE_EQ(10, idle[2]);
    }

    // Saved back: the index each follower got at create, the rotation start as it was loaded.
    const std::vector<std::string> saved = stagetest::lines(stagetest::readFile(dir / "saved.lws"));
    std::vector<std::vector<std::string>> blocks;
    // Takes the five lines after each plugin line, with the end held to the size of the file so a
    // cut-off block compares unequal and is not read past the end.
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (saved[i] == "Plugin ItemMotionHandler 1 ZELVAR_Motion")
            blocks.emplace_back(saved.begin() + long(i) + 1, saved.begin() + long(std::min(i + 6, saved.size())));
    ASSERT_EQ(4u, blocks.size());
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const std::vector<std::string> want{"Version 1.0", std::to_string(k), "45 10 0", "0 0 0", "Align 0"};
        EXPECT_EQ(want, blocks[k]);
    }
}

// The headless module writes its message box to standard error; the win32 one shows a real box.
#ifndef _WIN32
TEST_F(StageShading, FollowerWithoutAnEmitterIsRefused) {
    samples::SceneText scene(0, 2);
    samples::Key at;
    at.x = 1;
    at.y = 2;
    at.z = 3;
    scene.addNullObject("Rider").objectMotion({at});
    // The scene has a follower but no ZELVAR displacement plugin, so there is no emitter when the
    // follower is activated.
    scene.plugin("ItemMotionHandler", 1, "ZELVAR_Motion", {"Version 1.0", "0", "0 0 0", "0 0 0", "Align 0"});
    scene.camera({samples::lookAt(0, 1, -6, 0, 0.5, 0)});
    samples::writeFile((dir / "alone.lws").string(), scene.text());

    const stagetest::RunResult run =
        stagetest::runStage({"run", (dir / "alone.lws").string(), "--items", (dir / "items.csv").string()});
    EXPECT_NE(std::string::npos, run.err.find("You must create a particle instance first")) << run.err;
    for (const auto &r : csv(dir / "items.csv")) {
        // The rider is the only object and so item 1; it must stay where its own key puts it.
        if (r[1] != 1) continue;
        EXPECT_DOUBLE_EQ(1, r[2]);
        EXPECT_DOUBLE_EQ(2, r[3]);
        EXPECT_DOUBLE_EQ(3, r[4]);
    }
}
#endif

}  // namespace
