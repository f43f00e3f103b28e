// What the queries read of a tree: its partitions packed, the shortcut grid, and the cell trees
// that are made as the queries need them.
#include "emitter/collision/bsp_internal.h"

#include "emitter/collision/small_stack.h"
#include "emitter/workers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <utility>

namespace zelvar {

namespace {

// Marks a cell that has no cell tree: the budget was spent, or memory ran out.
const CellTree noCellTree;

// How far a box must clear a plane, beyond the EPSILON band, for every point the queries see in
// it to take that side: the rounding of their side tests and of the crossing points they make
// is far below this.
double clearance(const Plane &p, const BoxView &box) { return EPSILON + 1e-7 + 1e-12 * planeReach(p, box); }

}  // namespace

// The part of the box on the kept side is where n·x <= e (n the normal, turned for the front
// side). Along each axis its extent is the box's, bounded where n·x reaches e with the other
// axes at their least terms: exactly the box around that part's corners, got without them.
void clipBox(Vec3 &lo, Vec3 &hi, const Plane &p, int side, double limit) {
    const double n[3] = {side < 0 ? p.a : -p.a, side < 0 ? p.b : -p.b, side < 0 ? p.c : -p.c};
    const double e = side < 0 ? limit - p.d : limit + p.d;
    double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    double least[3], most = 0, leastSum = 0, size = std::fabs(e), reach = 0;
    for (int i = 0; i < 3; ++i) {
        const double tl = n[i] * l[i], th = n[i] * h[i];
        least[i] = std::min(tl, th);
        leastSum += least[i];
        most += std::max(tl, th);
        size += std::max(std::fabs(tl), std::fabs(th));
        reach = std::max({reach, std::fabs(l[i]), std::fabs(h[i])});
    }
    // The whole box lies on that side, or none of it does: either way it stays as it is.
    if (most <= e || leastSum > e) return;
    // Margins for the rounding of the sums (each a few units in the last place of `size`)
    // and of the quotient, far beyond both.
    const double slack = 1e-14 * size, grow = 1e-9 * (1 + reach);
    for (int i = 0; i < 3; ++i) {
        if (n[i] == 0) continue;
        const double bound = (e - (leastSum - least[i]) + slack) / n[i];
        if (n[i] > 0)
            h[i] = std::min(h[i], bound + grow);
        else
            l[i] = std::max(l[i], bound - grow);
    }
    // Rounding can leave the part empty where the box only touches the band; it keeps the box.
    if (!(l[0] <= h[0] && l[1] <= h[1] && l[2] <= h[2])) return;
    lo = {l[0], l[1], l[2]};
    hi = {h[0], h[1], h[2]};
}

namespace {

// Fills the shortcut grid: every cell's start is where its box stops clearing the planes on the
// way down from the root. Neighbouring cells share most of that way: a block of them goes down
// together as far as its box clears the planes by more than the rounding of either test, where
// each of its cells would have gone the same way, then its eight parts go on from there, down to
// the cells, each of which carries on alone. A block that reaches a leaf gives it to all its
// cells. So every cell gets what its own walk from the root gives, whatever the blocks.
class GridFill {
public:
    GridFill(const BspIndex &index, BspShortcuts &s, double margin)
        : splits_(index.splits.data()), s_(s), half_(s.cellSize / 2), margin_(margin) {}

    // Blocks of this many cells a side are filled on their own, each from the root.
    static constexpr int topBlock = 16;

    void fillTop(int bx, int by, int bz, int32_t root) const { fill(bx, by, bz, topBlock, root, 0); }

private:
    void fill(int bx, int by, int bz, int size, int32_t node, uint32_t above) const {
        const int ex = std::min(bx + size, s_.nx), ey = std::min(by + size, s_.ny), ez = std::min(bz + size, s_.nz);
        if (size == 1) {
            const Vec3 centre{s_.origin.x + (bx + 0.5) * s_.cellSize, s_.origin.y + (by + 0.5) * s_.cellSize,
                              s_.origin.z + (bz + 0.5) * s_.cellSize};
            const double scale = half_;
            descend(
                centre, [scale](const Plane &p) { return (std::fabs(p.a) + std::fabs(p.b) + std::fabs(p.c)) * scale; },
                margin_, node, above);
        } else if (node >= 0) {
            const Vec3 centre{s_.origin.x + (bx + ex) * half_, s_.origin.y + (by + ey) * half_,
                              s_.origin.z + (bz + ez) * half_};
            const Vec3 halves{(ex - bx) * half_, (ey - by) * half_, (ez - bz) * half_};
            descend(
                centre,
                [&halves](const Plane &p) {
                    return std::fabs(p.a) * halves.x + std::fabs(p.b) * halves.y + std::fabs(p.c) * halves.z;
                },
                2 * margin_, node, above);
        }
        if (size == 1 || node < 0) {
            const BspShortcuts::Cell cell{node, node >= 0 ? uint32_t(node) : above};
            for (int iz = bz; iz < ez; ++iz)
                for (int iy = by; iy < ey; ++iy) {
                    BspShortcuts::Cell *row = &s_.cells[(size_t(iz) * s_.ny + iy) * s_.nx];
                    std::fill(row + bx, row + ex, cell);
                }
            return;
        }
        const int part = size / 2;
        for (int z = bz; z < ez; z += part)
            for (int y = by; y < ey; y += part)
                for (int x = bx; x < ex; x += part) fill(x, y, z, part, node, above);
    }

