#include "emitter/collision/collision_trace.h"

#include "emitter/collision/bsp_internal.h"
#include "tests/collision/meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace zelvar;
using meshes::polygon;

namespace {

std::unique_ptr<BspTree> treeOf(PolygonList list) { return buildBsp(list); }

// One upward-facing square at y = 0, from -1 to 1 in x and z.
std::unique_ptr<BspTree> ground() { return treeOf({polygon({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}})}); }

}  // namespace

TEST(ClassifyPoint, InsideOutsideAndOnTheSurface) {
    auto tree = treeOf(meshes::HeightBlock(1, 1, 1, 1, 7).polygons());
    // A unit cube with a bumpy top, over [0,1] x [0,1].
    EXPECT_EQ(-1, classifyPoint({0.5, 0.1, 0.5}, *tree));
    EXPECT_EQ(1, classifyPoint({0.5, -0.1, 0.5}, *tree));
    EXPECT_EQ(1, classifyPoint({-0.1, 0.1, 0.5}, *tree));
    Plane plane;
    EXPECT_EQ(0, classifyPoint({0.5, 0, 0.5}, *tree, &plane));
    EXPECT_DOUBLE_EQ(-1, plane.b);
    EXPECT_EQ(0, classifyPoint({1, 0.2, 0.5}, *tree, &plane));
    EXPECT_DOUBLE_EQ(1, plane.a);
}

TEST(TestSegment, GroundPlaneCases) {
    struct Case {
        const char *name;
        Vec3 from, to;
        bool hit;
        Vec3 point;
        double distance;
    } cases[] = {
        {"falls through the plane", {0.5, 0.2, 0}, {0.5, -0.2, 0}, true, {0.5, 0, 0}, 0.2},
        {"slanted", {0, 1, 0}, {0.4, -1, 0.2}, true, {0.2, 0, 0.1}, std::sqrt(0.04 + 1 + 0.01)},
        {"ends on the surface", {0, 1, 0}, {0, 0, 0}, true, {0, 0, 0}, 1},
        {"starts on the surface, ends inside", {0.3, 0, 0.3}, {0.3, -0.5, 0.3}, true, {0.3, 0, 0.3}, 0},
        {"starts on the surface, leaves", {0.3, 0, 0.3}, {0.3, 0.5, 0.3}, false, {}, 0},
        {"runs along the surface", {-0.5, 0, 0}, {0.5, 0, 0}, false, {}, 0},
        {"stays above", {0, 1, 0}, {0, 0.5, 0}, false, {}, 0},
        {"rises from below", {0, -1, 0}, {0, 1, 0}, true, {0, 0, 0}, 1},
        // The solid below the one polygon is a half-space: a plane beyond its edges still stops.
        {"beside the polygon", {30, 1, 30}, {30, -1, 30}, true, {30, 0, 30}, 1},
    };
    auto tree = ground();
    for (const Case &c : cases) {
        CollisionHit hit;
        hit.bestDistance = 1000000;
        bool got = testSegment(c.from, c.to, *tree, hit);
        ASSERT_EQ(c.hit, got) << c.name;
        if (!got) continue;
        EXPECT_NEAR(c.point.x, hit.point.x, 1e-12) << c.name;
        EXPECT_NEAR(c.point.y, hit.point.y, 1e-12) << c.name;
        EXPECT_NEAR(c.point.z, hit.point.z, 1e-12) << c.name;
        EXPECT_NEAR(c.distance, hit.distance, 1e-12) << c.name;
        EXPECT_DOUBLE_EQ(1, hit.plane.b) << c.name;
    }
}

TEST(TestSegment, NearestCrossingWinsAndSetsItsPlane) {
    // Through a unit block along x: enters at x = 0 (plane -x), leaves at x = 1.
    auto tree = treeOf(meshes::HeightBlock(2, 2, 1, 1, 3).polygons());
    for (bool reversed : {false, true}) {
        Vec3 a{-0.5, 0.3, 0.4}, b{1.5, 0.3, 0.4};
        if (reversed) std::swap(a, b);
        CollisionHit hit;
        ASSERT_TRUE(testSegment(a, b, *tree, hit)) << reversed;
        EXPECT_NEAR(reversed ? 1 : 0, hit.point.x, 1e-12);
        EXPECT_NEAR(0.5, hit.distance, 1e-12);
        EXPECT_DOUBLE_EQ(reversed ? 1 : -1, hit.plane.a);
    }
}

