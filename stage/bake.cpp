/*
 * Records one object's points and polygon colours while a scene plays, then writes them as a
 * single QMF file. Each frame call turns the world points back into the object's own coordinates
 * and appends one set of records in memory. Nothing reaches the disk until finish, so it has to be
 * called after the last frame.
 */
#include "stage/bake.h"

#include "stage/error.h"
#include "stage/lwob.h"

#include <algorithm>
#include <cmath>

namespace stage {

int displacedObject(PluginHost &plugins) {
    for (const HandlerInstance &h : plugins.instances())
        if (h.cls == HandlerClass::Displacement) return h.item->objectNumber;
    return 0;
}

BakeSink::BakeSink(std::filesystem::path file, int objectNumber, int layout)
    : file_(std::move(file)), object_(objectNumber) {
    qmf_.layout = layout;
}

// With rows (2,0,0), (0,1,0), (0,0,1) and v = (4,0,0) the determinant is 2 and the first factor 4
// / 2 = 2, so scaled axes are undone too.
static Vec3 solve(const std::array<Vec3, 3> &rows, const Vec3 &v) {
    // v = a r0 + b r1 + c r2, by Cramer's rule.
    auto det = [](const Vec3 &x, const Vec3 &y, const Vec3 &z) {
        return x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) +
            x[2] * (y[0] * z[1] - y[1] * z[0]);
    };
    double d = det(rows[0], rows[1], rows[2]);
    // Axes that span no volume cannot be inverted; v comes back unchanged instead of being divided
    // by almost zero.
    if (std::fabs(d) < 1e-300) return v;
    return {det(v, rows[1], rows[2]) / d, det(rows[0], v, rows[2]) / d, det(rows[0], rows[1], v) / d};
}

void BakeSink::frame(SceneRuntime &scene, const FrameResult &r) {
    for (const ObjectFrame &o : r.objects) {
        if (o.item->objectNumber != object_) continue;
        Placement place = scene.worldPlacement(*o.item, r.time);
        // The first frame fixes the count for the whole file. Later frames lose their surplus
        // points, or keep default records where points are lacking.
        if (qmf_.frames.empty()) qmf_.particleCount = static_cast<uint32_t>(o.world.size());
        std::vector<QmfRecord> frame(qmf_.particleCount);
        for (size_t i = 0; i < frame.size() && i < o.world.size(); ++i) {
            // Reverses world = position + axes * (local - pivot), which is why the pivot is added
            // last.
            Vec3 local = solve(place.axes,
                               {o.world[i][0] - place.position[0], o.world[i][1] - place.position[1],
                                o.world[i][2] - place.position[2]});
            for (int c = 0; c < 3; ++c) local[static_cast<size_t>(c)] += place.pivot[static_cast<size_t>(c)];
            QmfRecord rec{static_cast<float>(local[0]), static_cast<float>(local[1]), static_cast<float>(local[2]), 0,
                          1};
            // Record i pairs point i with the shade of polygon i; without such a polygon its
            // colour stays 0.
            if (i < o.shading.size()) {
                // The clamp keeps a value from spilling into the neighbouring byte; 0.5 becomes
                // 127.5 and rounds to 128.
                auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
                const PolygonShade &s = o.shading[i];
                rec.color =
                    byte(s.color[0]) | byte(s.color[1]) << 8 | byte(s.color[2]) << 16 | byte(s.transparency) << 24;
            }
            frame[i] = rec;
        }
        qmf_.frames.push_back(std::move(frame));
    }
}

void BakeSink::finish() {
    checkQmfLimits(qmf_, file_.string());
    writeBytes(file_, encodeQmf(qmf_), "QMF file");
}

}  // namespace stage
