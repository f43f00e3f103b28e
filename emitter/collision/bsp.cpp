#include "emitter/collision/bsp.h"

#include "emitter/collision/bsp_internal.h"
#include "emitter/workers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Without branches on the sides: the splitter search runs this mostly on polygons near the
// plane, where they would be hard to predict.
inline bool straddles(const Vec3 *vertices, size_t count, const Plane &plane) {
    bool behind = false, front = false;
    for (size_t i = 0; i < count; ++i) {
        const double distance = signedDistance(plane, vertices[i]);
        behind |= distance < -EPSILON;
        front |= distance > EPSILON;
    }
    return behind & front;
}

}  // namespace

bool polygonStraddles(std::span<const Vec3> vertices, const Plane &plane) {
    return straddles(vertices.data(), vertices.size(), plane);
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

// How one polygon meets a partition plane: a cut polygon has crossings of opposite sides on
// two of its edges.
enum class Placement { behind, front, sameFacing, oppositeFacing, cut };

struct Cut {
    size_t firstEdge, secondEdge;
    Vec3 first, second;
    bool firstBehind;  // the first piece (the one the polygon keeps) lies behind
};

// `points` are the polygon's distinct vertices.
Placement placePolygon(const Plane &plane, const CollisionPolygon &polygon, std::span<const Vec3> points, Cut &cut) {
    // Only a polygon with vertices on both sides can have two crossings of opposite sides.
    if (polygonStraddles(points, plane)) {
        // On the stack for the usual few vertices: a thread_local vector's destructor ran at the
        // exit of the module's worker threads under the win32 run time, on storage already gone.
        std::array<int8_t, 64> fewSides;
        std::vector<int8_t> manySides;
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
            cut = {firstEdge, secondEdge, crossingPoint(firstEdge), crossingPoint(secondEdge), sides[firstEdge] < 0};
            return Placement::cut;
        }
    }
    switch (classifyPolygon(points, plane)) {
        case -1: return Placement::behind;
        case 1: return Placement::front;
        default: return sameFacingNormal(polygon.plane, plane) ? Placement::sameFacing : Placement::oppositeFacing;
    }
}

// An axis-aligned box around vertices; empty, it holds nothing.
struct Box {
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};

    void take(const Vec3 &v) {
        lo = minimum(lo, v);
        hi = maximum(hi, v);
    }
    void take(const Box &b) {
        lo = minimum(lo, b.lo);
        hi = maximum(hi, b.hi);
    }
};

// Boxes that are not finite are never told a side: the margins need only the finite sizes.
double finiteMagnitude(double v) { return std::isfinite(v) ? std::fabs(v) : 0; }
Vec3 magnitudes(const Vec3 &v) { return {finiteMagnitude(v.x), finiteMagnitude(v.y), finiteMagnitude(v.z)}; }

// A box around vertices as its centre and half its size.
struct CentredBox {
    Vec3 centre, half;
};

// A plane as the side tests of many boxes take it: with the size of its normal's terms, and
// the margin by which a box must clear the EPSILON band for every vertex in it to lie on that
// side by the distance sideOf computes. The rounding of a box's sums and of each vertex's own
// distance is below 1e-14 of the plane's terms over the largest coordinates anywhere (`reach`).
struct BoxTest {
    Plane plane;
    Vec3 size;
    double limit;

    BoxTest(const Plane &p, const Vec3 &reach)
        : plane(p),
          size{std::fabs(p.a), std::fabs(p.b), std::fabs(p.c)},
          limit(EPSILON + 1e-12 * (dot(size, reach) + std::fabs(p.d))) {}

    // -1 when every vertex in the box lies behind the plane, +1 when every one lies in front,
    // 0 when the box cannot tell (also for boxes that are not finite).
    int side(const CentredBox &box) const {
        const double d = signedDistance(plane, box.centre), r = dot(size, box.half);
        if (d + r < -limit) return -1;
        if (d - r > limit) return 1;
        return 0;
    }
};

constexpr uint32_t runLength = 16;

// std::popcount is a library call where the processor's own count is not assumed.
inline size_t bitCount(uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return size_t((v * 0x0101010101010101u) >> 56);
}