// A box over [-1, 1] x [-1, 0.5] x [-1, 1]. Falling pieces that lie in a side face's plane meet
// the top face on its edge or corner: the top face's plane, whose crossing gave the hit, is
// the hit plane, so the particle bounces up instead of sliding down the side. A piece running
// up along a side face, within EPSILON of it, leaves the top plane's solid side at the edge: it
// keeps the side face's plane and is not turned back down.
TEST(TestSegment, EdgesAndCornersOfABoxTakeThePlaneThatWasCrossed) {
    const Vec3 p[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 0.5, -1}, {-1, 0.5, -1},
                       {-1, -1, 1},  {1, -1, 1},  {1, 0.5, 1},  {-1, 0.5, 1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    PolygonList list;
    for (const auto &f : faces) list.push_back(polygon({p[f[0]], p[f[1]], p[f[2]], p[f[3]]}));
    auto tree = treeOf(list);
    struct Case {
        const char *name;
        Vec3 from, to, point, normal;
    } cases[] = {
        {"down onto the +x edge", {1, 0.6, 0.3}, {1, 0.4, 0.3}, {1, 0.5, 0.3}, {0, 1, 0}},
        {"down onto the -x edge", {-1, 0.6, 0.3}, {-1, 0.4, 0.3}, {-1, 0.5, 0.3}, {0, 1, 0}},
        {"down onto the +z edge", {0.2, 0.6, 1}, {0.2, 0.4, 1}, {0.2, 0.5, 1}, {0, 1, 0}},
        {"down onto the -z edge", {0.2, 0.6, -1}, {0.2, 0.4, -1}, {0.2, 0.5, -1}, {0, 1, 0}},
        {"down onto the +x +z corner", {1, 0.6, 1}, {1, 0.4, 1}, {1, 0.5, 1}, {0, 1, 0}},
        {"down onto the -x -z corner", {-1, 0.6, -1}, {-1, 0.4, -1}, {-1, 0.5, -1}, {0, 1, 0}},
        {"down onto the -x +z corner", {-1, 0.6, 1}, {-1, 0.4, 1}, {-1, 0.5, 1}, {0, 1, 0}},
        {"up along the +x face to the edge", {1 + 1e-6, 0.2, 0}, {1 + 1e-6, 0.8, 0}, {1 + 1e-6, 0.5, 0}, {1, 0, 0}},
        {"up along the -z face to the edge", {0, 0.2, -1 - 1e-6}, {0, 0.8, -1 - 1e-6}, {0, 0.5, -1 - 1e-6}, {0, 0, -1}},
    };
    for (const Case &c : cases) {
        CollisionHit hit;
        ASSERT_TRUE(testSegment(c.from, c.to, *tree, hit)) << c.name;
        EXPECT_NEAR(0, distanceBetween(c.point, hit.point), 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(c.normal.x, hit.plane.a) << c.name;
        EXPECT_DOUBLE_EQ(c.normal.y, hit.plane.b) << c.name;
        EXPECT_DOUBLE_EQ(c.normal.z, hit.plane.c) << c.name;
    }
}

TEST(TestSegment, BestDistanceCarriesOverBetweenTrees) {
    // A crossing farther than the best distance of the step is not taken.
    auto tree = ground();
    CollisionHit hit;
    hit.bestDistance = 0.1;
    EXPECT_FALSE(testSegment({0, 0.2, 0}, {0, -0.2, 0}, *tree, hit));
    hit.bestDistance = 0.2;
    EXPECT_TRUE(testSegment({0, 0.2, 0}, {0, -0.2, 0}, *tree, hit));
}

// A piece that grazes one object's edge and goes on into a second object: the graze crosses a
// plane on the surface but is no hit, and must leave the second object its hit farther on. The
// piece ends on a plane of the first object's tree, so its crossings are all classified there.
TEST(TestSegment, AGrazeLeavesTheNextTreeItsHit) {
    auto grazed = treeOf(meshes::box({0, 0, 0}, {1, 1, 1}));
    auto next = treeOf(meshes::box({-1, 0, 0}, {0.25, 3, 1}));
    const Vec3 from{2, 0, 0.5}, to{0, 2, 0.5};  // through the edge at (1, 1, 0.5)
    CollisionHit hit;
    hit.bestDistance = 1000000;
    EXPECT_FALSE(testSegment(from, to, *grazed, hit));
    EXPECT_EQ(1000000, hit.bestDistance);
    ASSERT_TRUE(testSegment(from, to, *next, hit));
    EXPECT_DOUBLE_EQ(0.25, hit.point.x);
    EXPECT_DOUBLE_EQ(1.75, hit.point.y);
    EXPECT_DOUBLE_EQ(1.75 * std::sqrt(2.0), hit.distance);
}

// The tree's inside test against counting crossings of a random ray with every polygon.
TEST(ClassifyPoint, AgreesWithRayParity) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        meshes::HeightBlock block(12, 9, 6, 4.5, seed);
        PolygonList list = block.polygons();
        PolygonList copy = list;
        auto tree = buildBsp(copy);
        std::mt19937 rng(seed * 7919);
        std::uniform_real_distribution<double> px(-1, 7), py(-1, 3.5), pz(-1, 5.5), unit(-1, 1);
        int mismatches = 0, tested = 0;
        while (tested < 3000) {
            Vec3 p{px(rng), py(rng), pz(rng)};
            if (!block.awayFromSurface(p, 1e-3)) continue;
            Vec3 d{unit(rng), unit(rng), unit(rng)};
            std::vector<meshes::TriangleHit> hits = meshes::crossings(list, p, d);
            bool clean = true;
            for (const auto &h : hits) clean &= h.nearEdge > 1e-7;
            if (!clean) continue;
            ++tested;
            int expected = hits.size() % 2 ? -1 : 1;
            if (classifyPoint(p, *tree) != expected) ++mismatches;
        }
        EXPECT_EQ(0, mismatches) << "seed " << seed;
    }
}

