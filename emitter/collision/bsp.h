// Solid-leaf BSP trees of collision polygons: every polygon sits at exactly one partition node,
// cut where it straddles a partition plane; behind leads towards the solid, front to empty space.
#pragma once

#include "emitter/collision/collision_polygon.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zelvar {

using PolygonList = std::vector<CollisionPolygon>;

struct BspNode {
    char kind = 'o';  // 'p' partition, 'i' inside leaf (the solid), 'o' outside leaf
    uint32_t partition = 0;  // index into BspTree::partitions when kind is 'p'
};

struct BspPartition {
    PolygonList sameFacing;  // never empty; its first polygon's plane is the node's plane
    PolygonList oppositeFacing;
    BspNode behind;
    BspNode front;
    Plane plane;  // copy of sameFacing.front().plane, where the queries read it
};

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

struct BspTree {
    BspNode root;
    std::vector<BspPartition> partitions;
    std::vector<BspSplit> splits;  // splits[i] mirrors partitions[i]
    BspShortcuts shortcuts;
};

// Builds the tree from the polygons, which it consumes (the list is empty afterwards). Uses its
// own stack, so a deep tree cannot overflow the caller's. An empty list gives a lone 'o' leaf.
// Throws std::bad_alloc when memory runs out; the list's polygons are lost then.
std::unique_ptr<BspTree> buildBsp(PolygonList &polygons);
// Releases a tree; null is accepted.
void freeBsp(std::unique_ptr<BspTree> &tree);

struct EdgeCrossing {
    int side;  // side of the edge's start point: -1 behind, +1 in front
    Vec3 point;  // where the edge meets the plane
};

// Where the edge a-b crosses the plane. None when a lies on the plane, or b on a's side.
std::optional<EdgeCrossing> intersectEdge(const Vec3 &a, const Vec3 &b, const Plane &plane);
// -1 behind, +1 in front, 0 on the plane (or as many vertices behind as in front).
int classifyPolygon(const CollisionPolygon &polygon, const Plane &plane);
bool polygonStraddles(const CollisionPolygon &polygon, const Plane &plane);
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