// The distinct vertices of a run's polygons, four at a time coordinate by coordinate, so that
// the splitter search's side tests go two vertices at a time and straight through memory, from
// the block's start to as far as it is filled. A run's polygons keep their vertices while the run
// lives: a polygon is cut only in a run that is broken up.
struct RunVertices {
    static constexpr uint32_t capacity = 64;
    uint32_t polygons = 0, slots = 0;
    alignas(16) uint64_t slotsOf[runLength];  // each polygon's vertices, as bits of the slots
    alignas(16) double quads[capacity / 4][3][4];

    double &at(int axis, uint32_t slot) { return quads[slot / 4][axis][slot % 4]; }
    double at(int axis, uint32_t slot) const { return quads[slot / 4][axis][slot % 4]; }
    void set(uint32_t slot, double x, double y, double z) {
        at(0, slot) = x;
        at(1, slot) = y;
        at(2, slot) = z;
    }

    bool fits(size_t count) const { return polygons < runLength && slots + count <= capacity; }
    bool sameBits(uint32_t slot, const Vec3 &v) const {
        const double x = at(0, slot), y = at(1, slot), z = at(2, slot);
        return std::memcmp(&x, &v.x, sizeof(double)) == 0 && std::memcmp(&y, &v.y, sizeof(double)) == 0 &&
            std::memcmp(&z, &v.z, sizeof(double)) == 0;
    }
    // Neighbours in a run mostly share vertices with the polygons just before them: those
    // take the slot already there, the same bits giving the same distance.
    void take(std::span<const Vec3> vertices) {
        constexpr uint32_t lookBack = 8;
        const uint32_t shared = slots > lookBack ? slots - lookBack : 0, before = slots;
        uint64_t mask = 0;
        for (const Vec3 &v : vertices) {
            uint32_t slot = before;
            while (slot > shared && !sameBits(slot - 1, v)) --slot;
            if (slot > shared) {
                mask |= uint64_t(1) << (slot - 1);
                continue;
            }
            set(slots, v.x, v.y, v.z);
            mask |= uint64_t(1) << slots++;
        }
        close(mask);
    }
    // Takes a polygon of another block by its slots there: `remap` (unset 0xff) says where each
    // of that block's slots went in this one, so what it shared stays shared.
    void takeSlots(const RunVertices &from, uint64_t fromSlots, uint8_t *remap) {
        uint64_t mask = 0;
        for (uint64_t left = fromSlots; left; left &= left - 1) {
            const int slot = std::countr_zero(left);
            if (remap[slot] == 0xff) {
                set(slots, from.at(0, slot), from.at(1, slot), from.at(2, slot));
                remap[slot] = uint8_t(slots++);
            }
            mask |= uint64_t(1) << remap[slot];
        }
        close(mask);
    }
    void close(uint64_t mask) {
        slotsOf[polygons++] = mask;
        // The side tests go four slots and two polygons at a time: the slots and the polygon
        // that fill up the last step are never part of a polygon, but defined.
        if (polygons < runLength) slotsOf[polygons] = 0;
        for (uint32_t i = slots; i % 4; ++i) set(i, 0, 0, 0);
    }

    // The slots behind the plane and in front of it, by the distances sideOf takes: the same
    // sums in the same order.
    void sides(const Plane &p, uint64_t &behind, uint64_t &front) const {
        behind = front = 0;
#if defined(__SSE2__)
        const __m128d a = _mm_set1_pd(p.a), b = _mm_set1_pd(p.b), c = _mm_set1_pd(p.c), d = _mm_set1_pd(p.d);
        const __m128d below = _mm_set1_pd(-EPSILON), above = _mm_set1_pd(EPSILON);
        auto distance = [&](const double(&quad)[3][4], int i) {
            return _mm_add_pd(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(a, _mm_load_pd(quad[0] + i)), _mm_mul_pd(b, _mm_load_pd(quad[1] + i))),
                           _mm_mul_pd(c, _mm_load_pd(quad[2] + i))),
                d);
        };
        for (uint32_t q = 0, shift = 0; shift < slots; ++q, shift += 4) {
            const __m128d low = distance(quads[q], 0), high = distance(quads[q], 2);
            behind |=
                uint64_t(_mm_movemask_pd(_mm_cmplt_pd(low, below)) | _mm_movemask_pd(_mm_cmplt_pd(high, below)) << 2)
                << shift;
            front |=
                uint64_t(_mm_movemask_pd(_mm_cmpgt_pd(low, above)) | _mm_movemask_pd(_mm_cmpgt_pd(high, above)) << 2)
                << shift;
        }