    // Descends from `node` while the box (its centre, and its reach across each plane) lies
    // beyond `limit` on one side.
    template <class Reach>
    void descend(const Vec3 &centre, Reach reach, double limit, int32_t &node, uint32_t &above) const {
        while (node >= 0) {
            const BspSplit &split = splits_[node];
            const double d = signedDistance(split.plane, centre), r = reach(split.plane);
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
    }

    const BspSplit *splits_;
    BspShortcuts &s_;
    const double half_, margin_;
};

// Runs job(i) for every i below n, on the workers where there are any (forEach keeps one
// thread, or one job, on the caller's thread).
void spread(Workers *workers, size_t n, const std::function<void(size_t)> &job) {
    if (workers)
        workers->forEach(n, job);
    else
        for (size_t i = 0; i < n; ++i) job(i);
}

// The box around every vertex of the tree's polygons, gathered over fixed runs of partitions
// and put together in order, so that it is the same on any number of threads. (Taken in another
// order, only the sign of a zero might differ, which nothing made from the box can tell.)
void polygonBox(const BspTree &tree, Workers *workers, Vec3 &lo, Vec3 &hi) {
    constexpr size_t run = 1024;
    const size_t partitions = tree.partitions.size(), runs = (partitions + run - 1) / run;
    std::vector<std::pair<Vec3, Vec3>> boxes(runs, {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}});
    spread(workers, runs, [&](size_t k) {
        Vec3 rlo = boxes[k].first, rhi = boxes[k].second;
        for (size_t i = k * run; i < std::min(partitions, (k + 1) * run); ++i)
            for (const PolygonList *list : {&tree.partitions[i].sameFacing, &tree.partitions[i].oppositeFacing})
                for (const CollisionPolygon &p : *list)
                    for (const Vec3 &v : p.vertices) {
                        rlo = minimum(rlo, v);
                        rhi = maximum(rhi, v);
                    }
        boxes[k] = {rlo, rhi};
    });
    lo = {INFINITY, INFINITY, INFINITY};
    hi = {-INFINITY, -INFINITY, -INFINITY};
    for (const auto &box : boxes) {
        lo = minimum(lo, box.first);
        hi = maximum(hi, box.second);
    }
}

void buildShortcuts(BspTree &tree, Workers *workers) {
    BspIndex &index = *tree.index;
    BspShortcuts &s = index.shortcuts;
    s = BspShortcuts();
    const size_t partitions = tree.partitions.size();
    s.links.assign(partitions, {0, 0});
    for (uint32_t i = 0; i < partitions; ++i)
        for (int32_t child : index.splits[i].child)
            if (child >= 0) s.links[child] = {i, s.links[i].depth + 1};  // children come after their parent
    Vec3 lo, hi;
    polygonBox(tree, workers, lo, hi);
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
    // Rounding in the queries' side tests is far below this.
    const double margin = 1e-7 + 1e-12 * (extent + std::fabs(lo.x) + std::fabs(lo.y) + std::fabs(lo.z));
    const GridFill fill(index, s, margin);
    constexpr int block = GridFill::topBlock;
    const int by = (s.ny + block - 1) / block, bz = (s.nz + block - 1) / block;
    // A job fills a row of blocks along x: its cells lie in whole runs of memory, mostly on
    // pages of its own. Each writes only its own cells, so the grid is the same on any number
    // of threads.
    spread(workers, size_t(by) * bz, [&](size_t k) {
        for (int x = 0; x < s.nx; x += block) fill.fillTop(x, int(k % by) * block, int(k / by) * block, index.root);
    });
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

CellTrees::~CellTrees() { release(); }

void CellTrees::release() {
    // Only the runs of the table that hold a tree are read.
    for (size_t run = 0; count_ && run <= (count_ - 1) / runLength; ++run) {
        if (!reached_[run].load(std::memory_order_relaxed)) continue;
        for (size_t i = run * runLength; i < std::min(count_, (run + 1) * runLength); ++i)
            if (cells_[i] != &noCellTree) delete cells_[i];
    }
    cells_.reset();
    reached_.reset();
    count_ = 0;
}

void CellTrees::reset(size_t cells, size_t nodeBudget, Workers *workers) {
    release();
    if (cells) {
        cells_.reset(new const CellTree *[cells]);
        reached_.reset(new std::atomic<bool>[(cells - 1) / runLength + 1]());
        // Cleared in runs side by side: left to the queries, each page would be touched twice
        // (read, then written) by threads that wait for each other in the system.
        constexpr size_t run = size_t(1) << 16;
        spread(workers, (cells - 1) / run + 1,
               [&](size_t k) { std::fill(&cells_[k * run], &cells_[0] + std::min(cells, (k + 1) * run), nullptr); });
    }
    count_ = cells;
    nodesLeft_.store(nodeBudget);
}

const CellTree *CellTrees::at(const BspIndex &index, const Vec3 &p) const {
    const std::optional<size_t> cell = index.shortcuts.cellNear(p);
    if (!cell || *cell >= count_) return nullptr;
    const CellTree *tree = std::atomic_ref(cells_[*cell]).load(std::memory_order_acquire);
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
        Vec3 lo, hi;  // a box around the part of the box this node is reached from
        int32_t parent;  // the cell tree's node whose child it becomes, or -1 for the root
        int side;
        // The parent's partition and limit, to narrow the box to its side of that plane: done
        // only where a plane below passes through the unnarrowed box. Every plane that box
        // clears, the narrowed one clears on the same side, so a child that reaches a leaf
        // past such planes never needs the clip.
        uint32_t clipBy;
        double clipLimit;
    };
    // Gathered here and copied once into the tree, which keeps the heap out of most of the work.
    SmallStack<Step, 64> stack;
    SmallStack<CellTree::Node, 512> nodes;
    stack.push({index.root, lo, hi, -1, 0, 0, 0});
    while (!stack.empty()) {
        Step step = stack.pop();
        int32_t node = step.node;
        double limit = 0;
        bool clipped = step.parent < 0;
        BoxView view = viewOf(step.lo, step.hi);
        while (node >= 0) {
            const BspSplit &split = index.splits[node];
            limit = clearance(split.plane, view);
            const int side = boxSide(split.plane, view, limit);
            if (side != 0) {
                node = split.child[side > 0];
            } else if (!clipped) {
                clipBox(step.lo, step.hi, index.splits[step.clipBy].plane, step.side ? 1 : -1, step.clipLimit);
                view = viewOf(step.lo, step.hi);
                clipped = true;
            } else {
                break;
            }
        }
        int32_t ref = node;
        if (node >= 0) {
            if (nodes.size() >= budget) return nullptr;
            ref = int32_t(nodes.size());
            const BspSplit &split = index.splits[node];
            // Leaves are set at once; the behind side is laid out first, next to its parent.
            nodes.push({uint32_t(node), {split.child[0], split.child[1]}});
            if (split.child[1] >= 0) stack.push({split.child[1], step.lo, step.hi, ref, 1, uint32_t(node), limit});
            if (split.child[0] >= 0) stack.push({split.child[0], step.lo, step.hi, ref, 0, uint32_t(node), limit});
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
    if (!std::atomic_ref(cells_[cell]).compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        // Another thread made it first.
        if (tree) nodesLeft_.fetch_add(taken, std::memory_order_relaxed);
        return expected;
    }
    if (tree) reached_[cell / runLength].store(true, std::memory_order_relaxed);
    tree.release();
    return made;
}

void buildIndex(BspTree &tree, Workers *workers) {
    BspIndex &index = *tree.index;
    index.splits.clear();
    index.splits.reserve(tree.partitions.size());
    for (const BspPartition &p : tree.partitions)
        index.splits.push_back({p.plane, {childRef(p.behind), childRef(p.front)}});
    index.root = childRef(tree.root);
    buildShortcuts(tree, workers);
    // Nodes of 12 bytes: about what the tree's own partitions take, and 6 MB more for
    // small trees, whose particles may still pass through many cells.
    index.cellTrees.reset(index.shortcuts.cells.size(), 8 * tree.partitions.size() + (1 << 19), workers);
}

}  // namespace zelvar
