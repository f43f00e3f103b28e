// gen_agefountain OUTDIR: a recycling fountain whose particles the age shader colours from
// yellow through red to grey as they age, with three small objects riding on the first three
// particles through the follower.
#include "tools/samples/sample_io.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int particleCount = 600;
constexpr double pi = 3.14159265358979323846;

// Points on a cone of directions around +y: the spherical spray sends each particle outward
// along its own point.
std::vector<samples::Point> nozzle() {
    std::vector<samples::Point> points;
    const double golden = pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < particleCount; ++i) {
        const double elevation = (62.0 + 24.0 * ((i * 37) % particleCount) / particleCount) * pi / 180.0;
        const double azimuth = golden * i;
        const double r = 0.15;
        points.push_back({static_cast<float>(r * std::cos(elevation) * std::cos(azimuth)),
                          static_cast<float>(r * std::sin(elevation)),
                          static_cast<float>(r * std::cos(elevation) * std::sin(azimuth))});
    }
    return points;
}

// Rest, start, end and final colour, their transparencies, bounce lifespan, decay rate.
std::vector<uint8_t> ageShaderData() {
    return {1, 255, 255, 255, 255, 240, 60, 220, 30, 10, 90, 90, 100, 0, 0, 60, 255, 0, 0};
}

// A small tetrahedron for the followers.
samples::LwobObject rider() {
    samples::LwobObject object;
    const float s = 0.12f;
    object.points = {{0, s, 0}, {-s, -s, -s}, {s, -s, -s}, {0, -s, s}};
    object.polygons = {{{0, 2, 1}, 1}, {{0, 3, 2}, 1}, {{0, 1, 3}, 1}, {{1, 2, 3}, 1}};
    samples::Surface surface;
    surface.name = "Rider";
    surface.colour(80, 200, 255);
    object.surfaces.push_back(surface);
    return object;
}

std::vector<std::string> emitterLines() {
    return {"Version 1.00", "Gravity 9.800000",  "Velocity 6.500000",   "Vrandom 0.250000",
            "Lifespan 40",  "Lrandom 0.300000",  "Birthrate 10.000000", "StartFrame 0.000000",
            "Style 1",      "InheritVelocity 0", "Recycle 1",           "Effects 0"};
}

std::vector<std::string> followerLines(int particle, int headingRate) {
    return {"Version 1.0", std::to_string(particle), "0 0 0", std::to_string(headingRate) + " 0 0",
            "Align " + std::to_string(particle == 0 ? 1 : 0)};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_agefountain OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        samples::LwobObject fountain = samples::pointCloud(nozzle(), "AgeParticles");
        fountain.surfaces[0].colour(255, 255, 255).shader("ZELVAR_AgeShader", ageShaderData());
        samples::writeFile(dir + "/agefountain.lwo", samples::encodeLwob(fountain));
        samples::writeFile(dir + "/agerider.lwo", samples::encodeLwob(rider()));

        samples::SceneText scene(0, 89);
        scene.loadObject("agefountain.lwo").objectMotion({samples::Key{}});
        scene.plugin("DisplacementHandler", 1, "ZELVAR", emitterLines());
        // Followers come after the emitter: their handler needs an emitter to follow.
        for (int i = 0; i < 3; ++i) {
            scene.loadObject("agerider.lwo").objectMotion({samples::Key{}});
            scene.plugin("ItemMotionHandler", 1, "ZELVAR_Motion", followerLines(i, 3 * (i + 1)));
        }
        scene.light("Light", {samples::Key{0, 0, 0, 60, 30, 0}});
        scene.camera({samples::lookAt(0, 2.2, -8.5, 0, 1.6, 0)});
        samples::writeFile(dir + "/agefountain.lws", scene.text());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gen_agefountain: %s\n", e.what());
        return 1;
    }
    return 0;
}
