#include "emitter/collision/bsp.h"

#include "emitter/collision/bsp_internal.h"
#include "emitter/workers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace zelvar {

namespace {

bool coincide(const Vec3 &p, const Vec3 &q) {
    return std::fabs(p.x - q.x) < EPSILON && std::fabs(p.y - q.y) < EPSILON && std::fabs(p.z - q.z) < EPSILON;
}

bool sameFacingNormal(const Plane &p, const Plane &q) { return coincide(normalOf(p), normalOf(q)); }

std::span<const Vec3> distinctVertices(const CollisionPolygon &polygon) {
    return {polygon.vertices.data(), polygon.vertexCount()};
}

}  // namespace

BspTree::BspTree() : index(std::make_unique<BspIndex>()) {}
BspTree::~BspTree() = default;

Plane planeFromPoints(const Vec3 &v0, const Vec3 &v1, const Vec3 &v2) {
    Vec3 n = normalise(cross(subtract(v1, v0), subtract(v2, v0)));
    return {n.x, n.y, n.z, -dot(n, v0)};
}

std::optional<EdgeCrossing> intersectEdge(const Vec3 &a, const Vec3 &b, const Plane &plane) {
    double da = signedDistance(plane, a);
    int side;
    if (da < -EPSILON)
        side = -1;
    else if (da > EPSILON)
        side = 1;
    else
        return std::nullopt;  // an edge that starts on the plane never crosses
    int sideB = sideOf(plane, b);
    if (sideB == 0) return EdgeCrossing{side, b};
    if (sideB == side) return std::nullopt;
    Vec3 ab = subtract(b, a);
    double t = -da / dot(normalOf(plane), ab);
    return EdgeCrossing{side, add(a, scale(ab, t))};
}

bool polygonStraddles(std::span<const Vec3> vertices, const Plane &plane) {
    bool behind = false, front = false;
    for (const Vec3 &v : vertices) {
        int side = sideOf(plane, v);
        behind |= side < 0;
        front |= side > 0;
        if (behind && front) return true;
    }
    return false;
}

bool polygonStraddles(const CollisionPolygon &polygon, const Plane &plane) {
    return polygonStraddles(distinctVertices(polygon), plane);
}

int classifyPolygon(std::span<const Vec3> vertices, const Plane &plane) {
    int behind = 0, front = 0;
    for (const Vec3 &v : vertices) {
        int side = sideOf(plane, v);
        behind += side < 0;
        front += side > 0;
    }
    if (behind == 0) return front > 0 ? 1 : 0;
    if (front == 0) return -1;
    return front > behind ? 1 : (behind > front ? -1 : 0);
}

int classifyPolygon(const CollisionPolygon &polygon, const Plane &plane) {
    return classifyPolygon(distinctVertices(polygon), plane);
}

namespace {

// Every polygon's vertices (without the closing copy) side by side: the splitter search passes
// over the list up to twenty times and the partition once more, and these come from a few cache
// lines instead of one heap block each.
struct PackedVertices {
    std::vector<Vec3> points;
    std::vector<uint32_t> ends;  // one past each polygon's last vertex in `points`

    std::span<const Vec3> of(size_t polygon) const {
        uint32_t begin = polygon == 0 ? 0 : ends[polygon - 1];
        return {points.data() + begin, ends[polygon] - begin};
    }
};

void packVertices(const PolygonList &polygons, PackedVertices &packed) {
    packed.points.clear();
    packed.ends.clear();
    packed.ends.reserve(polygons.size());
    for (const CollisionPolygon &p : polygons) {
        packed.points.insert(packed.points.end(), p.vertices.begin(), p.vertices.begin() + p.vertexCount());
        packed.ends.push_back(uint32_t(packed.points.size()));
    }
}

size_t chooseSplitterPacked(const PolygonList &polygons, const PackedVertices &packed) {
    constexpr size_t candidateLimit = 20;
    size_t choice = 0;
    int best = 65000;
    for (size_t i = 0, last = std::min(candidateLimit, polygons.size()); i < last; ++i) {
        const Plane &plane = polygons[i].plane;
        int count = 0;
        // Counting past the best so far cannot change the choice.
        for (size_t j = 0; j < polygons.size() && count < best; ++j)
            if (j != i) count += polygonStraddles(packed.of(j), plane);
        if (count < best) {
            best = count;
            choice = i;
            if (count == 0) break;
        }
    }
    return choice;
}

PartitionedPolygons partitionPacked(const Plane &plane, PolygonList &polygons, size_t splitter,
                                    const PackedVertices &packed);

}  // namespace

