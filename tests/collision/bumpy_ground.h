// A bumpy ground for tests through the path search: 2 x n x n triangles over [-half, half]
// squared in x and z, facing up, heights amplitude * sin(kx x) * cos(kz z).
#pragma once

#include "tools/samples/sample_io.h"

#include <cmath>

namespace collisiontest {

inline samples::LwobObject bumpyGround(int n, double half, double amplitude, double kx, double kz) {
    return samples::heightField(
        n, n, -half, -half, 2 * half, 2 * half,
        [=](double x, double z) { return amplitude * std::sin(kx * x) * std::cos(kz * z); }, "Ground");
}

}  // namespace collisiontest
