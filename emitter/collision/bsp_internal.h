// The inside of the collision trees, shared by the builder, the queries and their tests: the
// packed records the queries walk, and the builder's steps.
#pragma once

#include "emitter/collision/bsp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvar {

// A partition's plane and children packed for the queries, which touch nothing else.
struct BspSplit {
    Plane plane;
    BspNode child[2];  // behind, front
};

// Where a query may start instead of the root: a box of space lies strictly (beyond the
// EPSILON band) on one side of every plane above its start node, so every point and piece in
// it takes the same way down to there. Points outside the grid start at the root.
struct BspShortcuts {
    struct Cell {
        BspNode start;
        uint32_t anchor;  // start's partition, or the one above a leaf start
    };
    struct Link {
        uint32_t parent;  // the root's is itself
        uint32_t depth;  // the root's is 0
    };
    Vec3 origin;
    double cellSize = 0;
    int nx = 0, ny = 0, nz = 0;
    std::vector<Cell> cells;  // x fastest
    std::vector<Link> links;  // per partition
};

struct BspIndex {
    std::vector<BspSplit> splits;  // splits[i] mirrors BspTree::partitions[i]
    BspShortcuts shortcuts;
};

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