size_t chooseSplitter(const PolygonList &polygons) {
    PackedVertices packed;
    packVertices(polygons, packed);
    return chooseSplitterPacked(polygons, packed);
}

CollisionPolygon splitPolygon(CollisionPolygon &polygon, size_t firstEdge, const Vec3 &firstCrossing, size_t secondEdge,
                              const Vec3 &secondCrossing) {
    const std::vector<PolygonVertex> &v = polygon.vertices;
    const size_t p = firstEdge, q = secondEdge;  // a1 = v[p], n1 = v[p + 1], a2 = v[q], n2 = v[q + 1]

    CollisionPolygon second;
    second.plane = polygon.plane;
    second.vertices.push_back(v[q]);
    second.vertices.push_back(secondCrossing);
    if (q == p + 1) {
        second.vertices.push_back(firstCrossing);
    } else {
        if (!coincide(firstCrossing, v[p + 1])) second.vertices.push_back(firstCrossing);
        second.vertices.insert(second.vertices.end(), v.begin() + p + 1, v.begin() + q);
    }
    second.vertices.push_back(v[q]);

    std::vector<PolygonVertex> first;
    first.reserve(p + 3 + (v.size() - q - 1));
    first.insert(first.end(), v.begin(), v.begin() + p + 1);
    first.push_back(firstCrossing);
    if (!coincide(secondCrossing, v[q + 1])) first.push_back(secondCrossing);
    first.insert(first.end(), v.begin() + q + 1, v.end());
    polygon.vertices = std::move(first);
    return second;
}

PartitionedPolygons partitionPolygons(const Plane &plane, PolygonList &polygons, size_t splitter) {
    PackedVertices packed;
    packVertices(polygons, packed);
    return partitionPacked(plane, polygons, splitter, packed);
}

namespace {

PartitionedPolygons partitionPacked(const Plane &plane, PolygonList &polygons, size_t splitter,
                                    const PackedVertices &packed) {
    PartitionedPolygons out;
    // On the stack for the usual few vertices: a thread_local vector's destructor ran at the
    // exit of the module's worker threads under the win32 run time, on storage already gone.
    std::array<int8_t, 64> fewSides;
    std::vector<int8_t> manySides;
    // Taken from the last polygon, so that each list holds its polygons in reverse of their
    // order here.
    for (size_t index = polygons.size(); index-- > 0;) {
        CollisionPolygon &polygon = polygons[index];
        if (index == splitter) {
            // Its own vertices lie on its plane; this only guards against rounding, which must
            // not leave the node without the polygon its plane came from.
            out.sameFacing.push_back(std::move(polygon));
            continue;
        }
        const std::span<const Vec3> points = packed.of(index);
        // Only a polygon with vertices on both sides can have two crossings of opposite sides.
        if (polygonStraddles(points, plane)) {
            const size_t edges = points.size();
            int8_t *sides = fewSides.data();
            if (edges + 1 > fewSides.size()) {
                manySides.resize(edges + 1);
                sides = manySides.data();
            }
            for (size_t i = 0; i < edges; ++i) sides[i] = int8_t(sideOf(plane, points[i]));
            sides[edges] = sides[0];
            // Edge e crosses when it starts off the plane and ends on it or on the other side.
            auto crosses = [&](size_t e) { return sides[e] != 0 && sides[e + 1] != sides[e]; };
            auto crossingPoint = [&](size_t e) {
                if (sides[e + 1] == 0) return polygon.vertices[e + 1];
                return intersectEdge(polygon.vertices[e], polygon.vertices[e + 1], plane)->point;
            };
            size_t firstEdge = 0;
            while (firstEdge < edges && !crosses(firstEdge)) ++firstEdge;
            size_t secondEdge = firstEdge + 1;
            while (secondEdge < edges && !crosses(secondEdge)) ++secondEdge;

            if (secondEdge < edges && sides[secondEdge] != sides[firstEdge]) {
                CollisionPolygon piece =
                    splitPolygon(polygon, firstEdge, crossingPoint(firstEdge), secondEdge, crossingPoint(secondEdge));
                if (sides[firstEdge] < 0) {
                    out.behind.push_back(std::move(polygon));
                    out.front.push_back(std::move(piece));
                } else {
                    out.behind.push_back(std::move(piece));
                    out.front.push_back(std::move(polygon));
                }
                continue;
            }
        }
        switch (classifyPolygon(points, plane)) {
            case -1: out.behind.push_back(std::move(polygon)); break;
            case 1: out.front.push_back(std::move(polygon)); break;
            default:
                if (sameFacingNormal(polygon.plane, plane))
                    out.sameFacing.push_back(std::move(polygon));
                else
                    out.oppositeFacing.push_back(std::move(polygon));
        }
    }
    polygons.clear();
    return out;
}

}  // namespace

