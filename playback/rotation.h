// Heading, pitch and bank (radians) to and from unit quaternions (w, x, y, z).
#pragma once

namespace quandra {

struct Quaternion {
    double w, x, y, z;
};

Quaternion hamilton(const Quaternion &p, const Quaternion &r);
// Qh ⊗ Qp ⊗ Qb: bank about z first, then pitch about x, then heading about y.
Quaternion quaternionOf(const double hpb[3]);
// Rows of the rotation of q / |q|, points as row vectors.
void matrixOf(const Quaternion &q, double m[3][3]);
void rotationOf(const Quaternion &q, double hpb[3]);

}  // namespace quandra
