// What the queries read of a tree: its partitions packed, the shortcut grid, and the cell trees
// that are made as the queries need them.
#include "emitter/collision/bsp_internal.h"

#include "emitter/collision/small_stack.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace zelvar {

namespace {

// Marks a cell that has no cell tree: the budget was spent, or memory ran out.
const CellTree noCellTree;

// How far a box must clear a plane, beyond the EPSILON band, for every point the queries see in
// it to take that side: the rounding of their side tests and of the crossing points they make
// is far below this.
double clearance(const Plane &p, const BoxView &box) { return EPSILON + 1e-7 + 1e-12 * planeReach(p, box); }

// A box's corners and their distances from a plane, shared by the clips to its two sides.
struct BoxCorners {
    Vec3 corner[8];
    double distance[8];
};

BoxCorners cornersOf(const Vec3 &lo, const Vec3 &hi, const Plane &p) {
    BoxCorners c;
    for (int i = 0; i < 8; ++i) {
        c.corner[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        c.distance[i] = signedDistance(p, c.corner[i]);
    }
    return c;
}

void clipCorners(const BoxCorners &c, Vec3 &lo, Vec3 &hi, int side, double limit) {
    const Vec3 *corners = c.corner;
    double beyond[8];  // how far past the limit each corner lies on the far side
    bool cut = false;
    for (int i = 0; i < 8; ++i) {
        beyond[i] = side < 0 ? c.distance[i] - limit : -c.distance[i] - limit;
        cut |= beyond[i] > 0;
    }
    // The whole box lies on that side: the clip below would give it back as it is.
    if (!cut) return;
    Vec3 nlo = emptyBoxMin, nhi = emptyBoxMax;
    bool any = false;
    auto take = [&](const Vec3 &v) {
        nlo = minimum(nlo, v);
        nhi = maximum(nhi, v);
        any = true;
    };
    for (int i = 0; i < 8; ++i) {
        if (beyond[i] <= 0) take(corners[i]);
        for (int axis = 1; axis < 8; axis <<= 1) {
            const int j = i | axis;
            if (j == i || (beyond[i] <= 0) == (beyond[j] <= 0)) continue;
            take(lerp(corners[i], corners[j], beyond[i] / (beyond[i] - beyond[j])));
        }
    }
    // Rounding can leave the part empty where the box only touches the band; it keeps the box.
    if (!any) return;
    const double grow = 1e-9 *
        (1 +
         std::max({std::fabs(nlo.x), std::fabs(nlo.y), std::fabs(nlo.z), std::fabs(nhi.x), std::fabs(nhi.y),
                   std::fabs(nhi.z)}));
    lo = maximum(lo, {nlo.x - grow, nlo.y - grow, nlo.z - grow});
    hi = minimum(hi, {nhi.x + grow, nhi.y + grow, nhi.z + grow});
}

}  // namespace

void clipBox(Vec3 &lo, Vec3 &hi, const Plane &p, int side, double limit) {
    clipCorners(cornersOf(lo, hi, p), lo, hi, side, limit);
}

namespace {

void buildShortcuts(BspTree &tree) {
    BspIndex &index = *tree.index;
    BspShortcuts &s = index.shortcuts;
    const size_t partitions = tree.partitions.size();
    s.links.assign(partitions, {0, 0});
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < partitions; ++i) {
        for (int32_t child : index.splits[i].child)
            if (child >= 0) s.links[child] = {i, s.links[i].depth + 1};  // children come after their parent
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
    s.inverseCellSize = 1 / s.cellSize;
    s.cells.resize(size_t(s.nx) * s.ny * s.nz);
    const double half = s.cellSize / 2;
    // Rounding in the queries' side tests is far below this.
    const double margin = 1e-7 + 1e-12 * (extent + std::fabs(lo.x) + std::fabs(lo.y) + std::fabs(lo.z));
    // Descends from `node` while the box (centre, half extents `halves`, or `half` on every axis
    // when `halves` is null) lies beyond `limit` on one side.
    auto descend = [&](const Vec3 &centre, const Vec3 *halves, double limit, int32_t &node, uint32_t &above) {
        while (node >= 0) {
            const BspSplit &split = index.splits[node];
            const Plane &p = split.plane;
            double d = signedDistance(p, centre);
            double r = halves ? std::fabs(p.a) * halves->x + std::fabs(p.b) * halves->y + std::fabs(p.c) * halves->z
                              : (std::fabs(p.a) + std::fabs(p.b) + std::fabs(p.c)) * half;
            if (d + r < -EPSILON - limit) {
                above = uint32_t(node);
                node = split.child[0];
            } else if (d - r > EPSILON + limit) {
                above = uint32_t(node);
                node = split.child[1];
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
                int32_t blockNode = index.root;
                uint32_t blockAbove = 0;
                descend(blockCentre, &blockHalves, 2 * margin, blockNode, blockAbove);
                for (int iz = bz; iz < ez; ++iz)
                    for (int iy = by; iy < ey; ++iy)
                        for (int ix = bx; ix < ex; ++ix) {
                            Vec3 centre{lo.x + (ix + 0.5) * s.cellSize, lo.y + (iy + 0.5) * s.cellSize,
                                        lo.z + (iz + 0.5) * s.cellSize};
                            int32_t node = blockNode;
                            uint32_t above = blockAbove;
                            descend(centre, nullptr, margin, node, above);
                            s.cells[(size_t(iz) * s.ny + iy) * s.nx + ix] = {node, node >= 0 ? uint32_t(node) : above};
                        }
            }
}

int32_t childRef(const BspNode &node) {
    if (node.kind == 'p') return int32_t(node.partition);
    return node.kind == 'i' ? insideLeaf : outsideLeaf;
}

}  // namespace

std::optional<size_t> BspShortcuts::cellOf(const Vec3 &p) const {
    if (cells.empty()) return std::nullopt;
    const double fx = (p.x - origin.x) / cellSize, fy = (p.y - origin.y) / cellSize, fz = (p.z - origin.z) / cellSize;
    if (!(fx >= 0 && fy >= 0 && fz >= 0 && fx < nx && fy < ny && fz < nz)) return std::nullopt;
    return (size_t(fz) * ny + size_t(fy)) * nx + size_t(fx);
}

std::optional<size_t> BspShortcuts::cellNear(const Vec3 &p) const {
    if (cells.empty()) return std::nullopt;
    const double fx = (p.x - origin.x) * inverseCellSize, fy = (p.y - origin.y) * inverseCellSize,
                 fz = (p.z - origin.z) * inverseCellSize;
    if (!(fx >= 0 && fy >= 0 && fz >= 0 && fx < nx && fy < ny && fz < nz)) return std::nullopt;
    return (size_t(fz) * ny + size_t(fy)) * nx + size_t(fx);
}

CellTrees::~CellTrees() {
    for (size_t i = 0; i < count_; ++i) {
        const CellTree *tree = cells_[i].load(std::memory_order_relaxed);
        if (tree != &noCellTree) delete tree;
    }
}

void CellTrees::reset(size_t cells, size_t nodeBudget) {
    cells_.reset(new std::atomic<const CellTree *>[cells]());
    count_ = cells;
    nodesLeft_.store(nodeBudget);
}

const CellTree *CellTrees::at(const BspIndex &index, const Vec3 &p) const {
    const std::optional<size_t> cell = index.shortcuts.cellNear(p);
    if (!cell || *cell >= count_) return nullptr;
    const CellTree *tree = cells_[*cell].load(std::memory_order_acquire);
    if (!tree) tree = make(index, *cell);
    return tree == &noCellTree ? nullptr : tree;
}

namespace {

// What a cell tree costs of the budget besides its nodes: the tree itself and the heap's
// bookkeeping of its two blocks, in nodes, so that the budget bounds the memory also where most
// cell trees are empty.
constexpr size_t treeCost = (sizeof(CellTree) + 4 * sizeof(void *)) / sizeof(CellTree::Node) + 1;

// The cell tree of the box, or null when it would cost more than `budget` (in nodes).
std::unique_ptr<CellTree> cellTreeOf(const BspIndex &index, const Vec3 &lo, const Vec3 &hi, size_t budget) {
    if (budget < treeCost) return nullptr;
    budget -= treeCost;
    auto tree = std::make_unique<CellTree>();
    tree->lo = lo;
    tree->hi = hi;
    struct Step {
        int32_t node;  // of the whole tree
        Vec3 lo, hi;  // the part of the box this node is reached from
        int32_t parent;  // the cell tree's node whose child it becomes, or -1 for the root
        int side;
    };
    // Gathered here and copied once into the tree, which keeps the heap out of most of the work.
    SmallStack<Step, 64> stack;
    SmallStack<CellTree::Node, 512> nodes;
    stack.push({index.root, lo, hi, -1, 0});
    while (!stack.empty()) {
        Step step = stack.pop();
        int32_t node = step.node;
        double limit = 0;
        const BoxView view = viewOf(step.lo, step.hi);
        while (node >= 0) {
            const BspSplit &split = index.splits[node];
            limit = clearance(split.plane, view);
            const int side = boxSide(split.plane, view, limit);
            if (side == 0) break;
            node = split.child[side > 0];
        }
        int32_t ref = node;
        if (node >= 0) {
            if (nodes.size() >= budget) return nullptr;
            ref = int32_t(nodes.size());
            const BspSplit &split = index.splits[node];
            nodes.push({uint32_t(node), {outsideLeaf, outsideLeaf}});
            Step front{split.child[1], step.lo, step.hi, ref, 1}, behind{split.child[0], step.lo, step.hi, ref, 0};
            const BoxCorners corners = cornersOf(step.lo, step.hi, split.plane);
            clipCorners(corners, front.lo, front.hi, 1, limit);
            clipCorners(corners, behind.lo, behind.hi, -1, limit);
            // The behind side is laid out first, next to its parent.
            stack.push(front);
            stack.push(behind);
        }
        if (step.parent < 0)
            tree->root = ref;
        else
            nodes[size_t(step.parent)].child[step.side] = ref;
    }
    tree->nodes.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) tree->nodes.push_back(nodes[i]);
    return tree;
}

}  // namespace

const CellTree *CellTrees::make(const BspIndex &index, size_t cell) const {
    const BspShortcuts &s = index.shortcuts;
    const double ix = double(cell % s.nx), iy = double(cell / s.nx % s.ny), iz = double(cell / (size_t(s.nx) * s.ny));
    const double w = widening;
    const Vec3 lo{s.origin.x + (ix - w) * s.cellSize, s.origin.y + (iy - w) * s.cellSize,
                  s.origin.z + (iz - w) * s.cellSize};
    const Vec3 hi{s.origin.x + (ix + 1 + w) * s.cellSize, s.origin.y + (iy + 1 + w) * s.cellSize,
                  s.origin.z + (iz + 1 + w) * s.cellSize};
    std::unique_ptr<CellTree> tree;
    try {
        tree = cellTreeOf(index, lo, hi, nodesLeft_.load(std::memory_order_relaxed));
    } catch (const std::bad_alloc &) {
        // The queries walk the whole tree there instead.
    }
    // The budget is shared by every thread that makes cell trees.
    const size_t taken = tree ? tree->nodes.size() + treeCost : 0;
    for (size_t left = nodesLeft_.load(std::memory_order_relaxed); tree;) {
        if (left < taken)
            tree.reset();
        else if (nodesLeft_.compare_exchange_weak(left, left - taken, std::memory_order_relaxed))
            break;
    }
    const CellTree *made = tree ? tree.get() : &noCellTree;
    const CellTree *expected = nullptr;
    if (!cells_[cell].compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        // Another thread made it first.
        if (tree) nodesLeft_.fetch_add(taken, std::memory_order_relaxed);
        return expected;
    }
    tree.release();
    return made;
}

void buildIndex(BspTree &tree) {
    BspIndex &index = *tree.index;
    index.splits.clear();
    index.splits.reserve(tree.partitions.size());
    for (const BspPartition &p : tree.partitions)
        index.splits.push_back({p.plane, {childRef(p.behind), childRef(p.front)}});
    index.root = childRef(tree.root);
    buildShortcuts(tree);
    // Nodes of 12 bytes: about what the tree's own partitions take, and 6 MB more for
    // small trees, whose particles may still pass through many cells.
    index.cellTrees.reset(index.shortcuts.cells.size(), 8 * tree.partitions.size() + (1 << 19));
}

}  // namespace zelvar