#else
        for (uint32_t i = 0; i < slots; ++i) {
            const double distance = signedDistance(p, {at(0, i), at(1, i), at(2, i)});
            behind |= uint64_t(distance < -EPSILON) << i;
            front |= uint64_t(distance > EPSILON) << i;
        }
#endif
    }

    // How many of the polygons straddle the plane, as polygonStraddles tells it.
    int straddling(const Plane &p) const {
        uint64_t behind, front;
        sides(p, behind, front);
#if defined(__SSE2__)
        // Two polygons at a time: a 64-bit lane is zero when both its halves are.
        const __m128i behindSlots = _mm_set1_epi64x(int64_t(behind)), frontSlots = _mm_set1_epi64x(int64_t(front));
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi64x(1);
        __m128i count = zero;
        for (uint32_t k = 0; k < polygons; k += 2) {
            const __m128i own = _mm_load_si128(reinterpret_cast<const __m128i *>(slotsOf + k));
            __m128i noneBehind = _mm_cmpeq_epi32(_mm_and_si128(own, behindSlots), zero);
            __m128i noneFront = _mm_cmpeq_epi32(_mm_and_si128(own, frontSlots), zero);
            noneBehind = _mm_and_si128(noneBehind, _mm_shuffle_epi32(noneBehind, _MM_SHUFFLE(2, 3, 0, 1)));
            noneFront = _mm_and_si128(noneFront, _mm_shuffle_epi32(noneFront, _MM_SHUFFLE(2, 3, 0, 1)));
            count = _mm_add_epi64(count, _mm_andnot_si128(_mm_or_si128(noneBehind, noneFront), one));
        }
        return _mm_cvtsi128_si32(count) + _mm_cvtsi128_si32(_mm_srli_si128(count, 8));
#else
        int count = 0;
        for (uint32_t k = 0; k < polygons; ++k)
            count += int((behind & slotsOf[k]) != 0) & int((front & slotsOf[k]) != 0);
        return count;
#endif
    }
};

// The polygons of one build by number, each with its box, and the blocks of its runs' vertices:
// the splitter search passes over a list up to twenty times and the partition once more, and
// both read the blocks; a polygon's own vertices are read only where a block cannot tell.
class BuildPool {
public:
    explicit BuildPool(PolygonList &&polygons) : polygons_(std::move(polygons)) {
        polygons.clear();
        // Room for the pieces of the cuts to come, asked for once: grown piece by piece, the
        // lists would be copied into fresh memory again and again. (Room never written to is
        // never touched.)
        polygons_.reserve(roomFor(polygons_.size()));
        boxes_.reserve(polygons_.capacity());
        boxes_.resize(polygons_.size());
        for (uint32_t id = 0; id < polygons_.size(); ++id) pack(id);
    }

    uint32_t size() const { return uint32_t(polygons_.size()); }
    // What the polygons of a build, the pieces of their cuts among them, and its partitions
    // usually come to: terrains cut about one polygon in three.
    static size_t roomFor(size_t polygons) { return polygons + polygons * 3 / 2; }
    CollisionPolygon &polygon(uint32_t id) { return polygons_[id]; }
    const CollisionPolygon &polygon(uint32_t id) const { return polygons_[id]; }
    // The polygon's distinct vertices; valid until it is cut.
    std::span<const Vec3> vertices(uint32_t id) const {
        const CollisionPolygon &p = polygons_[id];
        return {p.vertices.data(), p.vertexCount()};
    }
    const Box &box(uint32_t id) const { return boxes_[id]; }
    // The largest magnitude of any packed vertex on each axis.
    const Vec3 &reach() const { return reach_; }

    // Blocks of run vertices, reused once their run is broken up; stable while they live.
    static constexpr uint32_t noBlock = UINT32_MAX;
    uint32_t newBlock() {
        uint32_t block;
        if (freeBlocks_.empty()) {
            if (blockCount_ % chunkBlocks == 0) {
                // Owned before the list of chunks grows, which may fail too.
                std::unique_ptr<RunVertices[]> chunk(new RunVertices[chunkBlocks]);
                chunks_.push_back(std::move(chunk));
            }
            block = blockCount_++;
        } else {
            block = freeBlocks_.back();
            freeBlocks_.pop_back();
        }
        this->block(block).polygons = this->block(block).slots = 0;
        return block;
    }
    void freeBlock(uint32_t block) {
        if (block != noBlock) freeBlocks_.push_back(block);
    }
    RunVertices &block(uint32_t block) { return chunks_[block / chunkBlocks][block % chunkBlocks]; }
    const RunVertices &block(uint32_t block) const { return chunks_[block / chunkBlocks][block % chunkBlocks]; }

