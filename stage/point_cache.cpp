/*
 * Converts between a flat array of positions, sample after sample, and QMF frames of full records.
 */
#include "stage/point_cache.h"

#include "stage/error.h"

namespace stage {

PointCache cacheFromQmf(const QmfFile &qmf) {
    PointCache c;
    c.pointCount = qmf.particleCount;
    c.points.reserve(static_cast<size_t>(qmf.particleCount) * qmf.frames.size());
    for (size_t k = 0; k < qmf.frames.size(); ++k) {
        c.frames.push_back(static_cast<double>(k));
        for (const QmfRecord &r : qmf.frames[k]) c.points.push_back({r.x, r.y, r.z});
    }
    return c;
}

QmfFile qmfFromCache(const PointCache &c, int layout, const std::string &name) {
    QmfFile q;
    q.particleCount = c.pointCount;
    q.layout = layout;
    // The final check would refuse this too, but only after every frame had been allocated.
    if (layout == 1 && c.pointCount > 65536) checkQmfLimits(q, name);
    q.frames.resize(c.frames.size());
    for (size_t k = 0; k < c.frames.size(); ++k) {
        q.frames[k].resize(c.pointCount);
        for (uint32_t i = 0; i < c.pointCount; ++i) {
            // Sample k starts at k * pointCount: with 10 points, point 3 of sample 2 is entry 23.
            const std::array<float, 3> &p = c.points[k * c.pointCount + i];
            q.frames[k][i] = {p[0], p[1], p[2], cacheParticleColor, cacheParticleFlags};
        }
    }
    checkQmfLimits(q, name);
    return q;
}

}  // namespace stage
