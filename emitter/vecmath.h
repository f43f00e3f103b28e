// Small double-precision geometry helpers of the emitter module. Points are row vectors:
// [x y z 1] x M. The vector helpers are inline: the collision queries call them per vertex.
#pragma once

#include <algorithm>
#include <cmath>

namespace zelvar {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

struct Mat4 {
    double m[4][4] = {};
};

// Farther than anything in a scene: where a nearest-hit search starts, and the corners of a box
// that holds nothing yet (minimum +farAway, maximum -farAway).
inline constexpr double farAway = 1000000;
inline constexpr Vec3 emptyBoxMin{farAway, farAway, farAway};
inline constexpr Vec3 emptyBoxMax{-farAway, -farAway, -farAway};

inline Vec3 subtract(const Vec3 &a, const Vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 add(const Vec3 &a, const Vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 scale(const Vec3 &v, double s) { return {v.x * s, v.y * s, v.z * s}; }
inline double dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vec3 &v) { return std::sqrt(dot(v, v)); }
inline double distanceBetween(const Vec3 &a, const Vec3 &b) { return length(subtract(a, b)); }
// a + (b - a) t
inline Vec3 lerp(const Vec3 &a, const Vec3 &b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
// Each component divided by s.
inline Vec3 divide(const Vec3 &v, double s) { return {v.x / s, v.y / s, v.z / s}; }
// A zero vector is left unchanged.
inline Vec3 normalise(const Vec3 &v) {
    double len = length(v);
    return len == 0 ? v : divide(v, len);
}
// A zero vector is left unchanged.
inline Vec3 setLength(const Vec3 &v, double s) {
    double len = length(v);
    return len == 0 ? v : scale(v, s / len);
}
// Component by component.
inline Vec3 minimum(const Vec3 &a, const Vec3 &b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
inline Vec3 maximum(const Vec3 &a, const Vec3 &b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

Mat4 identity();
Mat4 multiply(const Mat4 &a, const Mat4 &b);
// Divides by w unless w is 0. Inline: the displacement calls it for every point.
inline Vec3 transformPoint(const Vec3 &p, const Mat4 &m) {
    double x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    double y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    double z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    double w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    // Placements have w = 1, where dividing would change nothing.
    if (w == 1 || w == 0) return {x, y, z};
    return {x / w, y / w, z / w};
}
// Rows (right, 0), (up, 0), (forward, 0), (translation, 1): an item's placement.
Mat4 placementMatrix(const Vec3 &right, const Vec3 &up, const Vec3 &forward, const Vec3 &translation);

inline Vec3 toVec3(const double v[3]) { return {v[0], v[1], v[2]}; }

}  // namespace zelvar
