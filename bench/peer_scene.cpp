// peer_scene OUTDIR: the scenes of the side-by-side comparison with a stock 3D suite's particle
// bake (bench/side_by_side.py), built to the numbers the suite's scene is built from.
//
// A 100 x 100-point grid 10 units wide, 5 units above the ground, sprays one particle per point
// straight up at speed 5 (random share 0.5) under gravity 9.8, born over the first 30 frames
// from frame 1, 300 frames at 30 frames per second. The cases: no collider; a 40 x 40 plane of
// 2 triangles; a bumpy 40 x 40 terrain of 10,000 triangles; the same terrain finer, 100,000
// triangles. The suite's z-up axes become y-up here: its (x, y, z) is our (x, z, y). Also a
// playback scene: the same grid moved by a QMF file, play.qmf, that the comparison bakes, played
// ten times over.
#include "bench/peer_geometry.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using namespace peer;

std::vector<std::string> emitterLines() {
    char birthrate[64];
    std::snprintf(birthrate, sizeof birthrate, "Birthrate %f", gridPoints * gridPoints / 30.0);
    return {"Version 1.00", "Gravity 9.800000",  "Velocity 5.000000", "Vrandom 0.500000",
            "Lifespan 200", "Lrandom 0.000000",  birthrate,           "StartFrame 1.000000",
            "Style 3",      "InheritVelocity 0", "Recycle 0",         "Effects 0"};
}

samples::SceneText sceneStart() { return samples::SceneText(1, frames); }

void sceneEnd(samples::SceneText &scene) {
    scene.light("Light", {samples::Key{0, 0, 0, 30, 50, 0}});
    scene.camera({samples::lookAt(0, 18, -38, 0, 0, 0)});
}

void writeBakeScene(const std::string &dir, const std::string &name, const std::string &ground) {
    samples::SceneText scene = sceneStart();
    if (!ground.empty()) {
        scene.loadObject(ground).objectMotion({samples::Key{}});
        scene.plugin("DisplacementHandler", 1, "ZELVAR_Collide",
                     {"Threshold 0.500000", "Elasticity 0.500000", "Roughness 0.000000"});
    }
    samples::Key above;
    above.y = emitHeight;
    scene.loadObject("peer_grid.lwo").objectMotion({above});
    scene.plugin("DisplacementHandler", 1, "ZELVAR", emitterLines());
    sceneEnd(scene);
    samples::writeFile(dir + "/" + name + ".lws", scene.text());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: peer_scene OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        samples::writeFile(dir + "/peer_grid.lwo", samples::encodeLwob(peer::grid()));
        samples::writeFile(dir + "/peer_plane.lwo", samples::encodeLwob(terrain({1, 1}, true)));
        samples::writeFile(dir + "/peer_terrain.lwo", samples::encodeLwob(terrain(terrain10k)));
        samples::writeFile(dir + "/peer_terrain100k.lwo", samples::encodeLwob(terrain(terrain100k)));
        writeBakeScene(dir, "none", "");
        writeBakeScene(dir, "plane", "peer_plane.lwo");
        writeBakeScene(dir, "terrain", "peer_terrain.lwo");
        writeBakeScene(dir, "terrain100k", "peer_terrain100k.lwo");

        // Its 300 frames played ten times over, so that a run's frames outweigh its start.
        samples::SceneText play(1, 10 * frames);
        play.loadObject("peer_grid.lwo").objectMotion({samples::Key{}});
        play.plugin("DisplacementHandler", 1, "Quandrel",
                    {"MotionDataFile play.qmf", "Usage 0 299 9", "FirstFrame 1", "LastFrame 0"});
        sceneEnd(play);
        samples::writeFile(dir + "/play.lws", play.text());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "peer_scene: %s\n", e.what());
        return 1;
    }
    return 0;
}
