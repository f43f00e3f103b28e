// Object bytes through the collision reader, then the polygons it built through the tree
// builder and a few point and segment queries.
#include "emitter/collision/bsp.h"
#include "emitter/collision/collision_reader.h"
#include "emitter/collision/collision_trace.h"

#include <cstddef>
#include <cstdint>

namespace {

struct QuietReport final : zelvar::CollisionReadReport {
    void info(const char *, const char *) override {}
    void error(const char *, const char *) override {}
    void progress(int, int) override {}
};

// Building is quadratic in the polygon count at worst; a larger tree says nothing new.
constexpr size_t maxTreePolygons = 600;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zelvar;
    if (size > 65536) return 0;
    QuietReport report;
    std::vector<CollisionPolygon> polygons;
    CollisionBounds box;
    parseCollisionObject({data, size}, ObjectFrame{}, report, polygons, box);
    if (polygons.size() > maxTreePolygons) polygons.resize(maxTreePolygons);

    std::vector<Vec3> probes = {box.min, box.max, {0, 0, 0}};
    for (size_t i = 0; i < polygons.size() && probes.size() < 12; ++i) probes.push_back(polygons[i].vertices[0]);
    auto tree = buildBsp(polygons);
    if (!polygons.empty()) __builtin_trap();  // the builder consumes its list

    CollisionHit hit;
    for (size_t i = 0; i < probes.size(); ++i) {
        int side = classifyPoint(probes[i], *tree);
        if (side < -1 || side > 1) __builtin_trap();
        const Vec3 &to = probes[(i + 1) % probes.size()];
        hit.bestDistance = farAway;
        if (testSegment(probes[i], to, *tree, hit) && !(hit.distance >= 0)) __builtin_trap();
    }
    freeBsp(tree);
    return 0;
}