// The tree's first crossing against the nearest crossing of the segment with every polygon.
TEST(TestSegment, AgreesWithBruteForceFirstCrossing) {
    for (uint32_t seed : {11u, 12u, 13u}) {
        meshes::HeightBlock block(10, 10, 5, 5, seed);
        PolygonList list = block.polygons();
        PolygonList copy = list;
        auto tree = buildBsp(copy);
        std::mt19937 rng(seed * 104729);
        std::uniform_real_distribution<double> px(-0.5, 5.5), py(-0.5, 3.5), unit(-1, 1), len(0.01, 3);
        int wrongHit = 0, wrongPoint = 0, wrongPlane = 0, hits = 0, tested = 0;
        while (tested < 5000) {
            Vec3 from{px(rng), py(rng), px(rng)};
            Vec3 d{unit(rng), unit(rng), unit(rng)};
            double l = len(rng) / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            Vec3 to{from.x + d.x * l, from.y + d.y * l, from.z + d.z * l};
            if (!block.awayFromSurface(from, 1e-3) || !block.awayFromSurface(to, 1e-3)) continue;
            Vec3 step{to.x - from.x, to.y - from.y, to.z - from.z};
            std::vector<meshes::TriangleHit> all = meshes::crossings(list, from, step);
            std::optional<meshes::TriangleHit> first;
            bool clean = true;
            for (const auto &h : all) {
                if (h.t > 1) continue;
                clean &= h.nearEdge > 1e-6;
                if (!first || h.t < first->t) first = h;
            }
            if (!clean) continue;
            ++tested;
            CollisionHit hit;
            bool got = testSegment(from, to, *tree, hit);
            if (got != first.has_value()) {
                ++wrongHit;
                continue;
            }
            if (!got) continue;
            ++hits;
            // Points within EPSILON of a plane count as on it, so the tree may place a hit up to
            // that band's width along the segment from the exact crossing.
            const Plane &surface = first->polygon->plane;
            double stepLength = distanceBetween(from, to);
            double sine = std::fabs(surface.a * step.x + surface.b * step.y + surface.c * step.z) / stepLength;
            double tolerance = 2 * EPSILON / sine + 1e-9;
            Vec3 expected{from.x + step.x * first->t, from.y + step.y * first->t, from.z + step.z * first->t};
            if (distanceBetween(expected, hit.point) > tolerance ||
                std::fabs(hit.distance - distanceBetween(from, expected)) > tolerance ||
                std::fabs(signedDistance(surface, hit.point)) > 2 * EPSILON)
                ++wrongPoint;
            // Within the band of an edge, or where a neighbour is nearly coplanar, the
            // neighbour's plane is as good a surface plane.
            if (first->nearEdge > 1e-3 &&
                hit.plane.a * surface.a + hit.plane.b * surface.b + hit.plane.c * surface.c < 1 - 1e-6)
                ++wrongPlane;
        }
        EXPECT_EQ(0, wrongHit) << "seed " << seed;
        EXPECT_EQ(0, wrongPoint) << "seed " << seed;
        EXPECT_EQ(0, wrongPlane) << "seed " << seed;
        EXPECT_GT(hits, 500) << "seed " << seed;  // the sample must exercise hits at all
    }
}

namespace {

// The queries written out plainly, recursing from the root with no shortcuts, as a reference
// for the tree's own ones.
struct Reference {
    const BspTree &tree;
    CollisionHit hit;
    Vec3 direction{};  // of the tested piece

    const BspPartition &at(BspNode n) const { return tree.partitions[n.partition]; }

    int classify(const Vec3 &p, BspNode node, Plane *plane) const {
        while (node.kind == 'p') {
            const BspPartition &n = at(node);
            double d = signedDistance(n.plane, p);
            if (d < -EPSILON) {
                node = n.behind;
            } else if (d > EPSILON) {
                node = n.front;
            } else {
                int behind = classify(p, n.behind, plane);
                int front = classify(p, n.front, plane);
                if (behind == front) return behind;
                *plane = n.plane;
                return 0;
            }
        }
        return node.kind == 'i' ? -1 : 1;
    }

    void trace(const Vec3 &a, const Vec3 &b, BspNode node) {
        while (node.kind == 'p') {
            const BspPartition &n = at(node);
            int sa = sideOf(n.plane, a), sb = sideOf(n.plane, b);
            if (sa * sb < 0) {
                Vec3 c = intersectEdge(a, b, n.plane)->point;
                double d = distanceBetween(c, hit.from);
                Plane surface;
                if (classify(c, tree.root, &surface) == 0 && d <= hit.bestDistance) {
                    hit.point = c;
                    hit.plane = direction.x * n.plane.a + direction.y * n.plane.b + direction.z * n.plane.c < 0
                        ? n.plane
                        : surface;
                    hit.distance = hit.bestDistance = d;
                    hit.crossingRecorded = true;
                }
                trace(a, c, sa < 0 ? n.behind : n.front);
                trace(b, c, sb < 0 ? n.behind : n.front);
                return;
            }
            if (sa != 0 || sb != 0) {
                node = (sa < 0 || sb < 0) ? n.behind : n.front;
            } else {
                trace(a, b, n.behind);
                node = n.front;
            }
        }
        (node.kind == 'i' ? hit.reachedInside : hit.reachedOutside) = true;
    }

