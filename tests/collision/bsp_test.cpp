#include "emitter/collision/bsp.h"

#include "emitter/collision/bsp_internal.h"
#include "emitter/collision/collision_trace.h"
#include "emitter/workers.h"
#include "tests/collision/meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace zelvar;

namespace {

CollisionPolygon polygon(std::vector<Vec3> points) {
    CollisionPolygon p;
    p.plane = planeFromPoints(points[0], points[1], points[2]);
    points.push_back(points.front());
    p.vertices = std::move(points);
    return p;
}

// Six outward-facing quadrilaterals of the cube [0, 1]^3.
PolygonList cube() {
    PolygonList list;
    list.push_back(polygon({{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}));  // top, +y
    list.push_back(polygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}));  // bottom, -y
    list.push_back(polygon({{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}));  // +x
    list.push_back(polygon({{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}));  // -x
    list.push_back(polygon({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}));  // +z
    list.push_back(polygon({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}));  // -z
    return list;
}

size_t polygonsIn(const BspTree &tree) {
    size_t n = 0;
    for (const BspPartition &p : tree.partitions) n += p.sameFacing.size() + p.oppositeFacing.size();
    return n;
}

bool hasRepeatedVertex(const CollisionPolygon &p) {
    for (size_t i = 0; i + 1 < p.vertices.size(); ++i) {
        const Vec3 &a = p.vertices[i], &b = p.vertices[i + 1];
        if (std::fabs(a.x - b.x) < EPSILON && std::fabs(a.y - b.y) < EPSILON && std::fabs(a.z - b.z) < EPSILON)
            return true;
    }
    return false;
}

const Plane groundPlane{0, 1, 0, 0};  // y = 0, front is up

}  // namespace

TEST(EdgeCrossing, ReportsTheSideOfTheStartPoint) {
    struct Case {
        const char *name;
        Vec3 a, b;
        std::optional<EdgeCrossing> expected;
    } cases[] = {
        {"front to behind", {0, 2, 0}, {0, -2, 4}, EdgeCrossing{1, {0, 0, 2}}},
        {"behind to front", {1, -1, 0}, {1, 3, 0}, EdgeCrossing{-1, {1, 0, 0}}},
        {"ends on the plane", {0, 1, 0}, {5, 3e-6, 5}, EdgeCrossing{1, {5, 3e-6, 5}}},
        {"starts on the plane", {0, 3e-6, 0}, {0, -5, 0}, std::nullopt},
        {"same side", {0, 1, 0}, {0, 2, 0}, std::nullopt},
        {"both on the plane", {0, 0, 0}, {1, 0, 0}, std::nullopt},
    };
    for (const Case &c : cases) {
        auto got = intersectEdge(c.a, c.b, groundPlane);
        ASSERT_EQ(c.expected.has_value(), got.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(c.expected->side, got->side) << c.name;
        EXPECT_DOUBLE_EQ(c.expected->point.x, got->point.x) << c.name;
        EXPECT_DOUBLE_EQ(c.expected->point.y, got->point.y) << c.name;
        EXPECT_DOUBLE_EQ(c.expected->point.z, got->point.z) << c.name;
    }
}

TEST(PolygonSides, ClassifyAndStraddle) {
    struct Case {
        const char *name;
        std::vector<Vec3> points;
        int side;
        bool straddles;
    } cases[] = {
        {"above", {{0, 1, 0}, {1, 1, 0}, {0, 2, 1}}, 1, false},
        {"below", {{0, -1, 0}, {1, -1, 0}, {0, -2, 1}}, -1, false},
        {"on", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, 0, false},
        {"touching from above", {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, 1, false},
        {"more above", {{0, 1, 0}, {1, 1, 0}, {1, -1, 1}, {0, 1, 1}}, 1, true},
        {"more below", {{0, -1, 0}, {1, -1, 0}, {1, 1, 1}, {0, -1, 1}}, -1, true},
        {"as many each side", {{0, -1, 0}, {1, -1, 0}, {1, 1, 1}, {0, 1, 1}}, 0, true},
    };
    for (const Case &c : cases) {
        CollisionPolygon p;
        p.vertices = c.points;
        p.vertices.push_back(c.points.front());
        EXPECT_EQ(c.side, classifyPolygon(p, groundPlane)) << c.name;
        EXPECT_EQ(c.straddles, polygonStraddles(p, groundPlane)) << c.name;
    }
}

TEST(BspBuild, SinglePolygon) {
    PolygonList list{polygon({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}})};
    auto tree = buildBsp(list);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ('p', tree->root.kind);
    ASSERT_EQ(1u, tree->partitions.size());
    const BspPartition &root = tree->partitions[tree->root.partition];
    EXPECT_EQ(1u, root.sameFacing.size());
    EXPECT_TRUE(root.oppositeFacing.empty());
    EXPECT_EQ('i', root.behind.kind);
    EXPECT_EQ('o', root.front.kind);
    EXPECT_DOUBLE_EQ(1, root.plane.b);
}

TEST(BspBuild, ClosedCubeIsNotSplitAndIsSolidBehind) {
    PolygonList list = cube();
    auto tree = buildBsp(list);
    EXPECT_EQ(6u, polygonsIn(*tree));
    for (const BspPartition &p : tree->partitions)
        for (const CollisionPolygon &q : p.sameFacing) EXPECT_EQ(4u, q.vertexCount());
    BspNode node = tree->root;
    while (node.kind == 'p') {
        EXPECT_EQ('o', tree->partitions[node.partition].front.kind);
        node = tree->partitions[node.partition].behind;
    }
    EXPECT_EQ('i', node.kind);
    EXPECT_EQ(-1, classifyPoint({0.5, 0.5, 0.5}, *tree));
    EXPECT_EQ(1, classifyPoint({0.5, 1.5, 0.5}, *tree));
}

TEST(BspBuild, QuadCutThroughAVertexHasNoRepeatedVertex) {
    // Vertex 1 lies on the plane x = 1; vertices 0 and 3 are behind it, vertex 2 in front.
    PolygonList list{polygon({{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {1, 0, -1}})};
    Plane cut{1, 0, 0, -1};
    PartitionedPolygons parts = partitionPolygons(cut, list);
    ASSERT_EQ(1u, parts.behind.size());
    ASSERT_EQ(1u, parts.front.size());
    for (const CollisionPolygon *piece : {&parts.behind[0], &parts.front[0]}) {
        EXPECT_FALSE(hasRepeatedVertex(*piece));
        EXPECT_EQ(3u, piece->vertexCount());
        EXPECT_DOUBLE_EQ(1, piece->plane.b);  // pieces keep the plane of the cut polygon
        const Vec3 &first = piece->vertices.front(), &last = piece->vertices.back();
        EXPECT_EQ(first.x, last.x);
        EXPECT_EQ(first.z, last.z);
    }
    for (size_t i = 0; i < 3; ++i) EXPECT_LE(parts.behind[0].vertices[i].x, 1 + EPSILON);
    for (size_t i = 0; i < 3; ++i) EXPECT_GE(parts.front[0].vertices[i].x, 1 - EPSILON);
}

TEST(BspBuild, SplitPiecesFollowTheVertexOrder) {
    // A square cut by x = 0.5 through two edges: the polygon keeps a1, i1, i2, n2, ... and the
    // new piece runs a2, i2, i1, n1, ...
    CollisionPolygon square = polygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    Plane cut{1, 0, 0, -0.5};
    CollisionPolygon second = splitPolygon(square, 0, {0.5, 0, 0}, 2, {0.5, 0, 1});
    std::vector<Vec3> first = {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0, 1}, {0, 0, 1}, {0, 0, 0}};
    std::vector<Vec3> rest = {{1, 0, 1}, {0.5, 0, 1}, {0.5, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    ASSERT_EQ(first.size(), square.vertices.size());
    ASSERT_EQ(rest.size(), second.vertices.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, square.vertices[i].x) << i;
        EXPECT_EQ(first[i].z, square.vertices[i].z) << i;
        EXPECT_EQ(rest[i].x, second.vertices[i].x) << i;
        EXPECT_EQ(rest[i].z, second.vertices[i].z) << i;
    }
    EXPECT_EQ(-1, classifyPolygon(square, cut));
    EXPECT_EQ(1, classifyPolygon(second, cut));
}

TEST(BspBuild, CoplanarOppositePolygonsShareANode) {
    PolygonList list{polygon({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}),
                     polygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}})};
    auto tree = buildBsp(list);
    ASSERT_EQ(1u, tree->partitions.size());
    const BspPartition &root = tree->partitions[0];
    EXPECT_EQ(1u, root.sameFacing.size());
    EXPECT_EQ(1u, root.oppositeFacing.size());
    EXPECT_DOUBLE_EQ(1, root.sameFacing[0].plane.b);
    EXPECT_DOUBLE_EQ(-1, root.oppositeFacing[0].plane.b);
}