    // Its box, after the polygon's vertices changed.
    void pack(uint32_t id) {
        const CollisionPolygon &p = polygons_[id];
        Box box;
        for (size_t i = 0; i < p.vertexCount(); ++i) box.take(p.vertices[i]);
        boxes_[id] = box;
        reach_ = maximum(reach_, maximum(magnitudes(box.lo), magnitudes(box.hi)));
    }
    uint32_t add(CollisionPolygon &&p) {
        const uint32_t id = size();
        polygons_.push_back(std::move(p));
        boxes_.emplace_back();
        pack(id);
        return id;
    }

private:
    std::vector<CollisionPolygon> polygons_;
    std::vector<Box> boxes_;
    Vec3 reach_;
    static constexpr uint32_t chunkBlocks = 64;
    std::vector<std::unique_ptr<RunVertices[]>> chunks_;
    uint32_t blockCount_ = 0;
    std::vector<uint32_t> freeBlocks_;
};

// A list of polygons being built, by number, in runs of neighbours in the list with a box
// around each run: a plane that misses a run's box cuts none of its polygons. Lists keep
// their polygons' order from node to node, and neighbours in the input are mostly neighbours
// in space, so the boxes stay small.
struct BuildList {
    struct Run {
        uint32_t begin, end;  // of `ids`
        CentredBox box;  // around its polygons' vertices
        uint32_t vertices = BuildPool::noBlock;  // the block of its polygons' vertices, if they fit one
        bool reversed = false;  // the block holds them last to first
    };
    std::vector<uint32_t> ids;
    std::vector<Run> runs;  // cover `ids` in order

    size_t size() const { return ids.size(); }
};

// A list as the splitter search and the partition read it, wherever it is kept: its runs'
// bounds are positions in its own ids.
struct ListView {
    std::span<const uint32_t> ids;
    std::span<const BuildList::Run> runs;

    ListView(const BuildList &list) : ids(list.ids), runs(list.runs) {}
    ListView(std::span<const uint32_t> ids, std::span<const BuildList::Run> runs) : ids(ids), runs(runs) {}
    size_t size() const { return ids.size(); }
};

// Fills a list: runs of a partitioned list that went to one side whole keep their box and
// vertices, and the polygons placed one by one are gathered into new runs. finish() ends the
// last run.
class ListWriter {
public:
    ListWriter(BuildList &list, BuildPool &pool) : list_(list), pool_(pool) {}

    void add(uint32_t id) {
        const std::span<const Vec3> vertices = pool_.vertices(id);
        if (RunVertices *block = open(id, vertices.size())) block->take(vertices);
    }
    // The same for polygon `index` of a block, whose vertices it still has.
    void add(uint32_t id, const RunVertices &from, uint32_t index) {
        const uint64_t slots = from.slotsOf[index];
        RunVertices *block = open(id, bitCount(slots));
        if (!block) return;
        if (remapFrom_ != &from) {
            std::memset(remap_, 0xff, sizeof remap_);
            remapFrom_ = &from;
        }
        block->takeSlots(from, slots, remap_);
    }
    // A run's polygons in reverse order, as they are handled.
    void addReversed(const ListView &from, const BuildList::Run &run) {
        finish();
        const uint32_t begin = uint32_t(list_.ids.size());
        list_.ids.resize(begin + run.end - run.begin);
        std::reverse_copy(from.ids.begin() + run.begin, from.ids.begin() + run.end, list_.ids.begin() + begin);
        list_.runs.push_back({begin, uint32_t(list_.ids.size()), run.box, run.vertices, !run.reversed});
    }
    void finish() {
        remapFrom_ = nullptr;
        if (!open_) return;
        openRun_.end = uint32_t(list_.ids.size());
        openRun_.box = {scale(zelvar::add(openBox_.lo, openBox_.hi), 0.5),
                        scale(subtract(openBox_.hi, openBox_.lo), 0.5)};
        list_.runs.push_back(openRun_);
        open_ = false;
    }

private:
    // Puts the polygon in the open run, or a new one, and returns the block its vertices go to.
    RunVertices *open(uint32_t id, size_t vertexCount) {
        if (open_ && (list_.ids.size() - openRun_.begin >= runLength || !openBlock_ || !openBlock_->fits(vertexCount)))
            finish();
        if (!open_) {
            openRun_ = {uint32_t(list_.ids.size()), 0, {}};
            openBox_ = {};
            openBlock_ = nullptr;
            // A polygon too large for a block makes a run without one.
            if (vertexCount <= RunVertices::capacity) {
                openRun_.vertices = pool_.newBlock();
                openBlock_ = &pool_.block(openRun_.vertices);
            }
            open_ = true;
        }
        list_.ids.push_back(id);
        openBox_.take(pool_.box(id));
        return openBlock_;
    }

