// Byte-level LWOB building for reader tests: well-formed pieces that a test can cut, pad or
// corrupt at will.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lwob {

using Bytes = std::vector<uint8_t>;

struct Point {
    float x, y, z;
};

inline void put16(Bytes &b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void put32(Bytes &b, uint32_t v) {
    put16(b, uint16_t(v >> 16));
    put16(b, uint16_t(v));
}

inline void putFloat(Bytes &b, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(b, bits);
}

inline void putText(Bytes &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }

inline void append(Bytes &to, const Bytes &from) { to.insert(to.end(), from.begin(), from.end()); }

// A chunk with its true size and a pad byte after an odd size.
inline Bytes chunk(const std::string &tag, const Bytes &body) {
    Bytes b;
    putText(b, tag);
    put32(b, uint32_t(body.size()));
    append(b, body);
    if (body.size() % 2) b.push_back(0);
    return b;
}

inline Bytes pointData(const std::vector<Point> &points) {
    Bytes b;
    for (const Point &p : points) {
        putFloat(b, p.x);
        putFloat(b, p.y);
        putFloat(b, p.z);
    }
    return b;
}

inline Bytes pnts(const std::vector<Point> &points) { return chunk("PNTS", pointData(points)); }

// Polygon records: the vertex count, the indices, then the surface number.
inline Bytes polygonData(const std::vector<std::vector<uint16_t>> &polygons, uint16_t surface = 1) {
    Bytes b;
    for (const auto &p : polygons) {
        put16(b, uint16_t(p.size()));
        for (uint16_t i : p) put16(b, i);
        put16(b, surface);
    }
    return b;
}

inline Bytes pols(const std::vector<std::vector<uint16_t>> &polygons) { return chunk("POLS", polygonData(polygons)); }

inline Bytes form(const std::vector<Bytes> &chunks) {
    Bytes body;
    for (const Bytes &c : chunks) append(body, c);
    Bytes b;
    putText(b, "FORM");
    put32(b, uint32_t(body.size() + 4));
    putText(b, "LWOB");
    append(b, body);
    return b;
}

inline Bytes object(const std::vector<Point> &points, const std::vector<std::vector<uint16_t>> &polygons) {
    return form({pnts(points), pols(polygons)});
}

}  // namespace lwob
