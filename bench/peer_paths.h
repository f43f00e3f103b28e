// The collision work of the peer comparison's terrain run, for benchmarks of the search alone:
// the terrain read as a collision object, and every frame-step segment its particles' paths
// test, found by following the paths as the module's path step does.
#pragma once

#include "bench/peer_geometry.h"
#include "emitter/collision/bsp.h"
#include "emitter/collision/collision_reader.h"
#include "emitter/collision/collision_trace.h"
#include "emitter/path_step.h"
#include "emitter/random.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace peer {

using zelvar::Vec3;

class QuietReport : public zelvar::CollisionReadReport {
public:
    void info(const char *, const char *) override {}
    void error(const char *text, const char *) override { throw std::runtime_error(text); }
    void progress(int, int) override {}
};

// The terrain's polygons as the collision reader delivers them from the object file.
inline zelvar::PolygonList terrainPolygons(TerrainSize size) {
    const std::vector<uint8_t> file = samples::encodeLwob(terrain(size));
    zelvar::PolygonList polygons;
    zelvar::CollisionBounds box;
    QuietReport report;
    zelvar::parseCollisionObject(file, zelvar::ObjectFrame{}, report, polygons, box);
    return polygons;
}

struct Segment {
    Vec3 from, to;
};

// Every segment test of the run's paths against `tree`, in the order the run makes them: each
// particle goes straight up from its grid point at a speed drawn as the module draws it,
// bounces off the terrain and ends at rest, below the terrain, or after 1000 frame steps.
inline std::vector<Segment> runSegments(const zelvar::BspTree &tree, int particles = gridPoints * gridPoints) {
    constexpr int maxFrames = 1000, maxBounces = 100;
    const double h = 1 / framesPerSecond, floorY = -0.34;  // below the lowest point of the terrain
    std::vector<Segment> out;
    zelvar::reseed(1);
    const double step = gridSize / (gridPoints - 1);
    for (int n = 0; n < particles; ++n) {
        const int i = n % gridPoints, j = n / gridPoints;
        Vec3 pos{-gridSize / 2 + i * step, emitHeight, -gridSize / 2 + j * step};
        Vec3 vel{0, speed + zelvar::randomFraction() * speedRandom * speed, 0};
        for (int bounce = 0; bounce <= maxBounces; ++bounce) {
            Vec3 from = pos;
            bool hitSomething = false;
            for (int k = 1; k < maxFrames; ++k) {
                const double t = k * h;
                Vec3 to{pos.x + vel.x * t, pos.y + vel.y * t - 0.5 * gravity * t * t, pos.z + vel.z * t};
                out.push_back({from, to});
                zelvar::CollisionHit hit;
                if (zelvar::testSegment(from, to, tree, hit)) {
                    const double stepLength = zelvar::length(zelvar::subtract(to, from));
                    const double dt = (k - 1) * h + (stepLength > 0 ? hit.distance / stepLength : 0) * h;
                    Vec3 u{vel.x, vel.y - gravity * dt, vel.z};
                    const double s = zelvar::length(u);
                    pos = hit.point;
                    if (s <= threshold) break;
                    vel = zelvar::setLength(zelvar::reflectWithRoughness(zelvar::scale(u, 1 / s),
                                                                         {hit.plane.a, hit.plane.b, hit.plane.c}, 0),
                                            s * elasticity);
                    hitSomething = true;
                    break;
                }
                if (to.y < floorY) break;
                from = to;
            }
            if (!hitSomething) break;
        }
    }
    return out;
}

}  // namespace peer