TEST(BspBuild, PartitionListsAreInReverseOrderOfHandling) {
    PolygonList list;
    for (double y : {1.0, 2.0, 3.0}) list.push_back(polygon({{0, y, 0}, {0, y, 1}, {1, y, 1}}));
    PartitionedPolygons parts = partitionPolygons(groundPlane, list);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(3u, parts.front.size());
    EXPECT_EQ(3, parts.front[0].vertices[0].y);
    EXPECT_EQ(1, parts.front[2].vertices[0].y);
}

TEST(BspBuild, CrossingsOnTheSameSideDoNotCut) {
    // Edge 0 ends on the plane (crossing reported for the front start), edge 2 runs front to
    // behind: both crossings report +1, so the polygon is not cut but classified.
    struct Case {
        const char *name;
        std::vector<Vec3> points;
        int list;  // 0 behind, 1 front, 2 same-facing, 3 opposite-facing
    } cases[] = {
        {"more in front", {{0, 1, 0}, {1, 0, 0}, {2, 1, 0}, {3, -1, 1}, {2, 2, 1}}, 1},
        {"as many each side", {{0, 1, 0}, {1, 0, 0}, {2, 1, 0}, {3, -1, 1}, {3, -2, 2}}, 3},
    };
    for (const Case &c : cases) {
        CollisionPolygon p;
        p.vertices = c.points;
        p.vertices.push_back(c.points.front());
        p.plane = {0, 0, 1, 0};
        PolygonList list{p};
        PartitionedPolygons parts = partitionPolygons(groundPlane, list);
        const PolygonList *lists[] = {&parts.behind, &parts.front, &parts.sameFacing, &parts.oppositeFacing};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(i == c.list ? 1u : 0u, lists[i]->size()) << c.name << " list " << i;
        for (int i = 0; i < 4; ++i)
            for (const CollisionPolygon &q : *lists[i]) EXPECT_EQ(c.points.size() + 1, q.vertices.size()) << c.name;
    }
}

