// Solid-leaf BSP trees of collision polygons: every polygon sits at exactly one partition node,
// cut where it straddles a partition plane; behind leads towards the solid, front to empty space.
#pragma once

#include "emitter/collision/collision_polygon.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
    Plane plane;  // copy of sameFacing.front().plane
};

struct BspIndex;  // what the queries read, built with the tree (bsp_internal.h)

struct BspTree {
    BspTree();
    ~BspTree();
    BspTree(const BspTree &) = delete;
    BspTree &operator=(const BspTree &) = delete;

    BspNode root;  // a lone 'o' leaf for a tree without polygons
    std::vector<BspPartition> partitions;  // a partition's children come after it
    std::unique_ptr<BspIndex> index;  // never null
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

// The side tests of whole polygons, on the polygon's n distinct vertices (the closing copy left
// out); the builder runs them on its packed copies of the vertices.
// -1 behind, +1 in front, 0 on the plane (or as many vertices behind as in front).
int classifyPolygon(std::span<const Vec3> vertices, const Plane &plane);
int classifyPolygon(const CollisionPolygon &polygon, const Plane &plane);
// Whether one vertex lies behind the plane and another in front of it.
bool polygonStraddles(std::span<const Vec3> vertices, const Plane &plane);
bool polygonStraddles(const CollisionPolygon &polygon, const Plane &plane);

}  // namespace zelvar