    bool plainTest(const Vec3 &from, const Vec3 &to) {
        hit.from = from;
        direction = {to.x - from.x, to.y - from.y, to.z - from.z};
        Plane fromPlane, toPlane;
        int ca = classify(from, tree.root, &fromPlane), cb = classify(to, tree.root, &toPlane);
        auto run = [&] {
            hit.reachedInside = hit.reachedOutside = hit.crossingRecorded = false;
            trace(from, to, tree.root);
        };
        if (cb == 0) {
            run();
            if (!hit.reachedInside) {
                hit.point = to;
                hit.plane = toPlane;
                hit.distance = hit.bestDistance = distanceBetween(to, from);
                return true;
            }
            return hit.reachedOutside && hit.crossingRecorded;  // a second trace finds the same
        }
        if (ca == 0 && cb == -1) {
            hit.point = from;
            hit.plane = fromPlane;
            hit.distance = 0;
            return true;
        }
        run();
        return hit.reachedInside && hit.reachedOutside && hit.crossingRecorded;
    }
    // As the search takes it: a test without a hit leaves the best distance as it was.
    bool test(const Vec3 &from, const Vec3 &to) {
        const double best = hit.bestDistance;
        if (plainTest(from, to)) return true;
        hit.bestDistance = best;
        return false;
    }
};

}  // namespace

// The tree's queries start below the root and skip work where they can; they must answer
// exactly as the plain recursion does, also for points on surfaces and far outside.
TEST(TestSegment, SameAnswersAsThePlainRecursion) {
    for (uint32_t seed : {21u, 22u}) {
        meshes::HeightBlock block(14, 11, 7, 5.5, seed);
        PolygonList list = block.polygons();
        PolygonList surfaces = list;
        auto tree = buildBsp(list);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0, 1), wide(-40, 40);
        auto onSurface = [&] {
            const CollisionPolygon &p = surfaces[size_t(u(rng) * surfaces.size()) % surfaces.size()];
            double s = u(rng), t = u(rng) * (1 - s);
            const Vec3 &a = p.vertices[0], &b = p.vertices[1], &c = p.vertices[2];
            return Vec3{a.x + s * (b.x - a.x) + t * (c.x - a.x), a.y + s * (b.y - a.y) + t * (c.y - a.y),
                        a.z + s * (b.z - a.z) + t * (c.z - a.z)};
        };
        auto near = [&] { return Vec3{u(rng) * 9 - 1, u(rng) * 4 - 0.5, u(rng) * 7.5 - 1}; };
        int differences = 0, hits = 0;
        for (int i = 0; i < 20000; ++i) {
            Vec3 from, to;
            switch (i % 4) {
                case 0: from = near(), to = near(); break;
                case 1:
                    from = onSurface(), to = {from.x + u(rng) - 0.5, from.y + u(rng) - 0.5, from.z + u(rng) - 0.5};
                    break;
                case 2: from = near(), to = onSurface(); break;
                default: from = {wide(rng), wide(rng), wide(rng)}, to = near(); break;
            }
            if (i % 8 == 7) from.y = to.y;  // level pieces, some along the flat bottom
            Reference ref{*tree, {}};
            ref.hit.bestDistance = 1000000;
            CollisionHit hit;
            hit.bestDistance = 1000000;
            bool expected = ref.test(from, to);
            bool got = testSegment(from, to, *tree, hit);
            hits += got;
            bool same = expected == got;
            if (same && got)
                same = hit.point.x == ref.hit.point.x && hit.point.y == ref.hit.point.y &&
                    hit.point.z == ref.hit.point.z && hit.distance == ref.hit.distance &&
                    hit.plane.a == ref.hit.plane.a && hit.plane.b == ref.hit.plane.b &&
                    hit.plane.c == ref.hit.plane.c && hit.plane.d == ref.hit.plane.d;
            Plane refPlane, plane;
            int refSide = ref.classify(from, tree->root, &refPlane);
            same = same && refSide == classifyPoint(from, *tree, &plane);
            if (same && refSide == 0) same = plane.a == refPlane.a && plane.d == refPlane.d;
            if (!same) ++differences;
        }
        EXPECT_EQ(0, differences) << "seed " << seed;
        EXPECT_GT(hits, 3000) << "seed " << seed;
    }
}

namespace {

struct Step {
    Vec3 from, to;
    double bestDistance;  // at the start of the test, as a step that tested another tree first leaves it
};

struct Answer {
    bool hit;
    Vec3 point;
    Plane plane;
    double distance, bestDistance;

