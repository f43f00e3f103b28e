#include "emitter/collision/collision_reader.h"

#include "emitter/texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace zelvar {

namespace {

// Big-endian reads that fail at the end of the data instead of reading past it. A failed read
// leaves the reader at the end with its end-of-file mark set, as a C stream would.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    bool bytes(uint8_t *out, size_t count) {
        if (data_.size() - pos_ < count) {
            pos_ = data_.size();
            atEnd_ = true;
            return false;
        }
        std::memcpy(out, data_.data() + pos_, count);
        pos_ += count;
        return true;
    }
    bool word(uint16_t &out) {
        uint8_t b[2];
        if (!bytes(b, 2)) return false;
        out = static_cast<uint16_t>(b[0] << 8 | b[1]);
        return true;
    }
    bool u32(uint32_t &out) {
        uint8_t b[4];
        if (!bytes(b, 4)) return false;
        out = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        return true;
    }
    bool f32(float &out) {
        uint32_t bits;
        if (!u32(bits)) return false;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    bool skip(uint64_t count) {
        if (data_.size() - pos_ < count) {
            pos_ = data_.size();
            atEnd_ = true;
            return false;
        }
        pos_ += count;
        return true;
    }
    void seek(size_t pos) {
        pos_ = std::min(pos, data_.size());
        atEnd_ = false;
    }
    size_t position() const { return pos_; }
    size_t size() const { return data_.size(); }
    bool atEnd() const { return atEnd_; }
    bool hasMore() const { return pos_ < data_.size(); }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool atEnd_ = false;
};

constexpr uint16_t tag(char a, char b) { return static_cast<uint16_t>(uint8_t(a) << 8 | uint8_t(b)); }

bool finite(const Vec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 toWorld(const ObjectFrame &f, double x, double y, double z) {
    return add(add(add(scale(f.right, x), scale(f.up, y)), scale(f.forward, z)), f.position);
}

// Whether the first three vertices span no usable plane: a zero or near-zero angle between
// v1 - v0 and v2 - v0, or a repeated point.
bool firstThreeCollinear(const std::vector<PolygonVertex> &v) {
    Vec3 u = subtract(v[1], v[0]), w = subtract(v[2], v[0]);
    return !(length(cross(u, w)) > 1e-9 * length(u) * length(w));
}

// The plane of a polygon whose first three vertices are collinear, from its area vector over
// all vertices (Newell's method), through the first vertex. None for a polygon without area.
std::optional<Plane> planeFromArea(const std::vector<PolygonVertex> &v) {
    Vec3 n;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const Vec3 &p = v[i], &q = v[i + 1];
        n.x += (p.y - q.y) * (p.z + q.z);
        n.y += (p.z - q.z) * (p.x + q.x);
        n.z += (p.x - q.x) * (p.y + q.y);
    }
    double len = length(n);
    if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
    n = divide(n, len);
    return Plane{n.x, n.y, n.z, -dot(n, v[0])};
}

// One polygon record: a vertex count, that many point indices, a surface word, and after a
// negative surface the count of the detail polygons that follow it in the same layout.
struct RecordReader {
    ByteReader &in;
    uint32_t detailsLeft = 0;

    // Reads a record's head; the caller reads or skips the indices, then calls finish().
    bool isDetail() const { return detailsLeft > 0; }
    bool finish(bool detail) {
        uint16_t surface;
        if (!in.word(surface)) return false;
        if (detail) {
            --detailsLeft;
        } else if (surface & 0x8000) {
            uint16_t details;
            if (!in.word(details)) return false;
            detailsLeft = details;
        }
        return true;
    }
};

}  // namespace

