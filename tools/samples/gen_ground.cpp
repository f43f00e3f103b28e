// gen_ground OUTDIR: a ground and a flight of steps as collision objects, and a scene in which
// a spray of particles falls onto the steps, bounces down them and comes to rest on the ground.
#include "tools/samples/sample_io.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// A square of ground 16 units wide, facing up, at y = 0 around the origin: half-unit tiles, so
// that a renderer that sorts whole polygons by depth draws it behind the steps, and none under
// the steps' footprint.
samples::LwobObject ground() {
    samples::LwobObject object;
    const int tiles = 32;
    const float size = 0.5f, start = -8;
    for (int iz = 0; iz <= tiles; ++iz)
        for (int ix = 0; ix <= tiles; ++ix) object.points.push_back({start + size * ix, 0, start + size * iz});
    for (int iz = 0; iz < tiles; ++iz)
        for (int ix = 0; ix < tiles; ++ix) {
            const float x = start + size * (ix + 0.5f), z = start + size * (iz + 0.5f);
            if (std::fabs(x) < 1.5f && z > 0 && z < 2.5f) continue;
            auto at = [&](int dx, int dz) { return static_cast<uint16_t>((iz + dz) * (tiles + 1) + ix + dx); };
            object.polygons.push_back({{at(0, 0), at(0, 1), at(1, 1), at(1, 0)}, 1});
        }
    samples::Surface surface;
    surface.name = "Ground";
    surface.colour(110, 140, 90);
    object.surfaces.push_back(surface);
    return object;
}

// Five steps climbing towards +z, each a closed box standing on the ground, its faces turned
// outward so that the box is solid.
samples::LwobObject steps() {
    samples::LwobObject object;
    const float width = 1.5f, depth = 0.5f, rise = 0.3f;
    for (int i = 0; i < 5; ++i) {
        const float z0 = depth * i, z1 = depth * (i + 1), top = rise * (i + 1);
        const uint16_t b = static_cast<uint16_t>(object.points.size());
        object.points.insert(object.points.end(),
                             {{-width, 0, z0},
                              {width, 0, z0},
                              {width, 0, z1},
                              {-width, 0, z1},
                              {-width, top, z0},
                              {width, top, z0},
                              {width, top, z1},
                              {-width, top, z1}});
        auto q = [&](int p0, int p1, int p2, int p3) {
            object.polygons.push_back({{uint16_t(b + p0), uint16_t(b + p1), uint16_t(b + p2), uint16_t(b + p3)}, 1});
        };
        q(4, 7, 6, 5);  // top
        q(0, 1, 2, 3);  // bottom
        q(1, 5, 6, 2);  // +x
        q(0, 3, 7, 4);  // -x
        q(3, 2, 6, 7);  // back, +z
        q(0, 4, 5, 1);  // front, -z
    }
    samples::Surface surface;
    surface.name = "Stone";
    surface.colour(180, 170, 150);
    object.surfaces.push_back(surface);
    return object;
}

// Points on a small cap around +y: the spherical spray sends each particle outward and up.
std::vector<samples::Point> nozzle(int count) {
    std::vector<samples::Point> points;
    const double golden = pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        const double elevation = (50.0 + 35.0 * ((i * 29) % count) / count) * pi / 180.0;
        const double azimuth = golden * i;
        const double r = 0.1;
        points.push_back({static_cast<float>(r * std::cos(elevation) * std::cos(azimuth)),
                          static_cast<float>(r * std::sin(elevation)),
                          static_cast<float>(r * std::cos(elevation) * std::sin(azimuth))});
    }
    return points;
}

std::vector<std::string> emitterLines() {
    return {"Version 1.00", "Gravity 9.800000",  "Velocity 2.500000",  "Vrandom 0.400000",
            "Lifespan 400", "Lrandom 0.000000",  "Birthrate 8.000000", "StartFrame 0.000000",
            "Style 1",      "InheritVelocity 0", "Recycle 0",          "Effects 0"};
}

std::vector<std::string> collisionLines(const char *threshold, const char *elasticity, const char *roughness) {
    return {std::string("Threshold ") + threshold, std::string("Elasticity ") + elasticity,
            std::string("Roughness ") + roughness};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_ground OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        samples::writeFile(dir + "/bounce_ground.lwo", samples::encodeLwob(ground()));
        samples::writeFile(dir + "/bounce_steps.lwo", samples::encodeLwob(steps()));
        samples::LwobObject spray = samples::pointCloud(nozzle(400), "BounceParticles");
        spray.surfaces[0].colour(120, 190, 255);
        samples::writeFile(dir + "/bounce_particles.lwo", samples::encodeLwob(spray));

        samples::SceneText scene(0, 179);
        // The ground comes first: where one frame step crosses both, the first collider wins.
        scene.loadObject("bounce_ground.lwo").objectMotion({samples::Key{}});
        scene.plugin("DisplacementHandler", 1, "ZELVAR_Collide", collisionLines("1.000000", "0.500000", "0.000000"));
        scene.loadObject("bounce_steps.lwo").objectMotion({samples::Key{}});
        scene.plugin("DisplacementHandler", 1, "ZELVAR_Collide", collisionLines("1.000000", "0.450000", "0.150000"));
        samples::Key above;
        above.y = 3.0;
        above.z = 1.9;
        scene.loadObject("bounce_particles.lwo").objectMotion({above});
        scene.plugin("DisplacementHandler", 1, "ZELVAR", emitterLines());
        scene.light("Light", {samples::Key{0, 0, 0, 60, 30, 0}});
        scene.camera({samples::lookAt(6.0, 3.2, -3.5, 0, 0.7, 1.2)});
        samples::writeFile(dir + "/bounce.lws", scene.text());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gen_ground: %s\n", e.what());
        return 1;
    }
    return 0;
}
