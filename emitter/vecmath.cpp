// Double-precision vector and row-vector matrix helpers.
#include "emitter/vecmath.h"

namespace zelvar {

Mat4 identity() {
    Mat4 m;
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
    return m;
}

Mat4 multiply(const Mat4 &a, const Mat4 &b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Vec3 transformPoint(const Vec3 &p, const Mat4 &m) {
    double x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    double y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    double z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    double w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    // Placements have w = 1, where dividing would change nothing.
    if (w == 1 || w == 0) return {x, y, z};
    return {x / w, y / w, z / w};
}

Mat4 placementMatrix(const Vec3 &right, const Vec3 &up, const Vec3 &forward, const Vec3 &translation) {
    Mat4 m;
    const Vec3 *rows[4] = {&right, &up, &forward, &translation};
    for (int i = 0; i < 4; ++i) {
        m.m[i][0] = rows[i]->x;
        m.m[i][1] = rows[i]->y;
        m.m[i][2] = rows[i]->z;
    }
    m.m[3][3] = 1;
    return m;
}

}  // namespace zelvar