TEST(BspSplitter, EarlierCandidateWinsTiesAndOnlyTwentyAreCounted) {
    // Vertical walls x = k each cut one long floor strip... built so that candidates 0 and 1
    // split the same number of polygons.
    auto wall = [](double x) { return polygon({{x, -1, -1}, {x, 1, -1}, {x, 1, 1}, {x, -1, 1}}); };
    auto strip = [](double z) { return polygon({{-10, 0, z}, {-10, 0, z + 0.5}, {10, 0, z + 0.5}, {10, 0, z}}); };
    // The floor strips run through both walls; each wall splits every strip.
    PolygonList tie{wall(0), wall(1), strip(0), strip(5)};
    // Candidates 0 and 1 split 2 strips each, the strips split the walls (2 each): 0 wins.
    EXPECT_EQ(0u, chooseSplitter(tie));
    PolygonList later{strip(0), wall(0), wall(1)};
    // The strip cuts both walls, each wall cuts the strip once: the first wall wins.
    EXPECT_EQ(1u, chooseSplitter(later));

    // Twenty walls that each split the strip, then at place 21 a polygon that splits nothing.
    PolygonList many;
    for (int i = 0; i < 20; ++i) many.push_back(wall(i));
    many.push_back(strip(0));
    many.push_back(polygon({{-50, 40, -50}, {-50, 40, 50}, {50, 40, 50}}));
    EXPECT_LT(chooseSplitter(many), 20u);
    // Moved into the first twenty, the polygon that splits nothing is chosen at once.
    std::swap(many[5], many[21]);
    EXPECT_EQ(5u, chooseSplitter(many));
}

