#include "emitter/collision/collision_trace.h"

#include "emitter/collision/bsp_internal.h"

#include <cmath>
#include <new>
#include <vector>

namespace zelvar {

namespace {

constexpr uint32_t noPlane = UINT32_MAX;

// A stack that lives in the caller's frame for the few entries a query needs, and on the heap
// beyond them.
template <class T, size_t N>
class SmallStack {
public:
    bool empty() const { return size_ == 0; }
    void push(const T &v) {
        if (size_ < N)
            new (slot(size_)) T(v);
        else
            spill_.push_back(v);
        ++size_;
    }
    T pop() {
        --size_;
        if (size_ < N) return *slot(size_);
        T v = spill_.back();
        spill_.pop_back();
        return v;
    }
    T &top() { return size_ <= N ? *slot(size_ - 1) : spill_.back(); }

private:
    T *slot(size_t i) { return reinterpret_cast<T *>(local_) + i; }
    alignas(T) unsigned char local_[N * sizeof(T)];
    size_t size_ = 0;
    std::vector<T> spill_;
};

int leafValue(const BspNode &node) { return node.kind == 'i' ? -1 : 1; }

struct Start {
    BspNode node;
    uint32_t anchor;  // the partition at or just above node, for joining two starts
    bool atRoot;
};

// Where the queries of a point may begin.
Start startFor(const BspTree &tree, const Vec3 &p) {
    const BspShortcuts &s = tree.index->shortcuts;
    if (s.cells.empty()) return {tree.root, 0, true};
    double fx = (p.x - s.origin.x) / s.cellSize, fy = (p.y - s.origin.y) / s.cellSize,
           fz = (p.z - s.origin.z) / s.cellSize;
    if (!(fx >= 0 && fy >= 0 && fz >= 0 && fx < s.nx && fy < s.ny && fz < s.nz)) return {tree.root, 0, true};
    size_t cell = (size_t(fz) * s.ny + size_t(fy)) * s.nx + size_t(fx);
    return {s.cells[cell].start, s.cells[cell].anchor, false};
}

// The deepest node above which both starts' boxes, and so every piece between them, lie on
// the same side of every plane.
BspNode joinStarts(const BspTree &tree, const Start &a, const Start &b) {
    if (a.atRoot || b.atRoot) return tree.root;
    if (a.node.kind == b.node.kind && a.anchor == b.anchor &&
        (a.node.kind != 'p' || a.node.partition == b.node.partition))
        return a.node;
    const BspShortcuts &s = tree.index->shortcuts;
    uint32_t x = a.anchor, y = b.anchor;
    while (s.links[x].depth > s.links[y].depth) x = s.links[x].parent;
    while (s.links[y].depth > s.links[x].depth) y = s.links[y].parent;
    while (x != y) {
        x = s.links[x].parent;
        y = s.links[y].parent;
    }
    return {'p', x};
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
    SmallStack<ClassifyFrame, 16> stack;
    int result;
    uint32_t resultPlane;
    for (;;) {
        while (node.kind == 'p') {
            const BspSplit &partition = tree.index->splits[node.partition];
            double distance = signedDistance(partition.plane, p);
            if (distance < -EPSILON) {
                node = partition.child[0];
            } else if (distance > EPSILON) {
                node = partition.child[1];
            } else {
                stack.push({node.partition, false, 0});
                node = partition.child[0];
            }
        }
        result = leafValue(node);
        resultPlane = noPlane;
        // Unwind until a frame still needs its front child classified.
        while (!stack.empty()) {
            ClassifyFrame &frame = stack.top();
            if (!frame.behindDone) {
                frame.behindDone = true;
                frame.behindResult = result;
                break;
            }
            if (frame.behindResult != result) {
                result = 0;
                resultPlane = frame.partition;
            }
            stack.pop();
        }
        if (stack.empty()) break;
        node = tree.index->splits[stack.top().partition].child[1];
    }
    *plane = resultPlane;
    return result;
}

// What a trace of from-to sees without recording crossings: the leaves it reaches, and the
// leaf of each end point unless that point lay on a plane of its path (then the full
// classification is needed).
struct QuickTrace {
    bool reachedInside = false, reachedOutside = false;
    bool fromOnPlane = false, toOnPlane = false;
    int fromLeaf = 0, toLeaf = 0;
};

QuickTrace quickTrace(const Vec3 &from, const Vec3 &to, const BspTree &tree, BspNode start) {
    enum : uint8_t { none, isFrom, isTo };
    struct Piece {
        Vec3 a, b;
        BspNode node;
        uint8_t aTag, bTag;  // which of the segment's own end points a and b are
    };
    SmallStack<Piece, 16> stack;
    QuickTrace q;
    auto onPlane = [&](uint8_t tag) {
        if (tag == isFrom) q.fromOnPlane = true;
        if (tag == isTo) q.toOnPlane = true;
    };
    Piece piece{from, to, start, isFrom, isTo};
    for (;;) {
        while (piece.node.kind == 'p') {
            const BspSplit &split = tree.index->splits[piece.node.partition];
            // The side tests are done without branches, so that a piece wholly on one side,
            // the usual case, costs one hard-to-predict branch instead of several.
            const double da = signedDistance(split.plane, piece.a), db = signedDistance(split.plane, piece.b);
            const bool aBehind = da<-EPSILON, aFront = da> EPSILON;
            const bool bBehind = db<-EPSILON, bFront = db> EPSILON;
            if (aBehind & bBehind) {
                piece.node = split.child[0];
                continue;
            }
            if (aFront & bFront) {
                piece.node = split.child[1];
                continue;
            }
            const int sa = int(aFront) - int(aBehind), sb = int(bFront) - int(bBehind);
            if (sa * sb < 0) {
                Vec3 c = intersectEdge(piece.a, piece.b, split.plane)->point;
                stack.push({piece.b, c, sb < 0 ? split.child[0] : split.child[1], piece.bTag, none});
                piece = {piece.a, c, sa < 0 ? split.child[0] : split.child[1], piece.aTag, none};
            } else if (sa != 0 || sb != 0) {
                if (sa == 0) onPlane(piece.aTag);
                if (sb == 0) onPlane(piece.bTag);
                piece.node = (sa < 0 || sb < 0) ? split.child[0] : split.child[1];
            } else {
                onPlane(piece.aTag);
                onPlane(piece.bTag);
                stack.push({piece.a, piece.b, split.child[1], piece.aTag, piece.bTag});
                piece.node = split.child[0];
            }
        }
        int leaf = leafValue(piece.node);
        (leaf < 0 ? q.reachedInside : q.reachedOutside) = true;
        for (uint8_t tag : {piece.aTag, piece.bTag}) {
            if (tag == isFrom) q.fromLeaf = leaf;
            if (tag == isTo) q.toLeaf = leaf;
        }
        if (stack.empty()) break;
        piece = stack.pop();
    }
    return q;
}

}  // namespace

int classifyPoint(const Vec3 &p, const BspTree &tree, Plane *surfacePlane) {
    uint32_t plane;
    int result = classifyFrom(p, tree, startFor(tree, p).node, &plane);
    if (result == 0 && surfacePlane) *surfacePlane = tree.index->splits[plane].plane;
    return result;
}

namespace {

// traceSegment with the crossings classified from `classifyStart`, which every point of a-b
// reaches as it would from the root.
void traceFrom(const Vec3 &a, const Vec3 &b, const BspTree &tree, BspNode node, BspNode classifyStart,
               CollisionHit &hit) {
    struct Piece {
        Vec3 a, b;
        BspNode node;
    };
    SmallStack<Piece, 16> stack;
    stack.push({a, b, node});
    const Vec3 direction{b.x - a.x, b.y - a.y, b.z - a.z};
    while (!stack.empty()) {
        Piece piece = stack.pop();
        while (piece.node.kind == 'p') {
            const BspSplit &partition = tree.index->splits[piece.node.partition];
            int sa = sideOf(partition.plane, piece.a);
            int sb = sideOf(partition.plane, piece.b);
            if (sa * sb < 0) {
                std::optional<EdgeCrossing> crossing = intersectEdge(piece.a, piece.b, partition.plane);
                Vec3 c = crossing->point;
                double distance = distanceBetween(c, hit.from);
                uint32_t surface;
                if (distance <= hit.bestDistance && classifyFrom(c, tree, classifyStart, &surface) == 0) {
                    // The plane whose crossing gave the hit, also where c lies on a second
                    // surface plane, as on a box's edge. A piece that leaves the plane's solid
                    // side there runs along another surface within EPSILON of it (up a side
                    // face to the top edge): it takes the plane of that surface, on which the
                    // classification changes, and is not turned back at the edge.
                    const Plane &own = partition.plane;
                    const bool entering = direction.x * own.a + direction.y * own.b + direction.z * own.c < 0;
                    hit.point = c;
                    hit.plane = entering ? own : tree.index->splits[surface].plane;
                    hit.distance = distance;
                    hit.bestDistance = distance;
                    hit.crossingRecorded = true;
                }
                BspNode sideA = sa < 0 ? partition.child[0] : partition.child[1];
                BspNode sideB = sb < 0 ? partition.child[0] : partition.child[1];
                stack.push({piece.b, c, sideB});
                piece = {piece.a, c, sideA};
            } else if (sa != 0 || sb != 0) {
                piece.node = (sa < 0 || sb < 0) ? partition.child[0] : partition.child[1];
            } else {
                stack.push({piece.a, piece.b, partition.child[1]});
                piece.node = partition.child[0];
            }
        }
        if (piece.node.kind == 'i')
            hit.reachedInside = true;
        else
            hit.reachedOutside = true;
    }
}

}  // namespace

void traceSegment(const Vec3 &a, const Vec3 &b, const BspTree &tree, BspNode node, CollisionHit &hit) {
    traceFrom(a, b, tree, node, tree.root, hit);
}

bool testSegment(const Vec3 &from, const Vec3 &to, const BspTree &tree, CollisionHit &hit) {
    hit.from = from;
    hit.tree = &tree;
    Start fromStart = startFor(tree, from), toStart = startFor(tree, to);
    const BspNode start = joinStarts(tree, fromStart, toStart);
    // Most pieces lie in open space or wholly inside. When neither end point lies on a plane of
    // its path, the trace alone classifies both, and a piece that does not reach both kinds of
    // leaf cannot hit; only the rest need the crossings classified.
    QuickTrace quick = quickTrace(from, to, tree, start);
    if (!quick.fromOnPlane && !quick.toOnPlane) {
        hit.reachedInside = quick.reachedInside;
        hit.reachedOutside = quick.reachedOutside;
        if (!(quick.reachedInside && quick.reachedOutside)) return false;
        hit.crossingRecorded = false;
        traceFrom(from, to, tree, start, start, hit);
        return hit.crossingRecorded;
    }
    uint32_t fromPlane = 0, toPlane = 0;
    int ca = classifyFrom(from, tree, fromStart.node, &fromPlane);
    int cb = classifyFrom(to, tree, toStart.node, &toPlane);
    auto trace = [&] {
        hit.reachedInside = false;
        hit.reachedOutside = false;
        hit.crossingRecorded = false;
        traceFrom(from, to, tree, start, start, hit);
    };
    if (cb == 0) {
        trace();
        if (!hit.reachedInside) {
            hit.point = to;
            hit.plane = tree.index->splits[toPlane].plane;
            hit.distance = distanceBetween(to, from);
            hit.bestDistance = hit.distance;
            return true;
        }
        // Tracing again would find the same crossings, but only if each distance still ties
        // with the best one it set, which extended precision (x87) does not promise.
        return hit.reachedOutside && hit.crossingRecorded;
    }
    if (ca == 0 && cb == -1) {
        hit.point = from;
        hit.plane = tree.index->splits[fromPlane].plane;
        hit.distance = 0;
        return true;
    }
    trace();
    // Passing through both kinds of leaf without a recorded crossing (a piece that runs along
    // a surface plane) is no hit: there is no surface point to bounce from.
    return hit.reachedInside && hit.reachedOutside && hit.crossingRecorded;
}

}  // namespace zelvar
