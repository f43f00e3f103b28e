#include "emitter/collision/collision_trace.h"

#include <cmath>
#include <vector>

namespace zelvar {

namespace {

constexpr uint32_t noPlane = UINT32_MAX;

int leafValue(const BspNode &node) { return node.kind == 'i' ? -1 : 1; }

double distanceBetween(const Vec3 &p, const Vec3 &q) {
    double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A point on a node's plane is classified in both children; these frames wait for the front
// child's answer while the behind child is classified.
struct ClassifyFrame {
    uint32_t partition;
    bool behindDone;
    int behindResult;
};

// Classifies p below `node`. On 0, *plane is the partition whose plane holds the surface there:
// the node where the children disagreed, or, when both said 0, the front child's.
int classifyFrom(const Vec3 &p, const BspTree &tree, BspNode node, uint32_t *plane) {
    thread_local std::vector<ClassifyFrame> stack;
    const size_t base = stack.size();
    int result;
    uint32_t resultPlane;
    for (;;) {
        while (node.kind == 'p') {
            const BspPartition &partition = tree.partitions[node.partition];
            double distance = signedDistance(partition.plane, p);
            if (distance < -EPSILON) {
                node = partition.behind;
            } else if (distance > EPSILON) {
                node = partition.front;
            } else {
                stack.push_back({node.partition, false, 0});
                node = partition.behind;
            }
        }
        result = leafValue(node);
        resultPlane = noPlane;
        // Unwind until a frame still needs its front child classified.
        while (stack.size() > base) {
            ClassifyFrame &frame = stack.back();
            if (!frame.behindDone) {
                frame.behindDone = true;
                frame.behindResult = result;
                break;
            }
            if (frame.behindResult != result) {
                result = 0;
                resultPlane = frame.partition;
            }
            stack.pop_back();
        }
        if (stack.size() == base) break;
        node = tree.partitions[stack.back().partition].front;
    }
    *plane = resultPlane;
    return result;
}

}  // namespace

int classifyPoint(const Vec3 &p, const BspTree &tree, Plane *surfacePlane) {
    uint32_t plane;
    int result = classifyFrom(p, tree, tree.root, &plane);
    if (result == 0 && surfacePlane) *surfacePlane = tree.partitions[plane].plane;
    return result;
}

void traceSegment(const Vec3 &a, const Vec3 &b, const BspTree &tree, BspNode node, CollisionHit &hit) {
    struct Piece {
        Vec3 a, b;
        BspNode node;
    };
    thread_local std::vector<Piece> stack;
    const size_t base = stack.size();
    stack.push_back({a, b, node});
    while (stack.size() > base) {
        Piece piece = stack.back();
        stack.pop_back();
        while (piece.node.kind == 'p') {
            const BspPartition &partition = tree.partitions[piece.node.partition];
            int sa = sideOf(partition.plane, piece.a);
            int sb = sideOf(partition.plane, piece.b);
            if (sa * sb < 0) {
                std::optional<EdgeCrossing> crossing = intersectEdge(piece.a, piece.b, partition.plane);
                Vec3 c = crossing->point;
                double distance = distanceBetween(c, hit.from);
                uint32_t surface;
                if (distance <= hit.bestDistance && classifyFrom(c, tree, tree.root, &surface) == 0) {
                    // The plane on which the point's classification changes: this node's own
                    // plane unless c only lies within EPSILON of another one, as happens where
                    // a piece grazes a surface.
                    hit.point = c;
                    hit.plane = tree.partitions[surface].plane;
                    hit.distance = distance;
                    hit.bestDistance = distance;
                    hit.crossingRecorded = true;
                }
                BspNode sideA = sa < 0 ? partition.behind : partition.front;
                BspNode sideB = sb < 0 ? partition.behind : partition.front;
                stack.push_back({piece.b, c, sideB});
                piece = {piece.a, c, sideA};
            } else if (sa != 0 || sb != 0) {
                piece.node = (sa < 0 || sb < 0) ? partition.behind : partition.front;
            } else {
                stack.push_back({piece.a, piece.b, partition.front});
                piece.node = partition.behind;
            }
        }
        if (piece.node.kind == 'i')
            hit.reachedInside = true;
        else
            hit.reachedOutside = true;
    }
}

bool testSegment(const Vec3 &from, const Vec3 &to, const BspTree &tree, CollisionHit &hit) {
    hit.from = from;
    hit.tree = &tree;
    Plane fromPlane, toPlane;
    int ca = classifyPoint(from, tree, &fromPlane);
    int cb = classifyPoint(to, tree, &toPlane);
    auto trace = [&] {
        hit.reachedInside = false;
        hit.reachedOutside = false;
        hit.crossingRecorded = false;
        traceSegment(from, to, tree, tree.root, hit);
    };
    if (cb == 0) {
        trace();
        if (!hit.reachedInside) {
            hit.point = to;
            hit.plane = toPlane;
            hit.distance = distanceBetween(to, from);
            hit.bestDistance = hit.distance;
            return true;
        }
    }
    if (ca == 0 && cb == -1) {
        hit.point = from;
        hit.plane = fromPlane;
        hit.distance = 0;
        return true;
    }
    trace();
    // Passing through both kinds of leaf without a recorded crossing (a piece that runs along
    // a surface plane) is no hit: there is no surface point to bounce from.
    return hit.reachedInside && hit.reachedOutside && hit.crossingRecorded;
}

}  // namespace zelvar