    bool operator==(const Answer &o) const {
        return hit == o.hit && bestDistance == o.bestDistance &&
            (!hit ||
             (point.x == o.point.x && point.y == o.point.y && point.z == o.point.z && distance == o.distance &&
              plane.a == o.plane.a && plane.b == o.plane.b && plane.c == o.plane.c && plane.d == o.plane.d));
    }
};

Answer answerOf(bool got, const CollisionHit &hit) {
    return {got, hit.point, hit.plane, hit.distance, hit.bestDistance};
}

Answer treeAnswer(const BspTree &tree, const Step &s) {
    CollisionHit hit;
    hit.bestDistance = s.bestDistance;
    bool got = testSegment(s.from, s.to, tree, hit);
    return answerOf(got, hit);
}

// Particles thrown over the ground and stepped frame by frame as the path search steps them,
// bouncing where the plain recursion finds a hit, so that many steps start on the surface; with
// short pieces on and near the surface in every direction, and some whose step tested another
// object first.
std::vector<Step> frameSteps(const BspTree &tree, double size, uint32_t seed, int particles) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1), v(-1, 1);
    std::vector<Step> steps;
    for (int n = 0; n < particles; ++n) {
        Vec3 pos{size * u(rng), 2.5 + 3 * u(rng), size * u(rng)}, vel{3 * v(rng), 4 * v(rng), 3 * v(rng)};
        for (int bounce = 0; bounce < 6; ++bounce) {
            Vec3 from = pos;
            bool bounced = false;
            for (int k = 1; k < 120 && !bounced; ++k) {
                const double t = k / 30.0;
                Vec3 to{pos.x + vel.x * t, pos.y + vel.y * t - 4.9 * t * t, pos.z + vel.z * t};
                Step s{from, to, n % 7 == 3 ? 0.05 + u(rng) : 1000000};
                steps.push_back(s);
                Reference ref{tree, {}};
                ref.hit.bestDistance = s.bestDistance;
                if (ref.test(from, to)) {
                    const double dt =
                        (k - 1) / 30.0 + ref.hit.distance / std::max(distanceBetween(from, to), 1e-300) / 30;
                    Vec3 u3{vel.x, vel.y - 9.8 * dt, vel.z};
                    const Plane &p = ref.hit.plane;
                    double d = u3.x * p.a + u3.y * p.b + u3.z * p.c;
                    vel = {0.6 * (u3.x - 2 * d * p.a), 0.6 * (u3.y - 2 * d * p.b), 0.6 * (u3.z - 2 * d * p.c)};
                    pos = ref.hit.point;
                    bounced = true;
                }
                from = to;
            }
            if (!bounced) break;
        }
    }
    for (int i = 0; i < 4000; ++i) {
        Vec3 a{size * u(rng), 0.5 + 3 * u(rng), size * u(rng)};
        double l = i % 2 ? 0.05 : 0.6;
        Vec3 b{a.x + l * v(rng), a.y + l * v(rng), a.z + l * v(rng)};
        if (i % 5 == 0) b.y = a.y;
        steps.push_back({a, b, 1000000});
        steps.push_back({b, a, 1000000});
    }
    return steps;
}

}  // namespace

// Short pieces walk the cell tree of their middle's cell: the answers, hit points, planes and
// distances must be the plain recursion's, bit for bit, along bouncing paths over open ground
// and a closed block, also where no cell tree could be made and the whole tree is walked.
TEST(TestSegment, CellTreesAnswerAsThePlainRecursion) {
    const struct {
        const char *name;
        PolygonList polygons;
        double size;
    } cases[] = {{"open ground", meshes::HeightBlock(40, 40, 8, 8, 31).polygons(false), 8},
                 {"closed block", meshes::HeightBlock(16, 12, 6, 4.5, 32).polygons(), 6}};
    for (const auto &c : cases) {
        for (size_t budget : {size_t(SIZE_MAX), size_t(400), size_t(0)}) {
            PolygonList list = c.polygons;
            auto tree = buildBsp(list);
            if (budget != SIZE_MAX) tree->index->cellTrees.reset(tree->index->shortcuts.cells.size(), budget);
            const std::vector<Step> steps = frameSteps(*tree, c.size, 41, 300);
            int differences = 0, hits = 0;
            for (const Step &s : steps) {
                Reference ref{*tree, {}};
                ref.hit.bestDistance = s.bestDistance;
                bool expected = ref.test(s.from, s.to);
                Answer got = treeAnswer(*tree, s);
                hits += got.hit;
                if (!(got == answerOf(expected, ref.hit))) ++differences;
            }
            EXPECT_EQ(0, differences) << c.name << ", budget " << budget;
            EXPECT_GT(hits, 1000) << c.name;
        }
    }
}

