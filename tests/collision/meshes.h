// Generated closed meshes for collision tests and benchmarks, with brute-force answers to
// the questions the tree answers.
#pragma once

#include "emitter/collision/bsp.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace meshes {

using zelvar::CollisionPolygon;
using zelvar::PolygonList;
using zelvar::Vec3;

inline CollisionPolygon polygon(std::vector<Vec3> points) {
    CollisionPolygon p;
    p.plane = zelvar::planeFromPoints(points[0], points[1], points[2]);
    points.push_back(points.front());
    p.vertices = std::move(points);
    return p;
}

// Six outward-facing quadrilaterals of the box from lo to hi.
inline zelvar::PolygonList box(const zelvar::Vec3 &lo, const zelvar::Vec3 &hi) {
    return {polygon({{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}),
            polygon({{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}),
            polygon({{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}),
            polygon({{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}}),
            polygon({{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}),
            polygon({{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}})};
}

// A closed block of ground: a random height field of nx by nz cells (two triangles each) over
// [0, width] x [0, depth], standing on y = 0, with vertical side walls and a flat bottom.
struct HeightBlock {
    int nx, nz;
    double width, depth;
    std::vector<double> heights;  // (nx + 1) * (nz + 1), row by row along x

    HeightBlock(int nx_, int nz_, double width_, double depth_, uint32_t seed)
        : nx(nx_), nz(nz_), width(width_), depth(depth_) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> bump(-0.4, 0.4);
        for (int iz = 0; iz <= nz; ++iz)
            for (int ix = 0; ix <= nx; ++ix)
                heights.push_back(1.5 + std::sin(ix * 0.7) * std::cos(iz * 0.5) + bump(rng));
    }

    double x(int ix) const { return width * ix / nx; }
    double z(int iz) const { return depth * iz / nz; }
    double h(int ix, int iz) const { return heights[size_t(iz) * (nx + 1) + ix]; }
    Vec3 top(int ix, int iz) const { return {x(ix), h(ix, iz), z(iz)}; }

    // The top surface's height above (px, pz), inside the block's footprint.
    double surfaceHeight(double px, double pz) const {
        double gx = px / width * nx, gz = pz / depth * nz;
        int ix = std::min(int(gx), nx - 1), iz = std::min(int(gz), nz - 1);
        double fx = gx - ix, fz = gz - iz;
        double h00 = h(ix, iz), h10 = h(ix + 1, iz), h01 = h(ix, iz + 1), h11 = h(ix + 1, iz + 1);
        if (fz >= fx) return h00 + fz * (h01 - h00) + fx * (h11 - h01);
        return h00 + fx * (h10 - h00) + fz * (h11 - h10);
    }

    // Whether p is farther than `margin` from every face (by the block's own shape).
    bool awayFromSurface(const Vec3 &p, double margin) const {
        bool inFootprint = p.x > -margin && p.x < width + margin && p.z > -margin && p.z < depth + margin;
        if (!inFootprint) return true;
        if (std::fabs(p.x) < margin || std::fabs(p.x - width) < margin || std::fabs(p.z) < margin ||
            std::fabs(p.z - depth) < margin)
            return false;
        if (p.x < 0 || p.x > width || p.z < 0 || p.z > depth) return true;
        return std::fabs(p.y) > margin && std::fabs(p.y - surfaceHeight(p.x, p.z)) > margin * 4;
    }

    PolygonList polygons(bool closed = true) const {
        PolygonList list;
        for (int iz = 0; iz < nz; ++iz)
            for (int ix = 0; ix < nx; ++ix) {
                list.push_back(polygon({top(ix, iz), top(ix, iz + 1), top(ix + 1, iz + 1)}));
                list.push_back(polygon({top(ix, iz), top(ix + 1, iz + 1), top(ix + 1, iz)}));
            }
        if (!closed) return list;
        for (int iz = 0; iz < nz; ++iz) {
            list.push_back(polygon({{0, 0, z(iz)}, {0, 0, z(iz + 1)}, top(0, iz + 1), top(0, iz)}));
            list.push_back(polygon({{width, 0, z(iz)}, top(nx, iz), top(nx, iz + 1), {width, 0, z(iz + 1)}}));
        }
        for (int ix = 0; ix < nx; ++ix) {
            list.push_back(polygon({{x(ix), 0, 0}, top(ix, 0), top(ix + 1, 0), {x(ix + 1), 0, 0}}));
            list.push_back(polygon({{x(ix), 0, depth}, {x(ix + 1), 0, depth}, top(ix + 1, nz), top(ix, nz)}));
        }
        list.push_back(polygon({{0, 0, 0}, {width, 0, 0}, {width, 0, depth}, {0, 0, depth}}));
        return list;
    }
};

struct TriangleHit {
    double t;  // along the segment or ray
    double nearEdge;  // smallest barycentric coordinate: near 0 means close to an edge
    const CollisionPolygon *polygon = nullptr;
};

// Moeller-Trumbore against one triangle; t unbounded above.
inline std::optional<TriangleHit> hitTriangle(const Vec3 &o, const Vec3 &d, const Vec3 &a, const Vec3 &b,
                                              const Vec3 &c) {
    Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
    Vec3 p{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
    double det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
    if (std::fabs(det) < 1e-14) return std::nullopt;
    Vec3 s{o.x - a.x, o.y - a.y, o.z - a.z};
    double u = (s.x * p.x + s.y * p.y + s.z * p.z) / det;
    Vec3 q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
    double v = (d.x * q.x + d.y * q.y + d.z * q.z) / det;
    double t = (e2.x * q.x + e2.y * q.y + e2.z * q.z) / det;
    if (u < 0 || v < 0 || u + v > 1 || t < 0) return std::nullopt;
    return TriangleHit{t, std::min({u, v, 1 - u - v})};
}

// Every crossing of the ray o + t d (t >= 0) with the convex polygons, fan-triangulated. A
// crossing close to a triangle edge may be counted twice or not at all; callers avoid them.
inline std::vector<TriangleHit> crossings(const PolygonList &list, const Vec3 &o, const Vec3 &d) {
    std::vector<TriangleHit> out;
    for (const CollisionPolygon &p : list)
        for (size_t i = 1; i + 1 < p.vertexCount(); ++i)
            if (auto h = hitTriangle(o, d, p.vertices[0], p.vertices[i], p.vertices[i + 1])) {
                h->polygon = &p;
                out.push_back(*h);
            }
    return out;
}

}  // namespace meshes