    BuildList &list_;
    BuildPool &pool_;
    BuildList::Run openRun_{};
    RunVertices *openBlock_ = nullptr;
    Box openBox_;
    bool open_ = false;
    const RunVertices *remapFrom_ = nullptr;
    uint8_t remap_[RunVertices::capacity];
};

BuildList wholeList(BuildPool &pool) {
    BuildList list;
    ListWriter writer(list, pool);
    for (uint32_t id = 0; id < pool.size(); ++id) writer.add(id);
    writer.finish();
    return list;
}

// Gives back the vertex blocks of a list's runs.
void freeBlocks(const ListView &list, BuildPool &pool) {
    for (const BuildList::Run &run : list.runs) pool.freeBlock(run.vertices);
}

// How many polygons of the list other than the one at `skip` straddle the plane; counting
// stops once it reaches `limit`, which no later candidate can beat.
int countStraddles(const ListView &list, const BuildPool &pool, const Plane &plane, size_t skip, int limit) {
    const BoxTest test(plane, pool.reach());
    int count = 0;
    for (const BuildList::Run &run : list.runs) {
        if (test.side(run.box) != 0) continue;
        if (run.vertices != BuildPool::noBlock) {
            count += pool.block(run.vertices).straddling(plane);
            if (skip >= run.begin && skip < run.end) {
                const std::span<const Vec3> own = pool.vertices(list.ids[skip]);
                count -= int(straddles(own.data(), own.size(), plane));
            }
        } else {
            for (uint32_t k = run.begin; k < run.end; ++k) {
                const std::span<const Vec3> vertices = pool.vertices(list.ids[k]);
                count += int(k != skip) & int(straddles(vertices.data(), vertices.size(), plane));
            }
        }
        if (count >= limit) break;
    }
    return count;
}

// The position in the list of the polygon whose plane splits the fewest others, among the first 20.
size_t chooseSplitterIn(const ListView &list, const BuildPool &pool) {
    constexpr size_t candidateLimit = 20;
    size_t choice = 0;
    int best = 65000;
    for (size_t i = 0, last = std::min(candidateLimit, list.size()); i < last; ++i) {
        const int count = countStraddles(list, pool, pool.polygon(list.ids[i]).plane, i, best);
        if (count < best) {
            best = count;
            choice = i;
            if (count == 0) break;
        }
    }
    return choice;
}

// The four lists of a partition, written where the room of the last node's lists is kept: lists
// grown a polygon at a time in fresh memory would be copied over and over.
struct BuildParts {
    BuildList behind, front;
    std::vector<uint32_t> sameFacing, oppositeFacing;
};

