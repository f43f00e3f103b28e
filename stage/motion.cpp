// Kochanek-Bartels splines over each channel, with tangents scaled for uneven key spacing.
#include "stage/motion.h"

#include <cmath>

namespace stage {

namespace {

// Tangent with which the curve leaves key i towards key i + 1, which must exist. It is a change of
// value per span, not per frame, to fit the 0 to 1 parameter in at(). The first key has no earlier
// neighbour and uses the step ahead alone.
double outgoing(const std::vector<MotionKey> &k, size_t i, int c) {
    const MotionKey &k0 = k[i], &k1 = k[i + 1];
    double a = (1 - k0.tension) * (1 + k0.continuity) * (1 + k0.bias);
    double b = (1 - k0.tension) * (1 - k0.continuity) * (1 - k0.bias);
    double d = k1.value[c] - k0.value[c];
    if (i == 0) return b * d;
    const MotionKey &kp = k[i - 1];
    double span = k1.frame - kp.frame;
    // The share of this span in the distance between both neighbours. Keys at 0, 10 and 40 give
    // the span from 10 to 40 a scale of 30 / 40 = 0.75.
    double scale = span != 0 ? (k1.frame - k0.frame) / span : 0.5;
    return scale * (a * (k0.value[c] - kp.value[c]) + b * d);
}

// Tangent with which the curve arrives at key i + 1; the sign of continuity is opposite to
// outgoing(). For keys at 0, 10 and 40 the scale here is 0.25 over 10 frames against 0.75 over 30
// there, so with zero continuity the slope per frame is the same on both sides of the key.
double incoming(const std::vector<MotionKey> &k, size_t i, int c) {
    const MotionKey &k0 = k[i], &k1 = k[i + 1];
    double a = (1 - k1.tension) * (1 - k1.continuity) * (1 + k1.bias);
    double b = (1 - k1.tension) * (1 + k1.continuity) * (1 - k1.bias);
    double d = k1.value[c] - k0.value[c];
    if (i + 2 >= k.size()) return a * d;
    const MotionKey &kn = k[i + 2];
    double span = kn.frame - k0.frame;
    double scale = span != 0 ? (k1.frame - k0.frame) / span : 0.5;
    return scale * (b * (kn.value[c] - k1.value[c]) + a * d);
}

}  // namespace

std::array<double, CHANNELS> Motion::at(double frame) const {
    // The defaults of a key, so a motion without keys still has scale 1 and not 0.
    std::array<double, CHANNELS> out = MotionKey{}.value;
    if (keys.empty()) return out;
    const MotionKey &first = keys.front(), &last = keys.back();
    if (keys.size() == 1 || frame <= first.frame) return first.value;
    if (frame > last.frame) {
        if (endBehavior == endReset) return first.value;
        if (endBehavior == endStop || last.frame <= first.frame) return last.value;
        double range = last.frame - first.frame;
        // With keys from 0 to 30, frame 70 becomes 10. Frame 30 itself is not wrapped and gives
        // the last key, while frame 60 wraps to 0 and gives the first.
        frame = first.frame + std::fmod(frame - first.frame, range);
        if (frame <= first.frame) return first.value;
    }
    // The search leaves keys[i].frame < frame <= keys[i + 1].frame, so t lies above 0 and at most
    // 1. A frame exactly on a key belongs to the span that ends there.
    size_t i = 0;
    while (i + 2 < keys.size() && frame > keys[i + 1].frame) ++i;
    const MotionKey &k0 = keys[i], &k1 = keys[i + 1];
    double len = k1.frame - k0.frame;
    if (len <= 0) return k1.value;
    double t = (frame - k0.frame) / len;
    for (int c = 0; c < CHANNELS; ++c) {
        if (k1.linear) {
            out[c] = k0.value[c] + t * (k1.value[c] - k0.value[c]);
            continue;
        }
        double t2 = t * t, t3 = t2 * t;
        // The Hermite weights: h1 and h2 for the two values, h3 and h4 for the two tangents. At t
        // = 0.5 they are 0.5, 0.5, 0.125 and -0.125; at t = 1 only h2 is left, so the curve meets
        // the key.
        double h1 = 2 * t3 - 3 * t2 + 1, h2 = -2 * t3 + 3 * t2, h3 = t3 - 2 * t2 + t, h4 = t3 - t2;
        out[c] = h1 * k0.value[c] + h2 * k1.value[c] + h3 * outgoing(keys, i, c) + h4 * incoming(keys, i, c);
    }
    return out;
}

std::array<Vec3, 3> rotationRows(double h, double p, double b) {
    using Q = std::array<double, 4>;  // w, x, y, z
    auto mul = [](const Q &a, const Q &r) -> Q {
        return {a[0] * r[0] - a[1] * r[1] - a[2] * r[2] - a[3] * r[3],
                a[0] * r[1] + a[1] * r[0] + a[2] * r[3] - a[3] * r[2],
                a[0] * r[2] - a[1] * r[3] + a[2] * r[0] + a[3] * r[1],
                a[0] * r[3] + a[1] * r[2] - a[2] * r[1] + a[3] * r[0]};
    };
    Q qh{std::cos(h / 2), 0, std::sin(h / 2), 0}, qp{std::cos(p / 2), std::sin(p / 2), 0, 0},
        qb{std::cos(b / 2), 0, 0, std::sin(b / 2)};
    // The rightmost factor acts first, which makes the order bank, pitch, heading. Dividing by the
    // length below removes rounding error, so that the rows stay of unit length.
    Q q = mul(mul(qh, qp), qb);
    double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
             {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
             {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}}};
}

