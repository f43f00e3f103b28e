// The inside of the collision trees, shared by the builder, the queries and their tests: the
// packed records the queries walk, and the builder's steps.
#pragma once

#include "emitter/collision/bsp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace zelvar {

// A child as the queries see it: a partition's number, or one of the leaves.
inline constexpr int32_t insideLeaf = -1, outsideLeaf = -2;

// A box as the side tests of the cell trees see it, worked out once for the many planes tested
// against it.
struct BoxView {
    Vec3 centre, half;
    Vec3 reach;  // the largest magnitude on each axis
};

inline BoxView viewOf(const Vec3 &lo, const Vec3 &hi) {
    return {scale(add(lo, hi), 0.5),
            scale(subtract(hi, lo), 0.5),
            {std::max(std::fabs(lo.x), std::fabs(hi.x)), std::max(std::fabs(lo.y), std::fabs(hi.y)),
             std::max(std::fabs(lo.z), std::fabs(hi.z))}};
}

// The size of the plane's terms over the box, which the rounding margins are a share of.
inline double planeReach(const Plane &p, const BoxView &box) {
    return std::fabs(p.a) * box.reach.x + std::fabs(p.b) * box.reach.y + std::fabs(p.c) * box.reach.z + std::fabs(p.d);
}

// -1 when the box lies behind the plane by more than `limit`, +1 when in front, else 0 (also
// for boxes that are not finite).
inline int boxSide(const Plane &p, const BoxView &box, double limit) {
    const double d = signedDistance(p, box.centre);
    const double r = std::fabs(p.a) * box.half.x + std::fabs(p.b) * box.half.y + std::fabs(p.c) * box.half.z;
    if (d + r < -limit) return -1;
    if (d - r > limit) return 1;
    return 0;
}

// A partition's plane and children packed for the queries, which touch nothing else.
struct BspSplit {
    Plane plane;
    int32_t child[2];  // behind, front
};

// An allocator whose vectors leave new elements as they are, for tables that are written in full
// at once: those writes are then the first touch of the memory, on the threads that make them.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U> &) noexcept {}
    template <class U>
    void construct(U *p) noexcept {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

// Where a query may start instead of the root: a box of space lies strictly (beyond the
// EPSILON band) on one side of every plane above its start node, so every point and piece in
// it takes the same way down to there. Points outside the grid start at the root.
struct BspShortcuts {
    struct Cell {
        int32_t start;
        uint32_t anchor;  // start's partition, or the one above a leaf start
    };
    struct Link {
        uint32_t parent;  // the root's is itself
        uint32_t depth;  // the root's is 0
    };
    Vec3 origin;
    double cellSize = 0, inverseCellSize = 0;
    int nx = 0, ny = 0, nz = 0;
    std::vector<Cell, UninitializedAllocator<Cell>> cells;  // x fastest; every one set when made
    std::vector<Link> links;  // per partition

    // The cell that holds p, if the grid does.
    std::optional<size_t> cellOf(const Vec3 &p) const;
    // The cell that holds p or, where p lies within rounding of a cell's side, maybe the one
    // across it: cheaper, for lookups that check p against what they find.
    std::optional<size_t> cellNear(const Vec3 &p) const;
};

// The tree as seen from one box of space: only the partitions whose planes pass through the
// part of the box their node can be reached from, each below the nearest such one above it.
// A point or piece inside the box meets, through it, exactly the sides, crossings and leaves it
// meets through the whole tree, since every plane left out has all of that part on one side,
// beyond the EPSILON band.
struct CellTree {
    struct Node {
        uint32_t split;  // its partition
        int32_t child[2];  // nodes of this tree, or leaves
    };
    Vec3 lo, hi;  // the box
    int32_t root = outsideLeaf;
    std::vector<Node> nodes;
};

struct BspIndex;

// Narrows the box to one around its part on the plane's `side` (-1 behind, +1 in front),
// counting points within `limit` of the plane as on both sides: the box around the corners on
// that side and the points where the box's edges meet the plane, widened for rounding. A box
// with no part there is left as it is.
void clipBox(Vec3 &lo, Vec3 &hi, const Plane &p, int side, double limit);

// Cell trees for the cells of the shortcut grid, each for its cell widened by `widening` cells
// on every side: a frame step whose midpoint lies in a cell and that moves less than twice that
// along each axis lies in that box. Wider boxes hold more planes, and cost more to make and to
// walk; narrower ones hold fewer of the steps. Each is made the first time a query needs it,
// on whichever thread, within a budget of nodes (each tree also counts as a few nodes); where
// there is none, queries walk the whole tree.
class CellTrees {
public:
    CellTrees() = default;
    ~CellTrees();
    CellTrees(const CellTrees &) = delete;
    CellTrees &operator=(const CellTrees &) = delete;

    static constexpr double widening = 0.25;

    // With workers of more than one thread, the table is cleared on them.
    void reset(size_t cells, size_t nodeBudget, Workers *workers = nullptr);
    // The cell tree of the grid cell that holds p (or of one beside it, where p lies within
    // rounding of their shared side: callers check p against the tree's box), or null.
    const CellTree *at(const BspIndex &index, const Vec3 &p) const;

private:
    const CellTree *make(const BspIndex &index, size_t cell) const;
    void release();  // frees the trees made, and the table

    // Each entry read and set through std::atomic_ref, since any thread may make its tree.
    std::unique_ptr<const CellTree *[]> cells_;
    // Which runs of the table hold a tree, for freeing them: a run is a page of entries.
    static constexpr size_t runLength = 4096 / sizeof(const CellTree *);
    std::unique_ptr<std::atomic<bool>[]> reached_;
    size_t count_ = 0;
    mutable std::atomic<size_t> nodesLeft_{0};
};

struct BspIndex {
    std::vector<BspSplit> splits;  // splits[i] mirrors BspTree::partitions[i]
    int32_t root = outsideLeaf;
    BspShortcuts shortcuts;
    CellTrees cellTrees;
};

// Fills the tree's index from its partitions; with workers of more than one thread, the shortcut
// grid is filled on them, the same as on one.
void buildIndex(BspTree &tree, Workers *workers = nullptr);

// Index of the polygon whose plane splits the fewest others, among the first 20 of the list.
size_t chooseSplitter(const PolygonList &polygons);

// Cuts a polygon at the two crossings found on its edges firstEdge < secondEdge; the polygon
// keeps the first piece (the side of the first crossing), the second piece is returned.
CollisionPolygon splitPolygon(CollisionPolygon &polygon, size_t firstEdge, const Vec3 &firstCrossing, size_t secondEdge,
                              const Vec3 &secondCrossing);

struct PartitionedPolygons {
    PolygonList behind, front, sameFacing, oppositeFacing;
};

// Empties the list into the four lists, each in reverse order of handling. The polygon at
// `splitter`, the one the plane was taken from, always goes to the same-facing list.
PartitionedPolygons partitionPolygons(const Plane &plane, PolygonList &polygons, size_t splitter = SIZE_MAX);

}  // namespace zelvar
