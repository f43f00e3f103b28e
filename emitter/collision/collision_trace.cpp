#include "emitter/collision/collision_trace.h"

#include "emitter/collision/bsp_internal.h"
#include "emitter/collision/small_stack.h"

#include <cmath>
#include <new>
#include <vector>

namespace zelvar {

namespace {

constexpr uint32_t noPlane = UINT32_MAX;

int leafValue(int32_t leaf) { return leaf == insideLeaf ? -1 : 1; }

// The two ways the queries walk a tree: the whole tree by partition number, or a cell tree,
// whose nodes name their partitions. Below 0 a node is a leaf.
struct WholeTree {
    const BspSplit *splits;

    const BspSplit &at(int32_t node) const { return splits[node]; }
    static const Plane &plane(const BspSplit &n) { return n.plane; }
    static uint32_t split(int32_t node, const BspSplit &) { return uint32_t(node); }
};

struct CellWalk {
    const CellTree::Node *nodes;
    const BspSplit *splits;

    const CellTree::Node &at(int32_t node) const { return nodes[node]; }
    const Plane &plane(const CellTree::Node &n) const { return splits[n.split].plane; }
    static uint32_t split(int32_t, const CellTree::Node &n) { return n.split; }
};

// A point on a node's plane is classified in both children; these frames wait for the front
// child's answer while the behind child is classified.
struct ClassifyFrame {
    int32_t node;
    uint32_t split;
    bool behindDone;
    int behindResult;
};

// Classifies p below `node`. On 0, *plane is the partition whose plane holds the surface there:
// the node where the children disagreed, or, when both said 0, the front child's.
template <class Tree>
int classifyFrom(const Tree &tree, const Vec3 &p, int32_t node, uint32_t *plane) {
    SmallStack<ClassifyFrame, 16> stack;
    int result;
    uint32_t resultPlane;
    for (;;) {
        while (node >= 0) {
            const auto &n = tree.at(node);
            double distance = signedDistance(tree.plane(n), p);
            if (distance < -EPSILON) {
                node = n.child[0];
            } else if (distance > EPSILON) {
                node = n.child[1];
            } else {
                stack.push({node, Tree::split(node, n), false, 0});
                node = n.child[0];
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
                resultPlane = frame.split;
            }
            stack.pop();
        }
        if (stack.empty()) break;
        node = tree.at(stack.top().node).child[1];
    }
    *plane = resultPlane;
    return result;
}

// Where the trace of a piece crossed a plane from one side to the other. Below that node the
// crossing point is an end of one piece on either side, so the trace sees the very side tests
// its classification would make there: while the point stays off every plane below, the two
// leaves its pieces reach are the ones its classification reaches below the node.
struct Crossing {
    Vec3 point;
    uint32_t split;
    int32_t node;  // of the tree walked
    int8_t leaf[2] = {0, 0};  // reached behind and in front: leafValue, or 0 before
    bool offPlanes = true;  // the point lay off every plane below the node
};

// What the trace of from-to sees: the leaves it reaches, whether either end point lay on a
// plane of its path (then the end points need their full classification), and every crossing,
// in the order the trace meets them.
struct Trace {
    bool reachedInside = false, reachedOutside = false;
    bool fromOnPlane = false, toOnPlane = false;
    SmallStack<Crossing, 16> crossings;
};

template <class Tree>
void trace(const Tree &tree, const Vec3 &from, const Vec3 &to, int32_t start, Trace &t) {
    // What an end of a piece is: the segment's own end points, or crossing k on the given side
    // of its plane (2k behind, 2k + 1 in front).
    enum : int32_t { isFrom = -1, isTo = -2 };
    struct Piece {
        Vec3 a, b;
        int32_t node;
        int32_t aTag, bTag;
    };
    SmallStack<Piece, 16> stack;
    auto onPlane = [&](int32_t tag) {
        if (tag == isFrom) t.fromOnPlane = true;
        if (tag == isTo) t.toOnPlane = true;
        if (tag >= 0) t.crossings[size_t(tag) / 2].offPlanes = false;
    };
    auto reached = [&](int32_t tag, int32_t leaf) {
        if (tag < 0) return;
        Crossing &c = t.crossings[size_t(tag) / 2];
        int8_t &side = c.leaf[tag & 1];
        // Two pieces of one side end there only where the point lay on a plane.
        if (side != 0 && side != leafValue(leaf)) c.offPlanes = false;
        side = int8_t(leafValue(leaf));
    };
    Piece piece{from, to, start, isFrom, isTo};
    for (;;) {
        while (piece.node >= 0) {
            const auto &n = tree.at(piece.node);
            const Plane &plane = tree.plane(n);
            // The side tests are done without branches, so that a piece wholly on one side,
            // the usual case, costs one hard-to-predict branch instead of several.
            const double da = signedDistance(plane, piece.a), db = signedDistance(plane, piece.b);
            const bool aBehind = da<-EPSILON, aFront = da> EPSILON;
            const bool bBehind = db<-EPSILON, bFront = db> EPSILON;
            if (aBehind & bBehind) {
                piece.node = n.child[0];
                continue;
            }
            if (aFront & bFront) {
                piece.node = n.child[1];
                continue;
            }
            const int sa = int(aFront) - int(aBehind), sb = int(bFront) - int(bBehind);
            if (sa * sb < 0) {
                const Vec3 c = intersectEdge(piece.a, piece.b, plane)->point;
                const int32_t k = int32_t(t.crossings.size());
                t.crossings.push({c, Tree::split(piece.node, n), piece.node});
                stack.push({piece.b, c, n.child[sb > 0], piece.bTag, 2 * k + (sb > 0)});
                piece = {piece.a, c, n.child[sa > 0], piece.aTag, 2 * k + (sa > 0)};
            } else if (sa != 0 || sb != 0) {
                if (sa == 0) onPlane(piece.aTag);
                if (sb == 0) onPlane(piece.bTag);
                piece.node = n.child[!(sa < 0 || sb < 0)];
            } else {
                onPlane(piece.aTag);
                onPlane(piece.bTag);
                stack.push({piece.a, piece.b, n.child[1], piece.aTag, piece.bTag});
                piece.node = n.child[0];
            }
        }
        (piece.node == insideLeaf ? t.reachedInside : t.reachedOutside) = true;
        reached(piece.aTag, piece.node);
        reached(piece.bTag, piece.node);
        if (stack.empty()) break;
        piece = stack.pop();
    }
}

// classifyFrom for a crossing of the trace that started at `start`: the point's own walk down
// to the crossing's node, where it lies on the plane, and below it the leaves the trace saw,
// where it lay off every plane there; else the whole classification.
template <class Tree>
int classifyCrossing(const Tree &tree, const Crossing &c, int32_t start, uint32_t *plane) {
    if (c.offPlanes && c.leaf[0] != 0 && c.leaf[1] != 0) {
        int32_t node = start;
        while (node >= 0) {
            const auto &n = tree.at(node);
            const double distance = signedDistance(tree.plane(n), c.point);
            if (distance < -EPSILON) {
                node = n.child[0];
            } else if (distance > EPSILON) {
                node = n.child[1];
            } else {
                if (node != c.node) break;
                // Both ways, as classifyFrom goes: disagreeing leaves put the point on this plane.
                *plane = c.leaf[0] != c.leaf[1] ? Tree::split(node, n) : noPlane;
                return c.leaf[0] != c.leaf[1] ? 0 : c.leaf[1];
            }
        }
        if (node < 0) {
            *plane = noPlane;
            return leafValue(node);
        }
    }
    return classifyFrom(tree, c.point, start, plane);
}

// Records the trace's nearest crossing that lies on the surface, as taking each crossing in
// the order met and keeping one whose distance is not greater than the best so far would: the
// nearest wins, of equally near ones the last met. Only those not farther than the best
// distance are classified, nearest first, until one lies on the surface.
template <class Tree>
void recordNearestSurfaceCrossing(const Tree &tree, const BspSplit *splits, int32_t classifyStart, Trace &t,
                                  const Vec3 &to, CollisionHit &hit) {
    struct Candidate {
        double distance;
        size_t order;
    };
    SmallStack<Candidate, 16> candidates;
    for (size_t i = 0; i < t.crossings.size(); ++i) {
        const double distance = distanceBetween(t.crossings[i].point, hit.from);
        if (distance <= hit.bestDistance) candidates.push({distance, i});
    }
    // Few enough to sort by insertion.
    auto before = [](const Candidate &x, const Candidate &y) {
        return x.distance < y.distance || (x.distance == y.distance && x.order > y.order);
    };
    for (size_t i = 1; i < candidates.size(); ++i)
        for (size_t k = i; k > 0 && before(candidates[k], candidates[k - 1]); --k)
            std::swap(candidates[k], candidates[k - 1]);
    const Vec3 direction{to.x - hit.from.x, to.y - hit.from.y, to.z - hit.from.z};
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Crossing &c = t.crossings[candidates[i].order];
        uint32_t surface;
        if (classifyCrossing(tree, c, classifyStart, &surface) != 0) continue;
        // The plane whose crossing gave the hit, also where c lies on a second surface plane,
        // as on a box's edge. A piece that leaves the plane's solid side there runs along
        // another surface within EPSILON of it (up a side face to the top edge): it takes the
        // plane of that surface, on which the classification changes, and is not turned back
        // at the edge.
        const Plane &own = splits[c.split].plane;
        const bool entering = direction.x * own.a + direction.y * own.b + direction.z * own.c < 0;
        hit.point = c.point;
        hit.plane = entering ? own : splits[surface].plane;
        hit.distance = candidates[i].distance;
        hit.bestDistance = candidates[i].distance;
        hit.crossingRecorded = true;
        return;
    }
}

// testSegment in one tree: the trace starts at `start`, and its crossings are classified from
// there; the end points, where they need it, from their own starts.
template <class Tree>
bool testIn(const Tree &tree, const BspSplit *splits, int32_t start, int32_t fromStart, int32_t toStart,
            const Vec3 &from, const Vec3 &to, CollisionHit &hit) {
    Trace t;
    trace(tree, from, to, start, t);
    auto recordCrossing = [&] {
        hit.reachedInside = t.reachedInside;
        hit.reachedOutside = t.reachedOutside;
        hit.crossingRecorded = false;
        recordNearestSurfaceCrossing(tree, splits, start, t, to, hit);
    };
    // Most pieces lie in open space or wholly inside. When neither end point lies on a plane of
    // its path, the trace alone classifies both, and a piece that does not reach both kinds of
    // leaf cannot hit; only the rest need the crossings classified.
    if (!t.fromOnPlane && !t.toOnPlane) {
        hit.reachedInside = t.reachedInside;
        hit.reachedOutside = t.reachedOutside;
        if (!(t.reachedInside && t.reachedOutside)) return false;
        recordCrossing();
        return hit.crossingRecorded;
    }
    uint32_t fromPlane = 0, toPlane = 0;
    const int ca = classifyFrom(tree, from, fromStart, &fromPlane);
    const int cb = classifyFrom(tree, to, toStart, &toPlane);
    if (cb == 0) {
        recordCrossing();
        if (!hit.reachedInside) {
            hit.point = to;
            hit.plane = splits[toPlane].plane;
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
        hit.plane = splits[fromPlane].plane;
        hit.distance = 0;
        return true;
    }
    recordCrossing();
    // Passing through both kinds of leaf without a recorded crossing (a piece that runs along
    // a surface plane) is no hit: there is no surface point to bounce from.
    return hit.reachedInside && hit.reachedOutside && hit.crossingRecorded;
}

struct Start {
    int32_t node;
    uint32_t anchor;  // the partition at or just above node, for joining two starts
    bool atRoot;
};

// Where the queries of a point may begin in the whole tree.
Start startFor(const BspIndex &index, const Vec3 &p) {
    const std::optional<size_t> cell = index.shortcuts.cellOf(p);
    if (!cell) return {index.root, 0, true};
    const BspShortcuts::Cell &c = index.shortcuts.cells[*cell];
    return {c.start, c.anchor, false};
}

// The deepest node above which both starts' boxes, and so every piece between them, lie on
// the same side of every plane.
int32_t joinStarts(const BspIndex &index, const Start &a, const Start &b) {
    if (a.atRoot || b.atRoot) return index.root;
    if (a.node == b.node && a.anchor == b.anchor) return a.node;
    const BspShortcuts &s = index.shortcuts;
    uint32_t x = a.anchor, y = b.anchor;
    while (s.links[x].depth > s.links[y].depth) x = s.links[x].parent;
    while (s.links[y].depth > s.links[x].depth) y = s.links[y].parent;
    while (x != y) {
        x = s.links[x].parent;
        y = s.links[y].parent;
    }
    return int32_t(x);
}

bool inBox(const Vec3 &p, const Vec3 &lo, const Vec3 &hi) {
    return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

}  // namespace

int classifyPoint(const Vec3 &p, const BspTree &tree, Plane *surfacePlane) {
    const BspIndex &index = *tree.index;
    uint32_t plane;
    int result;
    if (const CellTree *cell = index.cellTrees.at(index, p); cell && inBox(p, cell->lo, cell->hi))
        result = classifyFrom(CellWalk{cell->nodes.data(), index.splits.data()}, p, cell->root, &plane);
    else
        result = classifyFrom(WholeTree{index.splits.data()}, p, startFor(index, p).node, &plane);
    if (result == 0 && surfacePlane) *surfacePlane = index.splits[plane].plane;
    return result;
}

namespace {

bool testSegmentIn(const Vec3 &from, const Vec3 &to, const BspTree &tree, CollisionHit &hit) {
    hit.from = from;
    hit.tree = &tree;
    const BspIndex &index = *tree.index;
    const BspSplit *splits = index.splits.data();
    // A piece within the cell tree of its midpoint's cell walks that; the rest walk the whole
    // tree. Any cell tree whose box holds the piece gives the whole tree's answer.
    const Vec3 middle{(from.x + to.x) / 2, (from.y + to.y) / 2, (from.z + to.z) / 2};
    if (const CellTree *cell = index.cellTrees.at(index, middle);
        cell && inBox(from, cell->lo, cell->hi) && inBox(to, cell->lo, cell->hi))
        return testIn(CellWalk{cell->nodes.data(), splits}, splits, cell->root, cell->root, cell->root, from, to, hit);
    const Start fromStart = startFor(index, from), toStart = startFor(index, to);
    return testIn(WholeTree{splits}, splits, joinStarts(index, fromStart, toStart), fromStart.node, toStart.node, from,
                  to, hit);
}

}  // namespace

bool testSegment(const Vec3 &from, const Vec3 &to, const BspTree &tree, CollisionHit &hit) {
    // A test without a hit leaves the step's best distance as it found it: a crossing it
    // recorded on the way (where the piece only grazes an edge, say) is no hit, and must not
    // keep the next tree of the step from a hit farther along the piece.
    const double best = hit.bestDistance;
    if (testSegmentIn(from, to, tree, hit)) return true;
    hit.bestDistance = best;
    return false;
}

}  // namespace zelvar