// Pieces through the surface's edges and corners, and within rounding or EPSILON of them: their
// crossings lie on a second plane, or all but on one, where a crossing's classification must go
// both ways below its own node too. Short pieces walk cell trees, long ones the whole tree.
TEST(TestSegment, CrossingsOnEdgesAndCornersAnswerAsThePlainRecursion) {
    const struct {
        const char *name;
        PolygonList polygons;
    } cases[] = {{"open ground", meshes::HeightBlock(24, 24, 6, 6, 35).polygons(false)},
                 {"closed block", meshes::HeightBlock(12, 10, 5, 4, 36).polygons()}};
    for (const auto &c : cases) {
        PolygonList list = c.polygons;
        auto tree = buildBsp(list);
        std::mt19937 rng(37);
        std::uniform_real_distribution<double> u(0, 1), v(-1, 1);
        int differences = 0, hits = 0;
        for (int i = 0; i < 20000; ++i) {
            const CollisionPolygon &p = c.polygons[size_t(u(rng) * c.polygons.size()) % c.polygons.size()];
            const size_t e = size_t(u(rng) * (p.vertices.size() - 1)) % (p.vertices.size() - 1);
            // A corner, or a point along an edge; moved off it by nothing, a rounding step, or
            // a share of EPSILON.
            Vec3 at = i % 3 == 0 ? p.vertices[e] : lerp(p.vertices[e], p.vertices[e + 1], u(rng));
            const double off[] = {0, 1e-15, 0.5 * EPSILON, EPSILON, 2 * EPSILON};
            const double by = off[i % 5];
            at = add(at, scale(normalise({v(rng), v(rng), v(rng)}), by));
            const Vec3 dir = normalise({v(rng), v(rng) - 0.5, v(rng)});
            const double half = i % 2 ? 0.04 : 2.5;
            const double share = u(rng);  // where along the piece the point lies
            const Vec3 from = subtract(at, scale(dir, 2 * half * share)),
                       to = add(at, scale(dir, 2 * half * (1 - share)));
            for (const auto &[a, b] : {std::pair{from, to}, std::pair{to, from}}) {
                Reference ref{*tree, {}};
                ref.hit.bestDistance = 1000000;
                const bool expected = ref.test(a, b);
                const Answer got = treeAnswer(*tree, {a, b, 1000000});
                hits += got.hit;
                if (!(got == answerOf(expected, ref.hit))) ++differences;
            }
        }
        EXPECT_EQ(0, differences) << c.name;
        EXPECT_GT(hits, 5000) << c.name;
    }
}

// Cell trees are made by whichever thread needs one first; threads that query a new tree at
// once all get the answers one thread gets.
TEST(TestSegment, SameAnswersFromSeveralThreads) {
    const PolygonList ground = meshes::HeightBlock(30, 30, 6, 6, 33).polygons(false);
    PolygonList list = ground;
    auto single = buildBsp(list);
    const std::vector<Step> steps = frameSteps(*single, 6, 42, 200);
    std::vector<Answer> expected;
    for (const Step &s : steps) expected.push_back(treeAnswer(*single, s));

    list = ground;
    auto shared = buildBsp(list);
    constexpr int threads = 4;
    std::vector<int> differences(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Each in its own order, so that they meet new cells at different times.
            for (size_t k = 0; k < steps.size(); ++k) {
                const size_t rotated = (k + t * 977) % steps.size();
                const size_t i = t % 2 ? steps.size() - 1 - rotated : rotated;
                if (!(treeAnswer(*shared, steps[i]) == expected[i])) ++differences[t];
            }
        });
    for (std::thread &t : pool) t.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(0, differences[t]) << "thread " << t;
}