bool parseCollisionObject(std::span<const uint8_t> file, const ObjectFrame &frame, CollisionReadReport &report,
                          std::vector<CollisionPolygon> &polygons, CollisionBounds &box) {
    polygons.clear();
    box = CollisionBounds{};
    ByteReader in(file);

    uint8_t header[12];
    if (!in.bytes(header, sizeof header) || std::memcmp(header + 1, "ORM", 3) != 0 ||
        std::memcmp(header + 8, "LWOB", 4) != 0) {
        report.info(textNotAnObjectFile, "");
        return false;
    }

    // The chunk searches look at every word, so they may also stop inside another chunk's data.
    uint16_t w;
    while (in.word(w)) {
        if (w == tag('P', 'N')) {
            if (!in.word(w)) break;
            if (w == tag('T', 'S')) break;
        }
    }
    std::vector<Vec3> points;
    uint32_t pointBytes = 0;
    if (in.u32(pointBytes)) {
        uint32_t count = pointBytes / 12;
        points.reserve(std::min<size_t>(count, (in.size() - in.position()) / 12));
        for (uint32_t i = 0; i < count; ++i) {
            float x, y, z;
            if (!in.f32(x) || !in.f32(y) || !in.f32(z)) break;
            Vec3 p = toWorld(frame, x, y, z);
            points.push_back(p);
            // Only a strictly smaller or larger coordinate moves a side of the box.
            box.min = minimum(box.min, p);
            box.max = maximum(box.max, p);
        }
    }

    while (in.word(w) && w != tag('P', 'O')) {}
    uint32_t polygonBytes = 0;
    if (in.atEnd() || !in.word(w) || !in.u32(polygonBytes)) {
        report.error("Fatal file error!", "");
        return false;
    }
    const size_t start = in.position();
    const uint64_t end = uint64_t(start) + polygonBytes;

    int total = 0;
    {
        RecordReader records{in};
        while (in.position() < end && in.hasMore()) {
            uint16_t n = 0;
            bool detail = records.isDetail();
            if (in.word(n) && in.skip(uint64_t(n) * 2)) records.finish(detail);
            if (total < std::numeric_limits<int>::max()) ++total;
        }
    }
    in.seek(start);

    bool notFlat = false;
    int arealess = 0;
    std::optional<size_t> nonFinitePolygon;
    struct BadIndex {
        int polygon;
        unsigned index;
    };
    std::optional<BadIndex> badIndex;
    RecordReader records{in};
    // At most one polygon a record: the list is not grown into fresh memory again and again.
    polygons.reserve(polygons.size() + size_t(total));
    for (int record = 0; record < total; ++record) {
        bool detail = records.isDetail();
        uint16_t n = 0;
        bool ok = in.word(n);
        if (ok && (n < 3 || detail)) {
            ok = in.skip(uint64_t(n) * 2);  // points, lines and surface details do not collide
        } else if (ok) {
            CollisionPolygon polygon;
            polygon.vertices.reserve(size_t(n) + 1);
            bool usable = true;
            for (uint16_t i = 0; i < n && ok; ++i) {
                uint16_t index;
                ok = in.word(index);
                if (!ok) break;
                if (index >= points.size()) {
                    if (!badIndex) badIndex = BadIndex{record, index};
                    usable = false;
                    continue;
                }
                polygon.vertices.push_back(points[index]);
            }
            if (ok && usable) {
                polygon.vertices.push_back(polygon.vertices.front());
                if (!std::all_of(polygon.vertices.begin(), polygon.vertices.end(), finite)) {
                    if (!nonFinitePolygon) nonFinitePolygon = size_t(record);
                    usable = false;
                } else if (!firstThreeCollinear(polygon.vertices)) {
                    const auto &v = polygon.vertices;
                    polygon.plane = planeFromPoints(v[0], v[1], v[2]);
                } else if (auto plane = planeFromArea(polygon.vertices)) {
                    polygon.plane = *plane;
                } else {
                    ++arealess;
                    usable = false;
                }
            }
            if (ok && usable) {
                for (size_t i = 0; i < n; ++i)
                    if (!(std::fabs(signedDistance(polygon.plane, polygon.vertices[i])) <= EPSILON)) notFlat = true;
                polygons.push_back(std::move(polygon));
            }
        }
        if (ok) ok = records.finish(detail);
        if (!ok) {
            // Nothing more can be read; one report does for every record left.
            report.error("bad read!", "");
            report.error("end of file!", "");
            break;
        }
        report.progress(record + 1, total);
    }

    bool failed = false;
    if (notFlat) {
        report.error("Non-planar polygons in collision", "objects are not allowed.");
        failed = true;
    }
    char detailText[96];
    if (badIndex) {
        std::snprintf(detailText, sizeof detailText, "Polygon %d names point %u; the object has %zu points.",
                      badIndex->polygon + 1, badIndex->index, points.size());
        report.error("Collision object polygon names a missing point", detailText);
        failed = true;
    }
    if (nonFinitePolygon) {
        std::snprintf(detailText, sizeof detailText, "Polygon %zu has a point that is not a number.",
                      *nonFinitePolygon + 1);
        report.error("Collision object has bad point coordinates", detailText);
        failed = true;
    }
    if (arealess > 0 && !failed) {
        std::snprintf(detailText, sizeof detailText, "%d polygons without area were left out.", arealess);
        report.info("Collision object", detailText);
    }
    return !failed;
}

}  // namespace zelvar