TEST(BspBuild, DeepTreeNeedsNoDeepStack) {
    // A prism over a many-sided polygon is convex: every node has an 'o' leaf in front and the
    // rest behind, a chain as deep as the prism has sides. Its caps are fans of triangles.
    const int sides = 5000;
    PolygonList list;
    for (int i = 0; i < sides; ++i) {
        double a = 2 * std::numbers::pi * i / sides, b = 2 * std::numbers::pi * (i + 1) / sides;
        Vec3 p{std::cos(a) * 100, 0, std::sin(a) * 100}, q{std::cos(b) * 100, 0, std::sin(b) * 100};
        list.push_back(polygon({p, {p.x, 1, p.z}, {q.x, 1, q.z}, q}));
        list.push_back(polygon({{0, 1, 0}, {q.x, 1, q.z}, {p.x, 1, p.z}}));
        list.push_back(polygon({{0, 0, 0}, p, q}));
    }
    auto tree = buildBsp(list);
    EXPECT_EQ(size_t(sides + 2), tree->partitions.size());
    EXPECT_EQ(-1, classifyPoint({0, 0.5, 0}, *tree));
    EXPECT_EQ(1, classifyPoint({0, 1.5, 0}, *tree));
    CollisionHit hit;
    EXPECT_TRUE(testSegment({0.5, 2, 0.5}, {0.5, 0.5, 0.5}, *tree, hit));
    EXPECT_NEAR(1, hit.point.y, 1e-9);
    freeBsp(tree);
    EXPECT_EQ(nullptr, tree);
}

namespace {

// Equal, or both not a number.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool samePolygons(const PolygonList &a, const PolygonList &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const Plane &p = a[i].plane, &q = b[i].plane;
        if (!same(p.a, q.a) || !same(p.b, q.b) || !same(p.c, q.c) || !same(p.d, q.d) ||
            a[i].vertices.size() != b[i].vertices.size())
            return false;
        for (size_t k = 0; k < a[i].vertices.size(); ++k) {
            const Vec3 &u = a[i].vertices[k], &v = b[i].vertices[k];
            if (!same(u.x, v.x) || !same(u.y, v.y) || !same(u.z, v.z)) return false;
        }
    }
    return true;
}

bool sameNode(const BspNode &a, const BspNode &b) {
    return a.kind == b.kind && (a.kind != 'p' || a.partition == b.partition);
}

// Where two trees first differ: "" when they are the same node for node, polygon for polygon.
std::string firstDifference(const BspTree &a, const BspTree &b) {
    if (!sameNode(a.root, b.root)) return "root";
    if (a.partitions.size() != b.partitions.size()) return "partition count";
    for (size_t i = 0; i < a.partitions.size(); ++i) {
        const BspPartition &p = a.partitions[i], &q = b.partitions[i];
        if (!sameNode(p.behind, q.behind) || !sameNode(p.front, q.front)) return "children of " + std::to_string(i);
        if (!samePolygons(p.sameFacing, q.sameFacing) || !samePolygons(p.oppositeFacing, q.oppositeFacing))
            return "polygons of " + std::to_string(i);
    }
    return "";
}

// A random soup of triangles in a box: many of them straddle each other's planes.
PolygonList soup(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 20), d(-0.8, 0.8);
    PolygonList list;
    for (int i = 0; i < count; ++i) {
        Vec3 a{u(rng), u(rng) * 0.2, u(rng)};
        list.push_back(
            polygon({a, {a.x + d(rng), a.y + d(rng), a.z + d(rng)}, {a.x + d(rng), a.y + d(rng), a.z + d(rng)}}));
    }
    return list;
}