void scaleRows(std::array<Vec3, 3> &rows, const std::array<double, CHANNELS> &v) {
    for (int c = 0; c < 3; ++c) {
        rows[0][c] *= v[CSX];
        rows[1][c] *= v[CSY];
        rows[2][c] *= v[CSZ];
    }
}

Vec3 rotationAngles(const std::array<Vec3, 3> &m) {
    // Rounding can push the sine slightly beyond 1, and the square root below would then be NaN.
    // The rows must be free of scaling.
    double sp = -m[2][1];
    if (sp > 1) sp = 1;
    if (sp < -1) sp = -1;
    double cp = std::sqrt(1 - sp * sp);
    double h, b;
    if (cp > 1e-12) {
        h = std::atan2(m[2][0], m[2][2]);
        b = std::atan2(m[0][1], m[1][1]);
    } else {
        // At a pitch of 90 degrees up or down, heading and bank turn about the same axis and
        // cannot be told apart. Bank is set to 0 and heading takes it all: 30, 90, 10 degrees
        // comes back as 20, 90, 0.
        h = std::atan2(-m[0][2], m[1][2] / sp);
        b = 0;
    }
    return {h, std::atan2(sp, cp), b};
}

// Neither pivot nor position takes part, because a direction has no place.
Vec3 Placement::applyDirection(const Vec3 &d) const {
    Vec3 out{0, 0, 0};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[c] += d[r] * axes[r][c];
    return out;
}

Placement localPlacement(const std::array<double, CHANNELS> &v, const Vec3 &pivot) {
    Placement p;
    p.position = {v[CX], v[CY], v[CZ]};
    p.axes = rotationRows(v[CH] * degToRad, v[CP] * degToRad, v[CB] * degToRad);
    scaleRows(p.axes, v);
    p.pivot = pivot;
    return p;
}

// Applying the result equals parent.apply(child.apply(p)). The child's pivot is kept because it is
// subtracted first; the parent's pivot is already worked into the position by apply().
Placement compose(const Placement &child, const Placement &parent) {
    Placement out;
    out.pivot = child.pivot;
    out.position = parent.apply(child.position);
    for (int r = 0; r < 3; ++r) out.axes[r] = parent.applyDirection(child.axes[r]);
    return out;
}

}  // namespace stage