namespace {

void buildShortcuts(BspTree &tree) {
    BspShortcuts &s = tree.index->shortcuts;
    const size_t partitions = tree.partitions.size();
    s.links.assign(partitions, {0, 0});
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < partitions; ++i) {
        const BspSplit &split = tree.index->splits[i];
        for (const BspNode &child : split.child)
            if (child.kind == 'p') {
                s.links[child.partition] = {i, s.links[i].depth + 1};  // children come after their parent
            }
        for (const PolygonList *list : {&tree.partitions[i].sameFacing, &tree.partitions[i].oppositeFacing})
            for (const CollisionPolygon &p : *list)
                for (const Vec3 &v : p.vertices) {
                    lo = minimum(lo, v);
                    hi = maximum(hi, v);
                }
    }
    if (partitions == 0 || !std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z)) return;

    // The objects' box and a border around it, where particles fly before they hit.
    double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1.0});
    double border = extent * 0.25;
    lo = {lo.x - border, lo.y - border, lo.z - border};
    hi = {hi.x + border, hi.y + border, hi.z + border};
    const double maxCells = double(std::min<size_t>(1 << 20, 64 * partitions + 64));
    double volume = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
    s.cellSize = std::cbrt(volume / maxCells);
    s.nx = std::max(1, int((hi.x - lo.x) / s.cellSize));
    s.ny = std::max(1, int((hi.y - lo.y) / s.cellSize));
    s.nz = std::max(1, int((hi.z - lo.z) / s.cellSize));
    s.origin = lo;
    s.cells.resize(size_t(s.nx) * s.ny * s.nz);
    const double half = s.cellSize / 2;
    // Rounding in the queries' side tests is far below this.
    const double margin = 1e-7 + 1e-12 * (extent + std::fabs(lo.x) + std::fabs(lo.y) + std::fabs(lo.z));
    // Descends from `node` while the box (centre, half extents `halves`, or `half` on every axis
    // when `halves` is null) lies beyond `limit` on one side.
    auto descend = [&](const Vec3 &centre, const Vec3 *halves, double limit, BspNode &node, uint32_t &above) {
        while (node.kind == 'p') {
            const Plane &p = tree.index->splits[node.partition].plane;
            double d = signedDistance(p, centre);
            double r = halves ? std::fabs(p.a) * halves->x + std::fabs(p.b) * halves->y + std::fabs(p.c) * halves->z
                              : (std::fabs(p.a) + std::fabs(p.b) + std::fabs(p.c)) * half;
            if (d + r < -EPSILON - limit) {
                above = node.partition;
                node = tree.index->splits[node.partition].child[0];
            } else if (d - r > EPSILON + limit) {
                above = node.partition;
                node = tree.index->splits[node.partition].child[1];
            } else {
                break;
            }
        }
    };
    // Neighbouring cells share most of their way down: a block of them goes down together as
    // far as its box clears the planes by more than the rounding of either test, where each of
    // its cells would have gone the same way, and each cell carries on from there alone.
    constexpr int block = 4;
    for (int bz = 0; bz < s.nz; bz += block)
        for (int by = 0; by < s.ny; by += block)
            for (int bx = 0; bx < s.nx; bx += block) {
                const int ex = std::min(bx + block, s.nx), ey = std::min(by + block, s.ny),
                          ez = std::min(bz + block, s.nz);
                Vec3 blockCentre{lo.x + (bx + ex) * half, lo.y + (by + ey) * half, lo.z + (bz + ez) * half};
                Vec3 blockHalves{(ex - bx) * half, (ey - by) * half, (ez - bz) * half};
                BspNode blockNode = tree.root;
                uint32_t blockAbove = 0;
                descend(blockCentre, &blockHalves, 2 * margin, blockNode, blockAbove);
                for (int iz = bz; iz < ez; ++iz)
                    for (int iy = by; iy < ey; ++iy)
                        for (int ix = bx; ix < ex; ++ix) {
                            Vec3 centre{lo.x + (ix + 0.5) * s.cellSize, lo.y + (iy + 0.5) * s.cellSize,
                                        lo.z + (iz + 0.5) * s.cellSize};
                            BspNode node = blockNode;
                            uint32_t above = blockAbove;
                            descend(centre, nullptr, margin, node, above);
                            s.cells[(size_t(iz) * s.ny + iy) * s.nx + ix] = {node,
                                                                             node.kind == 'p' ? node.partition : above};
                        }
            }
}

}  // namespace