// A closed block of bumpy ground: 2 x nx x nz top triangles, walls and a floor.
PolygonList block(int nx, int nz) {
    PolygonList list;
    auto top = [&](int i, int k) { return Vec3{double(i), 1.5 + std::sin(i * 0.7) * std::cos(k * 0.5), double(k)}; };
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i) {
            list.push_back(polygon({top(i, k), top(i, k + 1), top(i + 1, k + 1)}));
            list.push_back(polygon({top(i, k), top(i + 1, k + 1), top(i + 1, k)}));
        }
    for (int k = 0; k < nz; ++k) {
        list.push_back(polygon({{0, 0, double(k)}, {0, 0, double(k + 1)}, top(0, k + 1), top(0, k)}));
        list.push_back(
            polygon({{double(nx), 0, double(k)}, top(nx, k), top(nx, k + 1), {double(nx), 0, double(k + 1)}}));
    }
    for (int i = 0; i < nx; ++i) {
        list.push_back(polygon({{double(i), 0, 0}, top(i, 0), top(i + 1, 0), {double(i + 1), 0, 0}}));
        list.push_back(
            polygon({{double(i), 0, double(nz)}, {double(i + 1), 0, double(nz)}, top(i + 1, nz), top(i, nz)}));
    }
    list.push_back(polygon({{0, 0, 0}, {double(nx), 0, 0}, {double(nx), 0, double(nz)}, {0, 0, double(nz)}}));
    return list;
}

// Flat polygons of 3 to 100 sides, tilted every way among a soup, some with a vertex given
// twice: polygons of every size the builder keeps side by side, and ones too large for that;
// and a few warped ones up front.
PolygonList manySided(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 12), turn(0, 6.283);
    PolygonList list = soup(600, seed);
    const int sides[] = {3, 5, 8, 21, 33, 40, 63, 64, 65, 100};
    for (int i = 0; i < 160; ++i) {
        const int n = sides[i % 10];
        const Vec3 centre{u(rng), u(rng) * 0.3, u(rng)};
        const double tilt = turn(rng), spin = turn(rng), r = 0.3 + u(rng) * 0.1;
        const Vec3 e1{std::cos(spin), 0, std::sin(spin)};
        const Vec3 e2 = add(scale(Vec3{0, 1, 0}, std::cos(tilt)), scale(cross(e1, Vec3{0, 1, 0}), std::sin(tilt)));
        std::vector<Vec3> points;
        for (int k = 0; k < n; ++k) {
            const double a = 6.283185307179586 * k / n;
            points.push_back(add(centre, add(scale(e1, r * std::cos(a)), scale(e2, r * std::sin(a)))));
        }
        if (i % 3 == 0) points.push_back(points.back());
        list.insert(list.begin() + (i * 7) % list.size(), polygon(points));
    }
    // Warped ones among the first candidates, with vertices on both sides of their own plane,
    // which a candidate's count leaves out.
    for (int i = 0; i < 12; ++i) {
        const double x = 1 + i, warp = 0.01 * (1 + i % 3);
        list.insert(list.begin() + i * 2,
                    polygon({{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 0, 1}, {x + 0.5, warp, 1.5}, {x, -warp, 1}}));
    }
    return list;
}

}  // namespace

// Subtrees built on workers and put in their places give the tree one thread builds, node for
// node and vertex for vertex, numbered alike.
TEST(BspBuild, SameTreeWithSubtreesBuiltOnWorkers) {
    const struct {
        const char *name;
        PolygonList polygons;
    } cases[] = {{"soup", soup(4000, 3)}, {"block", block(40, 30)}, {"small", soup(300, 4)}};
    for (const auto &c : cases) {
        PolygonList one = c.polygons;
        auto expected = buildBsp(one);
        for (unsigned threads : {1u, 2u, 6u}) {
            Workers workers(threads);
            PolygonList list = c.polygons;
            auto tree = buildBsp(list, &workers);
            EXPECT_TRUE(list.empty());
            EXPECT_EQ("", firstDifference(*expected, *tree)) << c.name << ", " << threads << " threads";
        }
    }
}

