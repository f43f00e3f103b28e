/*
 * Maps points through 4x4 matrices and inverts such matrices by LU decomposition. Inversion
 * factors the matrix once in place, both triangles sharing the input array, then solves for one
 * column of the identity at a time. The order array carries the row swaps from factoring to
 * solving, so the two steps must use the same pair of arrays.
 */
#include "playback/matrix.h"

#include <cmath>

namespace quandra {

void transformPoint(const double m[4][4], const double in[3], double out[3]) {
    // Copying the input first lets in and out be the same array.
    const double x = in[0], y = in[1], z = in[2];
    out[0] = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    out[1] = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    out[2] = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
}

static constexpr int N = 4;

// Crout's decomposition in place; order[j] is the row swapped into row j.
static bool decompose(double a[N][N], int order[N]) {
    double scale[N];
    for (int i = 0; i < N; ++i) {
        double big = 0.0;
        for (int j = 0; j < N; ++j) big = std::fmax(big, std::fabs(a[i][j]));
        // Tested before a is changed, so a failure leaves the matrix as it was.
        if (big == 0.0) return false;
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < N; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int pivot = j;
        for (int i = j; i < N; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            // Each candidate is weighed against its row's largest original entry: rows (2, 100, 0,
            // 0) and (1, 1, 0, 0) weigh 0.02 and 1, so the second becomes the pivot.
            const double weight = scale[i] * std::fabs(sum);
            if (weight >= big) {  // a later row wins a tie
                big = weight;
                pivot = i;
            }
        }
        if (pivot != j) {
            for (int k = 0; k < N; ++k) {
                const double t = a[pivot][k];
                a[pivot][k] = a[j][k];
                a[j][k] = t;
            }
            // Row j is finished and its scale is not read again; only the displaced row needs its
            // own.
            scale[pivot] = scale[j];
        }
        order[j] = pivot;
        // Keeps the divisions here and in solve off zero; a singular matrix without a zero row
        // therefore still returns true.
        if (a[j][j] == 0.0) a[j][j] = 1e-20;
        if (j != N - 1) {
            const double inv = 1.0 / a[j][j];
            for (int i = j + 1; i < N; ++i) a[i][j] *= inv;
        }
    }
    return true;
}

static void solve(const double a[N][N], const int order[N], double b[N]) {
    int first = -1;  // first non-zero entry of the permuted right-hand side
    for (int i = 0; i < N; ++i) {
        const int p = order[i];
        double sum = b[p];
        // Replays decompose's swaps in the order they were made.
        b[p] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j) sum -= a[i][j] * b[j];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = N - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < N; ++j) sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

bool invertMatrix(double m[4][4], double inverse[4][4]) {
    int order[N];
    if (!decompose(m, order)) return false;
    for (int j = 0; j < N; ++j) {
        double column[N] = {0.0, 0.0, 0.0, 0.0};
        column[j] = 1.0;
        solve(m, order, column);
        for (int i = 0; i < N; ++i) inverse[i][j] = column[i];
    }
    return true;
}

}  // namespace quandra