namespace {

// A node of a tree being built that refers to a subtree built on its own: kind 's', the
// subtree's number in `partition`.
constexpr char subtreeKind = 's';

// Makes `node` the root, or the behind or front child of partition `parent` of `out`.
void attach(std::vector<BspPartition> &out, BspNode &root, bool isRoot, uint32_t parent, bool front, BspNode node) {
    if (isRoot)
        root = node;
    else if (front)
        out[parent].front = node;
    else
        out[parent].behind = node;
}

// Builds the tree of `polygons` into `out`, its partitions numbered from `out`'s end in the order
// of a recursive builder that does the behind side first. Lists no longer than `setAside` (and
// not the whole list) are left for later as subtrees, numbered in `subtrees` in the order met.
BspNode buildInto(std::vector<BspPartition> &out, PolygonList polygons, size_t setAside,
                  std::vector<PolygonList> *subtrees) {
    struct Work {
        PolygonList polygons;
        uint32_t parent;  // partition whose child this becomes; ignored for the root
        bool frontChild;
        bool isRoot;
    };
    BspNode root;
    std::vector<Work> stack;
    PackedVertices packed;
    stack.push_back({std::move(polygons), 0, false, true});
    while (!stack.empty()) {
        Work work = std::move(stack.back());
        stack.pop_back();
        BspNode node;
        if (subtrees && !work.isRoot && work.polygons.size() <= setAside) {
            node = {subtreeKind, uint32_t(subtrees->size())};
            subtrees->push_back(std::move(work.polygons));
        } else {
            packVertices(work.polygons, packed);
            size_t splitter = chooseSplitterPacked(work.polygons, packed);
            Plane plane = work.polygons[splitter].plane;
            PartitionedPolygons parts = partitionPacked(plane, work.polygons, splitter, packed);

            uint32_t index = static_cast<uint32_t>(out.size());
            BspPartition &partition = out.emplace_back();
            partition.plane = parts.sameFacing.front().plane;
            partition.sameFacing = std::move(parts.sameFacing);
            partition.oppositeFacing = std::move(parts.oppositeFacing);
            partition.behind = {'i', 0};
            partition.front = {'o', 0};
            node = {'p', index};
            // The behind side is built first, as a recursive builder would.
            if (!parts.front.empty()) stack.push_back({std::move(parts.front), index, true, false});
            if (!parts.behind.empty()) stack.push_back({std::move(parts.behind), index, false, false});
        }
        attach(out, root, work.isRoot, work.parent, work.frontChild, node);
    }
    return root;
}

// Lays the partitions of `top` and of the built subtrees out in the order buildInto numbers them
// when it sets nothing aside: a partition, then its behind side, then its front side.
BspNode assemble(std::vector<BspPartition> &top, BspNode root, std::vector<std::vector<BspPartition>> &subtrees,
                 const std::vector<BspNode> &subtreeRoots, std::vector<BspPartition> &out) {
    constexpr uint32_t none = UINT32_MAX;
    struct Step {
        BspNode node;  // of `top`, a subtree, or a leaf
        uint32_t parent;  // the number in `out` of the partition whose child it is
        bool front;
    };
    BspNode placedRoot;
    std::vector<Step> stack{{root, none, false}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        BspNode placed = step.node;
        if (step.node.kind == subtreeKind) {
            const uint32_t base = uint32_t(out.size());
            auto shift = [base](BspNode n) { return n.kind == 'p' ? BspNode{'p', n.partition + base} : n; };
            for (BspPartition &p : subtrees[step.node.partition]) {
                p.behind = shift(p.behind);
                p.front = shift(p.front);
                out.push_back(std::move(p));
            }
            placed = shift(subtreeRoots[step.node.partition]);
        } else if (step.node.kind == 'p') {
            const uint32_t index = uint32_t(out.size());
            out.push_back(std::move(top[step.node.partition]));
            placed = {'p', index};
            stack.push_back({out[index].front, index, true});
            stack.push_back({out[index].behind, index, false});
        }
        attach(out, placedRoot, step.parent == none, step.parent, step.front, placed);
    }
    return placedRoot;
}

}  // namespace