namespace {

// The splitter rule written out plainly: every one of the first twenty counted against the
// whole list.
size_t plainSplitter(const PolygonList &list) {
    size_t choice = 0;
    int best = 65000;
    for (size_t i = 0; i < std::min<size_t>(20, list.size()); ++i) {
        int count = 0;
        for (size_t j = 0; j < list.size(); ++j)
            if (j != i && polygonStraddles(list[j], list[i].plane)) ++count;
        if (count < best) {
            best = count;
            choice = i;
            if (count == 0) break;
        }
    }
    return choice;
}

// The builder written out as a plain recursion over whole lists, numbering its partitions as
// the tree does: a partition, then its behind side, then its front side.
BspNode plainBuild(PolygonList list, std::vector<BspPartition> &out) {
    const size_t splitter = plainSplitter(list);
    PartitionedPolygons parts = partitionPolygons(list[splitter].plane, list, splitter);
    const uint32_t index = uint32_t(out.size());
    out.emplace_back();
    out[index].plane = parts.sameFacing.front().plane;
    out[index].sameFacing = std::move(parts.sameFacing);
    out[index].oppositeFacing = std::move(parts.oppositeFacing);
    const BspNode behind = parts.behind.empty() ? BspNode{'i', 0} : plainBuild(std::move(parts.behind), out);
    out[index].behind = behind;
    const BspNode front = parts.front.empty() ? BspNode{'o', 0} : plainBuild(std::move(parts.front), out);
    out[index].front = front;
    return {'p', index};
}

// Ground with a few polygons far out of place, and some whose vertices are not numbers or
// not finite, which no box around them can vouch for.
PolygonList groundWithStrays() {
    PolygonList list = meshes::HeightBlock(24, 18, 12, 9, 5).polygons();
    list.push_back(polygon({{200, 50, 200}, {201, 50, 200}, {200, 51, 201}}));
    list.push_back(polygon({{-300, -2, 40}, {-300, 3, 40}, {-299, 3, 41}}));
    for (size_t i : {7u, 150u, 400u}) list[i].vertices[1].y = NAN;
    list[90].vertices[2].x = INFINITY;
    list[300].vertices[0].z = -INFINITY;
    list[300].vertices.back().z = -INFINITY;
    return list;
}

}  // namespace

// The builder skips the polygons a plane cannot cut and keeps its lists by number; the tree must
// still be the plain recursion's, node for node and vertex for vertex.
TEST(BspBuild, SameTreeAsThePlainRecursion) {
    const struct {
        const char *name;
        PolygonList polygons;
    } cases[] = {{"soup", soup(2500, 8)},
                 {"block", block(36, 28)},
                 {"height block", meshes::HeightBlock(40, 30, 20, 15, 9).polygons()},
                 {"ground with strays", groundWithStrays()},
                 {"many sides", manySided(3)},
                 {"cube", cube()}};
    for (const auto &c : cases) {
        BspTree expected;
        expected.root = plainBuild(c.polygons, expected.partitions);
        PolygonList list = c.polygons;
        auto tree = buildBsp(list);
        EXPECT_EQ("", firstDifference(expected, *tree)) << c.name;
        EXPECT_EQ(expected.partitions.size(), tree->partitions.size()) << c.name;
    }
}