// partitionPolygons over a build list into `out`; the polygons stay in the pool.
void partitionList(const Plane &plane, const ListView &list, size_t splitter, BuildPool &pool, BuildParts &out) {
    out.behind.ids.clear();
    out.behind.runs.clear();
    out.front.ids.clear();
    out.front.runs.clear();
    out.sameFacing.clear();
    out.oppositeFacing.clear();
    ListWriter behind(out.behind, pool), front(out.front, pool);
    auto put = [&](Placement where, uint32_t id) {
        switch (where) {
            case Placement::behind: behind.add(id); break;
            case Placement::front: front.add(id); break;
            case Placement::sameFacing: out.sameFacing.push_back(id); break;
            default: out.oppositeFacing.push_back(id);
        }
    };
    // Taken from the last polygon, so that each list holds its polygons in reverse of their
    // order here.
    const BoxTest test(plane, pool.reach());
    for (size_t r = list.runs.size(); r-- > 0;) {
        const BuildList::Run &run = list.runs[r];
        const bool holdsSplitter = splitter >= run.begin && splitter < run.end;
        if (const int side = holdsSplitter ? 0 : test.side(run.box)) {
            (side < 0 ? behind : front).addReversed(list, run);
            continue;
        }
        // Its polygons are placed one by one, into new runs. The block's sides tell those that
        // lie on one side or on the plane; the others are placed from their own vertices.
        const RunVertices *block = run.vertices == BuildPool::noBlock ? nullptr : &pool.block(run.vertices);
        uint64_t behindSlots = 0, frontSlots = 0;
        if (block) block->sides(plane, behindSlots, frontSlots);
        for (uint32_t k = run.end; k-- > run.begin;) {
            const uint32_t id = list.ids[k];
            if (k == splitter) {
                // Its own vertices lie on its plane; this only guards against rounding, which
                // must not leave the node without the polygon its plane came from.
                out.sameFacing.push_back(id);
                continue;
            }
            if (block) {
                const uint32_t index = run.reversed ? run.end - 1 - k : k - run.begin;
                const bool behindSome = behindSlots & block->slotsOf[index],
                           frontSome = frontSlots & block->slotsOf[index];
                if (behindSome != frontSome) {
                    (behindSome ? behind : front).add(id, *block, index);
                    continue;
                }
                if (!behindSome) {
                    put(sameFacingNormal(pool.polygon(id).plane, plane) ? Placement::sameFacing
                                                                        : Placement::oppositeFacing,
                        id);
                    continue;
                }
            }
            Cut cut;
            const Placement where = placePolygon(plane, pool.polygon(id), pool.vertices(id), cut);
            if (where != Placement::cut) {
                put(where, id);
                continue;
            }
            CollisionPolygon piece =
                splitPolygon(pool.polygon(id), cut.firstEdge, cut.first, cut.secondEdge, cut.second);
            pool.pack(id);
            const uint32_t pieceId = pool.add(std::move(piece));
            put(cut.firstBehind ? Placement::behind : Placement::front, id);
            put(cut.firstBehind ? Placement::front : Placement::behind, pieceId);
        }
        // Only now: the runs being written may take the block up again.
        pool.freeBlock(run.vertices);
    }
    behind.finish();
    front.finish();
}

}  // namespace

size_t chooseSplitter(const PolygonList &polygons) {
    BuildPool pool{PolygonList(polygons)};
    return chooseSplitterIn(ListView(wholeList(pool)), pool);
}