std::unique_ptr<BspTree> buildBsp(PolygonList &polygons, Workers *workers) {
    auto tree = std::make_unique<BspTree>();
    if (polygons.empty()) return tree;
    PolygonList all = std::move(polygons);
    polygons.clear();
    const unsigned threads = workers ? workers->threads() : 1;
    if (threads > 1 && all.size() >= 2048) {
        // The large lists near the root are split here; the subtrees of the smaller ones are
        // built side by side, each exactly as it would be here, and put in their places.
        const size_t setAside = std::max<size_t>(256, all.size() / (8 * threads));
        std::vector<PolygonList> lists;
        std::vector<BspPartition> top;
        const BspNode topRoot = buildInto(top, std::move(all), setAside, &lists);
        std::vector<std::vector<BspPartition>> built(lists.size());
        std::vector<BspNode> roots(lists.size());
        // The largest first, so that none of them is left to run alone at the end.
        std::vector<size_t> order(lists.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return lists[a].size() > lists[b].size(); });
        workers->forEach(order.size(), [&](size_t k) {
            const size_t i = order[k];
            roots[i] = buildInto(built[i], std::move(lists[i]), 0, nullptr);
        });
        size_t count = top.size();
        for (const auto &b : built) count += b.size();
        tree->partitions.reserve(count);
        tree->root = assemble(top, topRoot, built, roots, tree->partitions);
    } else {
        tree->root = buildInto(tree->partitions, std::move(all), 0, nullptr);
    }
    tree->index->splits.reserve(tree->partitions.size());
    for (const BspPartition &p : tree->partitions) tree->index->splits.push_back({p.plane, {p.behind, p.front}});
    buildShortcuts(*tree);
    return tree;
}

void freeBsp(std::unique_ptr<BspTree> &tree) { tree.reset(); }

}  // namespace zelvar
