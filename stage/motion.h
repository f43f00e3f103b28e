// Item motion: keys interpolated channel by channel, and the placement of an item from them.
#pragma once

#include <array>
#include <vector>

namespace stage {

using Vec3 = std::array<double, 3>;

enum Channel { CX, CY, CZ, CH, CP, CB, CSX, CSY, CSZ, CHANNELS };

struct MotionKey {
    std::array<double, CHANNELS> value{0, 0, 0, 0, 0, 0, 1, 1, 1};  // rotations in degrees
    double frame = 0;
    int linear = 0;  // the span that ends at this key is a straight line
    double tension = 0, continuity = 0, bias = 0;
};

enum EndBehavior { endReset = 0, endStop = 1, endRepeat = 2 };

struct Motion {
    std::vector<MotionKey> keys;
    int endBehavior = endStop;
    // All nine channels at a time given in frames.
    std::array<double, CHANNELS> at(double frame) const;
};

constexpr double degToRad = 3.14159265358979323846 / 180.0;

// Rows right, up, forward of the rotation (heading, pitch, bank in radians): bank first, then
// pitch, then heading; forward = (sin h cos p, -sin p, cos h cos p).
std::array<Vec3, 3> rotationRows(double heading, double pitch, double bank);
// The rows scaled by the scaling channels of `channels`: right by x, up by y, forward by z.
void scaleRows(std::array<Vec3, 3> &rows, const std::array<double, CHANNELS> &channels);
// Heading, pitch, bank (radians) of a rotation given by its rows.
Vec3 rotationAngles(const std::array<Vec3, 3> &rows);

// A placement: point' = ((point - pivot) scaled) rotated + position, as row vectors.
struct Placement {
    Vec3 position{0, 0, 0};
    std::array<Vec3, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // rows, scaling included
    Vec3 pivot{0, 0, 0};
    // Inline: the frame loop places every point of every object through it. Each coordinate
    // is the position plus the rows' terms, added in row order.
    Vec3 apply(const Vec3 &p) const {
        const double q0 = p[0] - pivot[0], q1 = p[1] - pivot[1], q2 = p[2] - pivot[2];
        return {position[0] + q0 * axes[0][0] + q1 * axes[1][0] + q2 * axes[2][0],
                position[1] + q0 * axes[0][1] + q1 * axes[1][1] + q2 * axes[2][1],
                position[2] + q0 * axes[0][2] + q1 * axes[1][2] + q2 * axes[2][2]};
    }
    Vec3 applyDirection(const Vec3 &d) const;
};

Placement localPlacement(const std::array<double, CHANNELS> &channels, const Vec3 &pivot);
// Parent after child: the child's placement followed by the parent's.
Placement compose(const Placement &child, const Placement &parent);

}  // namespace stage
