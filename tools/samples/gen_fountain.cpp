// gen_fountain OUTDIR: a particle object of 1000 points on a small disc and a scene that turns
// it into a fountain with the emitter.
#include "tools/samples/sample_io.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

static std::string line(const char *format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_fountain OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        // A disc of radius 0.1 lifted 0.25 above the item's origin: the spherical spray pattern
        // aims each particle from the origin through its point, which makes a cone that opens
        // upwards. Points lie on a sunflower spiral so the disc is evenly covered.
        std::vector<samples::Point> points;
        const int count = 1000;
        const double golden = 2.39996322972865332;
        for (int i = 0; i < count; ++i) {
            double r = 0.1 * std::sqrt((i + 0.5) / count);
            double a = i * golden;
            points.push_back({static_cast<float>(r * std::cos(a)), 0.25f, static_cast<float>(r * std::sin(a))});
        }
        samples::LwobObject object = samples::pointCloud(points, "Particles");
        object.surfaces[0].colour(200, 220, 255);
        samples::writeFile(dir + "/fountain_particles.lwo", samples::encodeLwob(object));

        std::vector<std::string> settings = {
            "Version 1.00",
            line("Gravity %f", 9.8),
            line("Velocity %f", 6.0),
            line("Vrandom %f", 0.3),
            "Lifespan 45",
            line("Lrandom %f", 0.2),
            line("Birthrate %f", 12.0),
            line("StartFrame %f", 0.0),
            "Style 1",
            "InheritVelocity 0",
            "Recycle 1",
            "Effects 0",
        };
        samples::SceneText scene(0, 90);
        scene.loadObject("fountain_particles.lwo")
            .line("ShowObject 4 7")
            .objectMotion({samples::Key{}})
            .plugin("DisplacementHandler", 1, "ZELVAR", settings)
            .line("ShadowOptions 7")
            .line("")
            .line("AmbientColor 255 255 255")
            .line("AmbIntensity 0.250000")
            .light("Light", {samples::Key{0, 0, 0, 60, 30, 0}})
            .camera({samples::lookAt(0, 2.5, -12, 0, 1.2, 0)});
        samples::writeFile(dir + "/fountain.lws", scene.text());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gen_fountain: %s\n", e.what());
        return 1;
    }
    return 0;
}
