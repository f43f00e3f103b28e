// Double-precision vector and row-vector matrix helpers.
#include "emitter/vecmath.h"

namespace zelvar {

Mat4 identity() {
    Mat4 m;
    // Mat4 starts out all zero, so only the diagonal needs setting.
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
    return m;
}

// With row vectors, a takes effect before b: p x (a x b) equals (p x a) x b.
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

Mat4 placementMatrix(const Vec3 &right, const Vec3 &up, const Vec3 &forward, const Vec3 &translation) {
    Mat4 m;
    const Vec3 *rows[4] = {&right, &up, &forward, &translation};
    for (int i = 0; i < 4; ++i) {
        m.m[i][0] = rows[i]->x;
        m.m[i][1] = rows[i]->y;
        m.m[i][2] = rows[i]->z;
    }
    // The rest of this column stays 0, so transformPoint gets w = 1 and skips its division.
    m.m[3][3] = 1;
    return m;
}

}  // namespace zelvar
