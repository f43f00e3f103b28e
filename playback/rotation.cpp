/*
 * Converts between three angles and quaternions, going back through a rotation matrix.
 * quaternionOf multiplies one quaternion per axis with hamilton, while rotationOf has matrixOf
 * build the matrix and reads the angles from its elements.
 */
#include "playback/rotation.h"

#include <algorithm>
#include <cmath>

namespace quandra {

// The order of the operands matters: swapping p and r changes the result.
Quaternion hamilton(const Quaternion &p, const Quaternion &r) {
    return {p.w * r.w - p.x * r.x - p.y * r.y - p.z * r.z, p.w * r.x + p.x * r.w + p.y * r.z - p.z * r.y,
            p.w * r.y - p.x * r.z + p.y * r.w + p.z * r.x, p.w * r.z + p.x * r.y - p.y * r.x + p.z * r.w};
}

Quaternion quaternionOf(const double hpb[3]) {
    const Quaternion qh{std::cos(hpb[0] / 2), 0.0, std::sin(hpb[0] / 2), 0.0};
    const Quaternion qp{std::cos(hpb[1] / 2), std::sin(hpb[1] / 2), 0.0, 0.0};
    const Quaternion qb{std::cos(hpb[2] / 2), 0.0, 0.0, std::sin(hpb[2] / 2)};
    return hamilton(hamilton(qh, qp), qb);
}

void matrixOf(const Quaternion &q, double m[3][3]) {
    // Scaling to unit length accepts any non-zero q; a zero one would divide by 0.
    const double len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    const double w = q.w / len, x = q.x / len, y = q.y / len, z = q.z / len;
    m[0][0] = 1 - 2 * (y * y + z * z);
    m[0][1] = 2 * (x * y + z * w);
    m[0][2] = 2 * (x * z - y * w);
    m[1][0] = 2 * (x * y - z * w);
    m[1][1] = 1 - 2 * (x * x + z * z);
    m[1][2] = 2 * (y * z + x * w);
    m[2][0] = 2 * (x * z + y * w);
    m[2][1] = 2 * (y * z - x * w);
    m[2][2] = 1 - 2 * (x * x + y * y);
}

void rotationOf(const Quaternion &q, double hpb[3]) {
    double m[3][3];
    matrixOf(q, m);
    const double sp = -m[2][1];
    const double cp = std::sqrt(std::max(0.0, 1 - sp * sp));  // rounding may push sp past 1
    if (cp > 0) {
        hpb[0] = std::atan2(m[2][0], m[2][2]);
        hpb[2] = std::atan2(m[0][1], m[1][1]);
    } else {
        // With cp at 0, heading and bank turn about the same axis and cannot be separated, so
        // heading takes the whole turn and bank is 0.
        hpb[0] = std::atan2(-m[0][2], m[1][2] / sp);
        hpb[2] = 0.0;
    }
    hpb[1] = std::atan2(sp, cp);
}

}  // namespace quandra
