// The peer comparison's geometry: the emitter grid and the grounds, built to the numbers the
// suite's scene is built from. Its z-up axes become y-up here: its (x, y, z) is our (x, z, y).
#pragma once

#include "tools/samples/sample_io.h"

#include <cmath>
#include <vector>

namespace peer {

inline constexpr int gridPoints = 100;  // per side
inline constexpr double gridSize = 10.0;
inline constexpr double emitHeight = 5.0;
inline constexpr double groundSize = 40.0;
inline constexpr int frames = 300;
inline constexpr double framesPerSecond = 30;
inline constexpr double speed = 5, speedRandom = 0.5, gravity = 9.8;
inline constexpr double threshold = 0.5, elasticity = 0.5;

// Quads of the two terrains: 50 x 100 (10,000 triangles) and 200 x 250 (100,000).
struct TerrainSize {
    int nx, ny;
};
inline constexpr TerrainSize terrain10k{50, 100}, terrain100k{200, 250};

inline double terrainHeight(double x, double y) {
    return 0.25 * std::sin(0.8 * x) * std::cos(0.6 * y) + 0.08 * std::sin(2.3 * x + 1.7 * y);
}

// One point per particle, in the item's coordinates (the item stands emitHeight up).
inline samples::LwobObject grid() {
    std::vector<samples::Point> points;
    const double step = gridSize / (gridPoints - 1);
    for (int j = 0; j < gridPoints; ++j)
        for (int i = 0; i < gridPoints; ++i)
            points.push_back({float(-gridSize / 2 + i * step), 0.0f, float(-gridSize / 2 + j * step)});
    samples::LwobObject object = samples::pointCloud(points, "Particles");
    object.surfaces[0].colour(230, 230, 255);
    return object;
}

// (nx + 1) x (ny + 1) heights, each quad split into two triangles facing up (+y); flat: the plane.
// The suite's counter-clockwise triangles (a, b, c), (a, c, d) turn around in our mirrored axes.
inline samples::LwobObject terrain(TerrainSize size, bool flat = false) {
    const double h = groundSize / 2;
    samples::LwobObject object = samples::heightField(
        size.nx, size.ny, -h, -h, groundSize, groundSize,
        [flat](double x, double z) { return flat ? 0.0 : terrainHeight(x, z); }, "Ground");
    object.surfaces[0].colour(110, 140, 90);
    return object;
}

}  // namespace peer
