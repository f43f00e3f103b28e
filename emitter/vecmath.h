// Small double-precision geometry helpers of the emitter module. Points are row vectors:
// [x y z 1] x M.
#pragma once

namespace zelvar {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

struct Mat4 {
    double m[4][4] = {};
};

double length(const Vec3 &v);
Vec3 normalise(const Vec3 &v);  // a zero vector is left unchanged
Vec3 setLength(const Vec3 &v, double s);  // a zero vector is left unchanged
Vec3 subtract(const Vec3 &a, const Vec3 &b);
Vec3 add(const Vec3 &a, const Vec3 &b);
Vec3 scale(const Vec3 &v, double s);
double dot(const Vec3 &a, const Vec3 &b);
Vec3 cross(const Vec3 &a, const Vec3 &b);
Vec3 lerp(const Vec3 &a, const Vec3 &b, double t);
Mat4 identity();
Mat4 multiply(const Mat4 &a, const Mat4 &b);
// Divides by w unless w is 0.
Vec3 transformPoint(const Vec3 &p, const Mat4 &m);
// Rows (right, 0), (up, 0), (forward, 0), (translation, 1): an item's placement.
Mat4 placementMatrix(const Vec3 &right, const Vec3 &up, const Vec3 &forward, const Vec3 &translation);

inline Vec3 toVec3(const double v[3]) { return {v[0], v[1], v[2]}; }

}  // namespace zelvar
