// 4x4 row-vector transforms and the LU inverse the dead spot behind the camera needs.
#pragma once

namespace quandra {

// x' = x M00 + y M10 + z M20 + M30, and so on; the fourth column is ignored.
void transformPoint(const double m[4][4], const double in[3], double out[3]);
// Crout's LU with partial pivoting and implicit scaling; overwrites m. False (inverse not
// written) when a row is all zeros.
bool invertMatrix(double m[4][4], double inverse[4][4]);

}  // namespace quandra