namespace {

// Where a cell's own walk from the root stops: down while its box clears the plane, beyond the
// EPSILON band, by the grid's rounding margin. The grid's blocks must change none of that.
BspShortcuts::Cell ownWalk(const BspTree &tree, const Vec3 &centre, double half, double margin) {
    const BspIndex &index = *tree.index;
    int32_t node = index.root;
    uint32_t above = 0;
    while (node >= 0) {
        const BspSplit &split = index.splits[size_t(node)];
        const Plane &p = split.plane;
        const double d = signedDistance(p, centre), r = (std::fabs(p.a) + std::fabs(p.b) + std::fabs(p.c)) * half;
        const int side = d + r < -EPSILON - margin ? 0 : d - r > EPSILON + margin ? 1 : -1;
        if (side < 0) break;
        above = uint32_t(node);
        node = split.child[side];
    }
    return {node, node >= 0 ? uint32_t(node) : above};
}

// How many cells of the tree's grid differ from their own walk from the root.
size_t cellsOffTheirWalk(const BspTree &tree) {
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const BspPartition &p : tree.partitions)
        for (const PolygonList *list : {&p.sameFacing, &p.oppositeFacing})
            for (const CollisionPolygon &polygon : *list)
                for (const Vec3 &v : polygon.vertices) {
                    lo = minimum(lo, v);
                    hi = maximum(hi, v);
                }
    const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1.0});
    const BspShortcuts &s = tree.index->shortcuts;
    const double margin =
        1e-7 + 1e-12 * (extent + std::fabs(s.origin.x) + std::fabs(s.origin.y) + std::fabs(s.origin.z));
    size_t off = 0;
    for (int z = 0; z < s.nz; ++z)
        for (int y = 0; y < s.ny; ++y)
            for (int x = 0; x < s.nx; ++x) {
                const Vec3 centre{s.origin.x + (x + 0.5) * s.cellSize, s.origin.y + (y + 0.5) * s.cellSize,
                                  s.origin.z + (z + 0.5) * s.cellSize};
                const BspShortcuts::Cell want = ownWalk(tree, centre, s.cellSize / 2, margin);
                const BspShortcuts::Cell &got = s.cells[(size_t(z) * s.ny + y) * s.nx + x];
                off += got.start != want.start || got.anchor != want.anchor;
            }
    return off;
}

// Where two trees' grids and links first differ: "" when they are the same bit for bit.
std::string firstGridDifference(const BspShortcuts &a, const BspShortcuts &b) {
    if (a.nx != b.nx || a.ny != b.ny || a.nz != b.nz) return "grid size";
    if (std::memcmp(&a.origin, &b.origin, sizeof a.origin) || std::memcmp(&a.cellSize, &b.cellSize, sizeof a.cellSize))
        return "grid place";
    for (size_t i = 0; i < a.cells.size(); ++i)
        if (a.cells[i].start != b.cells[i].start || a.cells[i].anchor != b.cells[i].anchor)
            return "cell " + std::to_string(i);
    if (a.links.size() != b.links.size()) return "link count";
    for (size_t i = 0; i < a.links.size(); ++i)
        if (a.links[i].parent != b.links[i].parent || a.links[i].depth != b.links[i].depth)
            return "link " + std::to_string(i);
    return "";
}

}  // namespace

// The shortcut grid is filled block by block, on the workers where there are several threads:
// every cell must hold what its own walk from the root gives, and the grid and the links must
// be the same bit for bit on any number of threads.
TEST(ShortcutGrid, EveryCellAsItsOwnWalkOnAnyThreads) {
    const struct {
        const char *name;
        PolygonList polygons;
    } cases[] = {{"height block", meshes::HeightBlock(40, 30, 20, 15, 9).polygons()},
                 {"bumpy ground", meshes::HeightBlock(30, 30, 6, 6, 33).polygons(false)},
                 {"block", block(36, 28)},
                 {"cube", cube()}};
    for (const auto &c : cases) {
        PolygonList one = c.polygons;
        const auto expected = buildBsp(one);
        const BspShortcuts &grid = expected->index->shortcuts;
        ASSERT_FALSE(grid.cells.empty()) << c.name;
        EXPECT_EQ(0u, cellsOffTheirWalk(*expected)) << c.name;
        // Some cells start below the root, some at a leaf: the blocks are put to work.
        size_t belowRoot = 0, leaves = 0;
        for (const BspShortcuts::Cell &cell : grid.cells) {
            belowRoot += cell.start != expected->index->root;
            leaves += cell.start < 0;
        }
        EXPECT_GT(belowRoot, grid.cells.size() / 2) << c.name;
        EXPECT_GT(leaves, 0u) << c.name;
        for (unsigned threads : {1u, 2u, 4u}) {
            Workers workers(threads);
            PolygonList list = c.polygons;
            const auto tree = buildBsp(list, &workers);
            EXPECT_EQ("", firstGridDifference(grid, tree->index->shortcuts)) << c.name << ", " << threads << " threads";
        }
    }
}
