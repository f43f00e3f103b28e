// A bumpy ground for tests through the path search: 2 x n x n triangles over [-half, half]
// squared in x and z, facing up, heights amplitude * sin(kx x) * cos(kz z).
#pragma once

#include "tools/samples/sample_io.h"

#include <cmath>
#include <cstdint>

namespace collisiontest {

inline samples::LwobObject bumpyGround(int n, float half, double amplitude, double kx, double kz) {
    samples::LwobObject object;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = -half + 2 * half * float(i) / float(n), z = -half + 2 * half * float(j) / float(n);
            object.points.push_back({x, float(amplitude * std::sin(kx * x) * std::cos(kz * z)), z});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const auto a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 2),
                       d = uint16_t(a + n + 1);
            object.polygons.push_back({{a, d, c}, 1});
            object.polygons.push_back({{a, c, b}, 1});
        }
    samples::Surface ground;
    ground.name = "Ground";
    object.surfaces.push_back(ground);
    return object;
}

}  // namespace collisiontest