// A cell tree covers its cell widened on every side. A plane that passes just outside that box,
// closer than EPSILON, still holds the points of the box within EPSILON of it: a piece that
// ends there ends on the surface, as through the whole tree. The ground is placed on the
// grid's lines (the grid follows the object's box, which two far specks fix).
TEST(TestSegment, PlanesJustOutsideACellsBoxStillCount) {
    auto objectAt = [](double groundY) {
        return PolygonList{polygon({{0, groundY, 0}, {0, groundY, 10}, {10, groundY, 10}, {10, groundY, 0}}),
                           polygon({{-1, -5, -1}, {-0.9, -5, -1}, {-1, -5, -0.9}}),
                           polygon({{11, 5, 11}, {10.9, 5, 11}, {11, 5, 10.9}})};
    };
    PolygonList probe = objectAt(0);
    const auto first = buildBsp(probe);
    const BspShortcuts &grid = first->index->shortcuts;
    ASSERT_GT(grid.ny, 3);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    const double w = CellTrees::widening, size = grid.cellSize;
    int differences = 0, hits = 0, walked = 0, pieces = 0;
    for (int k = 1; k + 2 < grid.ny; ++k) {
        // The top and the bottom of the boxes of cells k and k + 1.
        const double top = grid.origin.y + (k + 1 + w) * size, bottom = grid.origin.y + (k + 1 - w) * size;
        for (double groundY : {top + EPSILON / 2, bottom - EPSILON / 2}) {
            PolygonList list = objectAt(groundY);
            const auto tree = buildBsp(list);
            ASSERT_EQ(grid.cellSize, tree->index->shortcuts.cellSize);
            ASSERT_EQ(grid.origin.y, tree->index->shortcuts.origin.y);
            const double inside = groundY > top ? top - EPSILON / 4 : bottom + EPSILON / 4;
            const int cell = groundY > top ? k : k + 1;
            for (int i = 0; i < 200; ++i) {
                // The piece's middle in the cell, on the half of it towards the box's side at
                // `inside`, so that its other end lies in the box too.
                const double towards = groundY > top ? 0.5 : 0;
                const Vec3 middle{1 + 8 * u(rng), grid.origin.y + (cell + towards + 0.05 + 0.4 * u(rng)) * size,
                                  1 + 8 * u(rng)};
                const Vec3 half{w * size * 0.5 * (u(rng) - 0.5), inside - middle.y, w * size * 0.5 * (u(rng) - 0.5)};
                Vec3 from = subtract(middle, half), to = add(middle, half);
                to.y = inside;
                if (i % 2) std::swap(from, to);
                // The piece lies in the box of its middle's cell tree.
                const CellTree *walks = tree->index->cellTrees.at(*tree->index, middle);
                ++pieces;
                for (const Vec3 &p : {from, to})
                    if (!walks || p.x < walks->lo.x || p.y < walks->lo.y || p.z < walks->lo.z || p.x > walks->hi.x ||
                        p.y > walks->hi.y || p.z > walks->hi.z)
                        walks = nullptr;
                walked += walks != nullptr;
                Reference ref{*tree, {}};
                ref.hit.bestDistance = 1000000;
                const bool expected = ref.test(from, to);
                const Answer got = treeAnswer(*tree, {from, to, 1000000});
                hits += got.hit;
                if (!(got == answerOf(expected, ref.hit))) ++differences;
                Plane refPlane, plane;
                if (ref.classify(to, tree->root, &refPlane) != classifyPoint(to, *tree, &plane)) ++differences;
            }
        }
    }
    EXPECT_EQ(0, differences);
    EXPECT_GT(hits, 100);
    EXPECT_EQ(pieces, walked);
}

// A cell tree's node is walked by the points of its box on its side of the plane above it and
// by those within the limit of that plane, which go both ways: the narrowed box must hold every
// one of them, also those on the limit, while it leaves out most of the other side.
TEST(ClipBox, HoldsItsSideAndTheBandAroundThePlane) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0, 1), v(-1, 1);
    int lost = 0, checked = 0, narrowed = 0;
    for (int n = 0; n < 2000; ++n) {
        const Vec3 lo{100 * v(rng), 100 * v(rng), 100 * v(rng)};
        const Vec3 hi{lo.x + 0.01 + 5 * u(rng), lo.y + 0.01 + 5 * u(rng), lo.z + 0.01 + 5 * u(rng)};
        // Also planes all but parallel to an axis, whose bounds along it are ill-conditioned.
        Vec3 normal = n % 4 == 0 ? Vec3{0, 1, 0}
            : n % 4 == 2         ? normalise({1e-13 * v(rng), 1, 1e-9 * v(rng)})
                                 : normalise({v(rng), v(rng), v(rng)});
        const Vec3 through{lo.x + (hi.x - lo.x) * u(rng), lo.y + (hi.y - lo.y) * u(rng), lo.z + (hi.z - lo.z) * u(rng)};
        const Plane plane{normal.x, normal.y, normal.z, -dot(normal, through)};
        const double limit = n % 3 ? EPSILON + 1e-7 : 0.05 * u(rng);
        for (int side : {-1, 1}) {
            Vec3 clo = lo, chi = hi;
            clipBox(clo, chi, plane, side, limit);
            narrowed += (chi.x - clo.x) * (chi.y - clo.y) * (chi.z - clo.z) <
                0.9 * (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
            for (int i = 0; i < 100; ++i) {
                Vec3 p{lo.x + (hi.x - lo.x) * u(rng), lo.y + (hi.y - lo.y) * u(rng), lo.z + (hi.z - lo.z) * u(rng)};
                // Every other one moved into the band, some onto its edges.
                if (i % 2) {
                    const double to = i % 6 == 1 ? limit : (i % 6 == 3 ? -limit : limit * v(rng));
                    p = subtract(p, scale(normal, signedDistance(plane, p) - to));
                }
                if (p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z) continue;
                const double d = signedDistance(plane, p);
                if (side < 0 ? d > limit : d < -limit) continue;
                ++checked;
                lost += p.x < clo.x || p.y < clo.y || p.z < clo.z || p.x > chi.x || p.y > chi.y || p.z > chi.z;
            }
        }
    }
    EXPECT_EQ(0, lost);
    EXPECT_GT(checked, 100000);
    EXPECT_GT(narrowed, 1000);
}

