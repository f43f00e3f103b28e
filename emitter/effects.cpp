// Effect offsets: wind, gust and turbulence value noise, swirl, grown in over the first second.
#include "emitter/effects.h"

#include <cmath>

namespace zelvar {

double catmullRom(double x, int knotCount, const float *knots) {
    int spans = knotCount - 3;
    if (spans < 1 || !knots) return 0;
    if (!(x >= 0)) x = 0;  // NaN too
    if (x > 1) x = 1;
    int span = static_cast<int>(x * spans);
    if (span > spans - 1) span = spans - 1;
    float t = static_cast<float>(x * spans - span);
    double k0 = knots[span], k1 = knots[span + 1], k2 = knots[span + 2], k3 = knots[span + 3];
    double c3 = -0.5 * k0 + 1.5 * k1 - 1.5 * k2 + 0.5 * k3;
    double c2 = k0 - 2.5 * k1 + 2.0 * k2 - 0.5 * k3;
    double c1 = -0.5 * k0 + 0.5 * k2;
    double c0 = k1;
    return ((c3 * t + c2) * t + c1) * t + c0;
}

static int wrapLattice(long long index) {
    long long r = index % 1024;
    return static_cast<int>(r < 0 ? r + 1024 : r);
}

float latticeNoise(float x, int latticeOffset, const EmitterInstance &inst) {
    if (!inst.effects || !std::isfinite(x)) return 0;
    float j = std::trunc(x);
    float u = x - j;
    // Reduce the integer part before converting so that any float is a valid lattice place. The
    // remainder of a whole number is exact either way; a 32-bit integer gives it without a
    // library call wherever the number fits.
    const long long whole = std::fabs(j) < 0x1p31f ? static_cast<int32_t>(j) % 1024
                                                   : static_cast<long long>(std::fmod(static_cast<double>(j), 1024.0));
    long long m = whole + latticeOffset % 1024;
    const float *noise = inst.effects->noise;
    float knots[4] = {noise[wrapLattice(m - 1)], noise[wrapLattice(m)], noise[wrapLattice(m + 1)],
                      noise[wrapLattice(m + 2)]};
    return static_cast<float>(catmullRom(u, 4, knots));
}

float fractalNoise(float t, int latticeOffset, const EmitterInstance &inst) {
    const EffectsSettings *e = inst.effects;
    float sum = 0;
    if (!e || e->freqMin <= 0) return sum;
    // f doubles each turn, so the loop ends once it passes freqMax (at worst at infinity).
    for (float f = static_cast<float>(e->freqMin); f < static_cast<float>(e->freqMax); f *= 2)
        sum += latticeNoise(f * t, latticeOffset, inst) / f;
    return sum;
}

Vec3 effectOffset(const EmitterInstance &inst, double dt, int particleIndex) {
    const EffectsSettings *e = inst.effects;
    if (!e || !std::isfinite(dt)) return {};
    float tf = static_cast<float>(dt);
    Vec3 o = scale(e->wind, dt);
    o.x += fractalNoise(tf, e->gustSeed[0], inst) * e->gust.x;
    o.y += fractalNoise(tf, e->gustSeed[1], inst) * e->gust.y;
    o.z += fractalNoise(tf, e->gustSeed[2], inst) * e->gust.z;
    if (inst.particles && particleIndex >= 0 && particleIndex < inst.pointCount) {
        const int32_t *seed = inst.particles[particleIndex].turbSeed;
        o.x += fractalNoise(tf, seed[0], inst) * e->turb.x;
        o.y += fractalNoise(tf, seed[1], inst) * e->turb.y;
        o.z += fractalNoise(tf, seed[2], inst) * e->turb.z;
    }
    if (e->swirlRadius != 0) {
        double a = e->swirlSpeed * dt + e->swirlPhase * particleIndex * 0.017453;
        o.x += std::sin(a) * e->swirlRadius;
        o.z += std::cos(a) * e->swirlRadius;
    }
    if (dt < 1.0) o = scale(o, dt);
    return o;
}

}  // namespace zelvar