CollisionPolygon splitPolygon(CollisionPolygon &polygon, size_t firstEdge, const Vec3 &firstCrossing, size_t secondEdge,
                              const Vec3 &secondCrossing) {
    const std::vector<PolygonVertex> &v = polygon.vertices;
    const size_t p = firstEdge, q = secondEdge;  // a1 = v[p], n1 = v[p + 1], a2 = v[q], n2 = v[q + 1]

    CollisionPolygon second;
    second.plane = polygon.plane;
    second.vertices.reserve(q - p + 3);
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
    PartitionedPolygons out;
    for (size_t index = polygons.size(); index-- > 0;) {
        CollisionPolygon &polygon = polygons[index];
        Cut cut;
        const Placement where =
            index == splitter ? Placement::sameFacing : placePolygon(plane, polygon, distinctVertices(polygon), cut);
        switch (where) {
            case Placement::behind: out.behind.push_back(std::move(polygon)); break;
            case Placement::front: out.front.push_back(std::move(polygon)); break;
            case Placement::sameFacing: out.sameFacing.push_back(std::move(polygon)); break;
            case Placement::oppositeFacing: out.oppositeFacing.push_back(std::move(polygon)); break;
            case Placement::cut: {
                CollisionPolygon piece = splitPolygon(polygon, cut.firstEdge, cut.first, cut.secondEdge, cut.second);
                (cut.firstBehind ? out.behind : out.front).push_back(std::move(polygon));
                (cut.firstBehind ? out.front : out.behind).push_back(std::move(piece));
            }
        }
    }
    polygons.clear();
    return out;
}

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
    // The lists of the nodes waiting to be built lie one after another in `waiting`, in the
    // order of the stack, so each runs from its start to the next one's, the last to the end.
    struct Work {
        uint32_t idBegin, runBegin;
        uint32_t parent;  // partition whose child this becomes; ignored for the root
        bool frontChild;
        bool isRoot;
    };
    struct NodeLists {
        uint32_t begin, sameFacing, oppositeFacing;  // in `coplanar`
    };
    BuildPool pool(std::move(polygons));
    BuildParts parts;
    // The top of a tree whose subtrees are set aside keeps few partitions of its own.
    if (!subtrees) out.reserve(out.size() + BuildPool::roomFor(pool.size()));
    const size_t base = out.size();
    std::vector<uint32_t> coplanar;
    std::vector<NodeLists> nodeLists;  // of out[base + i], moved there at the end
    BspNode root;
    BuildList waiting = wholeList(pool);
    std::vector<Work> stack{{0, 0, 0, false, true}};
    auto push = [&](const BuildList &list, uint32_t parent, bool front) {
        if (!list.size()) return;
        stack.push_back({uint32_t(waiting.ids.size()), uint32_t(waiting.runs.size()), parent, front, false});
        waiting.ids.insert(waiting.ids.end(), list.ids.begin(), list.ids.end());
        waiting.runs.insert(waiting.runs.end(), list.runs.begin(), list.runs.end());
    };
    while (!stack.empty()) {
        const Work work = stack.back();
        stack.pop_back();
        const ListView list(std::span(waiting.ids).subspan(work.idBegin),
                            std::span(waiting.runs).subspan(work.runBegin));
        BspNode node;
        if (subtrees && !work.isRoot && list.size() <= setAside) {
            node = {subtreeKind, uint32_t(subtrees->size())};
            freeBlocks(list, pool);
            PolygonList &subtree = subtrees->emplace_back();
            subtree.reserve(list.size());
            for (uint32_t id : list.ids) subtree.push_back(std::move(pool.polygon(id)));
            waiting.ids.resize(work.idBegin);
            waiting.runs.resize(work.runBegin);
        } else {
            const size_t splitter = chooseSplitterIn(list, pool);
            const Plane plane = pool.polygon(list.ids[splitter]).plane;
            partitionList(plane, list, splitter, pool, parts);

            const uint32_t index = static_cast<uint32_t>(out.size());
            BspPartition &partition = out.emplace_back();
            partition.plane = pool.polygon(parts.sameFacing.front()).plane;
            partition.behind = {'i', 0};
            partition.front = {'o', 0};
            nodeLists.push_back(
                {uint32_t(coplanar.size()), uint32_t(parts.sameFacing.size()), uint32_t(parts.oppositeFacing.size())});
            coplanar.insert(coplanar.end(), parts.sameFacing.begin(), parts.sameFacing.end());
            coplanar.insert(coplanar.end(), parts.oppositeFacing.begin(), parts.oppositeFacing.end());
            node = {'p', index};
            // The node's list is spent: its children take its place. The behind side is built
            // first, as a recursive builder would.
            waiting.ids.resize(work.idBegin);
            waiting.runs.resize(work.runBegin);
            push(parts.front, index, true);
            push(parts.behind, index, false);
        }
        attach(out, root, work.isRoot, work.parent, work.frontChild, node);
    }
    for (size_t i = 0; i < nodeLists.size(); ++i) {
        BspPartition &partition = out[base + i];
        const uint32_t *ids = coplanar.data() + nodeLists[i].begin;
        // The polygons are gathered from all over the pool: ask for those a few nodes on early.
        constexpr size_t ahead = 16;
        if (nodeLists.size() - i > ahead) {
            const NodeLists &later = nodeLists[i + ahead];
            for (uint32_t k = 0; k < later.sameFacing + later.oppositeFacing; ++k)
                __builtin_prefetch(&pool.polygon(coplanar[later.begin + k]));
        }
        partition.sameFacing.reserve(nodeLists[i].sameFacing);
        for (uint32_t k = 0; k < nodeLists[i].sameFacing; ++k)
            partition.sameFacing.push_back(std::move(pool.polygon(*ids++)));
        partition.oppositeFacing.reserve(nodeLists[i].oppositeFacing);
        for (uint32_t k = 0; k < nodeLists[i].oppositeFacing; ++k)
            partition.oppositeFacing.push_back(std::move(pool.polygon(*ids++)));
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
    buildIndex(*tree, workers);
    return tree;
}

void freeBsp(std::unique_ptr<BspTree> &tree) { tree.reset(); }

}  // namespace zelvar
