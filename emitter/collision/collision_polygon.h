// The world-space polygons of a collision object, their planes, and the plane tolerance.
#pragma once

#include "emitter/vecmath.h"

#include <cstddef>
#include <vector>

namespace zelvar {

// The largest distance from its own plane that a polygon vertex may have; also the width of
// the "on the plane" band of every side test.
inline constexpr double EPSILON = 7.6e-6;

using PolygonVertex = Vec3;

// (a, b, c) is the unit normal; negative signed distance is behind (towards the solid).
struct Plane {
    double a = 0, b = 0, c = 0, d = 0;
};

inline Vec3 normalOf(const Plane &plane) { return {plane.a, plane.b, plane.c}; }

inline double signedDistance(const Plane &plane, const Vec3 &p) { return dot(normalOf(plane), p) + plane.d; }

// -1 behind, +1 in front, 0 within EPSILON of the plane.
inline int sideOf(const Plane &plane, const Vec3 &p) {
    double distance = signedDistance(plane, p);
    return distance < -EPSILON ? -1 : (distance > EPSILON ? 1 : 0);
}

struct CollisionPolygon {
    // The n vertices in file order followed by a copy of the first: n + 1 entries, so edge i
    // runs from vertices[i] to vertices[i + 1]. Never fewer than 4 entries.
    std::vector<PolygonVertex> vertices;
    Plane plane;

    size_t vertexCount() const { return vertices.size() - 1; }
};

struct CollisionBounds {
    Vec3 min = emptyBoxMin;
    Vec3 max = emptyBoxMax;
};

// The plane through three points, normal (v1 - v0) x (v2 - v0) made unit length. Collinear
// points give a zero normal.
Plane planeFromPoints(const Vec3 &v0, const Vec3 &v1, const Vec3 &v2);

}  // namespace zelvar