// The narrowed box is the box around the part's corners (the box's corners on that side and
// where its edges meet the band's edge) but for a margin far below the cells' sizes.
TEST(ClipBox, IsTheBoxAroundThePartsCorners) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> u(0, 1), v(-1, 1);
    int loose = 0;
    for (int n = 0; n < 2000; ++n) {
        const Vec3 lo{50 * v(rng), 50 * v(rng), 50 * v(rng)};
        const Vec3 hi{lo.x + 0.01 + 2 * u(rng), lo.y + 0.01 + 2 * u(rng), lo.z + 0.01 + 2 * u(rng)};
        const Vec3 normal = normalise({v(rng), n % 2 ? 1 + v(rng) : v(rng), v(rng)});
        const Vec3 through{lo.x + (hi.x - lo.x) * u(rng), lo.y + (hi.y - lo.y) * u(rng), lo.z + (hi.z - lo.z) * u(rng)};
        const Plane plane{normal.x, normal.y, normal.z, -dot(normal, through)};
        const double limit = EPSILON + 1e-7;
        for (int side : {-1, 1}) {
            // How far past the band's edge each corner lies, on the side cut away.
            Vec3 corner[8];
            double beyond[8];
            for (int i = 0; i < 8; ++i) {
                corner[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
                beyond[i] = side * -signedDistance(plane, corner[i]) - limit;
            }
            Vec3 elo{INFINITY, INFINITY, INFINITY}, ehi{-INFINITY, -INFINITY, -INFINITY};
            for (int i = 0; i < 8; ++i) {
                if (beyond[i] <= 0) {
                    elo = minimum(elo, corner[i]);
                    ehi = maximum(ehi, corner[i]);
                }
                for (int axis = 1; axis < 8; axis <<= 1) {
                    const int j = i | axis;
                    if (j == i || (beyond[i] <= 0) == (beyond[j] <= 0)) continue;
                    const Vec3 meet = lerp(corner[i], corner[j], beyond[i] / (beyond[i] - beyond[j]));
                    elo = minimum(elo, meet);
                    ehi = maximum(ehi, meet);
                }
            }
            Vec3 clo = lo, chi = hi;
            clipBox(clo, chi, plane, side, limit);
            const double margin = 1e-6;
            loose += clo.x < elo.x - margin || clo.y < elo.y - margin || clo.z < elo.z - margin ||
                chi.x > ehi.x + margin || chi.y > ehi.y + margin || chi.z > ehi.z + margin;
        }
    }
    EXPECT_EQ(0, loose);
}

// A box within the limit on the side kept comes back exactly as it was; the other side is cut
// down to the band's edge.
TEST(ClipBox, KeepsABoxWhollyOnItsSide) {
    const Plane plane{0, 1, 0, 0.5};  // y = -0.5
    Vec3 lo{0, 0, 0}, hi{1, 1, 1};
    clipBox(lo, hi, plane, 1, 0.6);
    EXPECT_TRUE(lo.x == 0 && lo.y == 0 && lo.z == 0 && hi.x == 1 && hi.y == 1 && hi.z == 1);
    Vec3 blo{0, 0, 0}, bhi{1, 1, 1};
    clipBox(blo, bhi, plane, -1, 0.6);
    EXPECT_NEAR(0.1, bhi.y, 1e-8);
}

// The quick lookup of a cell tree may pick the cell across a side the point lies on, never one
// farther off: its widened box, which the queries check, still holds the point.
TEST(ShortcutGrid, NearLookupFindsTheCellOrOneBesideIt) {
    const auto tree = treeOf({polygon({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}}),
                              polygon({{-1, -5, -1}, {-0.9, -5, -1}, {-1, -5, -0.9}}),
                              polygon({{11, 5, 11}, {10.9, 5, 11}, {11, 5, 10.9}})});
    const BspShortcuts &grid = tree->index->shortcuts;
    ASSERT_GT(grid.nx, 3);
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(0, 1);
    const double w = CellTrees::widening, size = grid.cellSize;
    int far = 0, outside = 0, compared = 0;
    for (int n = 0; n < 20000; ++n) {
        // On a grid line of x, or a rounding step to either side of it.
        const int k = 1 + int(u(rng) * (grid.nx - 2));
        double x = grid.origin.x + k * size;
        if (n % 3 == 1) x = std::nextafter(x, -INFINITY);
        if (n % 3 == 2) x = std::nextafter(x, INFINITY);
        const Vec3 p{x, grid.origin.y + (1 + u(rng) * (grid.ny - 2)) * size,
                     grid.origin.z + (1 + u(rng) * (grid.nz - 2)) * size};
        const std::optional<size_t> exact = grid.cellOf(p), near = grid.cellNear(p);
        if (!exact || !near) {
            ++far;
            continue;
        }
        ++compared;
        const long long ix = (long long)(*near % grid.nx), iy = (long long)(*near / grid.nx % grid.ny),
                        iz = (long long)(*near / (size_t(grid.nx) * grid.ny));
        far += std::llabs(ix - (long long)(*exact % grid.nx)) > 1 || *near / grid.nx != *exact / grid.nx;
        const Vec3 lo{grid.origin.x + (ix - w) * size, grid.origin.y + (iy - w) * size,
                      grid.origin.z + (iz - w) * size};
        const Vec3 hi{grid.origin.x + (ix + 1 + w) * size, grid.origin.y + (iy + 1 + w) * size,
                      grid.origin.z + (iz + 1 + w) * size};
        outside += p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z;
    }
    EXPECT_EQ(0, far);
    EXPECT_EQ(0, outside);
    EXPECT_EQ(20000, compared);
}
