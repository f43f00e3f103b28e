/*
 * Draws one played frame into an RGB image by the painter's method and lets a sink write each
 * frame as a PNG. RenderSink::frame calls renderFrame, which finds the camera, moves each object's
 * polygons into camera space, shades them and sorts them by depth. Only then are they projected to
 * pixels and passed through blend. There is no depth buffer, so visibility rests entirely on that
 * sort. project uses the same camera transform and pixel mapping for single points.
 */
#include "stage/render.h"

#include "stage/error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace stage {

namespace {

// Smallest camera-space depth that is drawn. toPixel divides by depth, so nearer points must be
// dropped or clipped before they reach it.
const double nearZ = 1e-3;

double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector comes back unchanged instead of dividing by zero, so a polygon with no area gets a
// zero normal.
Vec3 normalised(Vec3 v) {
    double n = std::sqrt(dot(v, v));
    if (n > 0)
        for (double &c : v) c /= n;
    return v;
}

// One polygon waiting to be drawn. The depth sort needs the whole list first, so projection is
// left until afterwards.
struct Primitive {
    std::vector<Vec3> view;  // camera space
    std::array<double, 3> color;
    double transparency;
    double depth;
    bool splat;
    double radius;
};

// t is the share of the old pixel that is kept: 0 replaces it, 1 leaves it as it was. With c at
// 1.0, t at 0.25 and an old value of 100, the result is 191.25 + 25, rounded to 216. Positions
// outside the image are ignored, which line drawing relies on.
void blend(Image &img, int x, int y, const std::array<double, 3> &c, double t) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    uint8_t *p = &img.rgb[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 3];
    double keep = std::clamp(t, 0.0, 1.0);
    for (int k = 0; k < 3; ++k) {
        double v = std::clamp(c[static_cast<size_t>(k)], 0.0, 1.0) * 255.0 * (1 - keep) + p[k] * keep;
        p[k] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
}

// A pixel row or column for a coordinate, kept within one pixel outside the image: coordinates
// of points just in front of the camera go far beyond what an int holds.
int pixelIndex(double v, int size) {
    // Written as a negated test so that NaN also gives -1 and never reaches the cast.
    if (!(v > -1)) return -1;
    if (v > size) return size;
    return static_cast<int>(v);
}

// Even-odd scanline fill of a polygon given in pixel coordinates.
void fillPolygon(Image &img, const std::vector<std::array<double, 2>> &pts, const std::array<double, 3> &c, double t) {
    if (pts.size() < 3) return;
    double minY = pts[0][1], maxY = pts[0][1];
    for (auto &p : pts) minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
    // A row is filled when its centre, y + 0.5, lies within the polygon. For minY 2.3 and maxY 5.4
    // that gives rows 2 to 4.
    int y0 = std::max(0, pixelIndex(std::ceil(minY - 0.5), img.height));
    int y1 = std::min(img.height - 1, pixelIndex(std::floor(maxY - 0.5), img.height));
    std::vector<double> xs;
    for (int y = y0; y <= y1; ++y) {
        double sy = y + 0.5;
        xs.clear();
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto &a = pts[i], &b = pts[(i + 1) % pts.size()];
            // Each edge includes its lower y and excludes its upper one, so a corner exactly on
            // the scanline is not counted twice where the outline passes through it. Horizontal
            // edges never match, which keeps the division below from being by zero.
            if ((a[1] <= sy && b[1] > sy) || (b[1] <= sy && a[1] > sy))
                xs.push_back(a[0] + (sy - a[1]) / (b[1] - a[1]) * (b[0] - a[0]));
        }
        // Once sorted, crossings pair up as entry and exit, and the gaps between pairs stay
        // unfilled.
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            int xa = std::max(0, pixelIndex(std::ceil(xs[i] - 0.5), img.width));
            int xb = std::min(img.width - 1, pixelIndex(std::floor(xs[i + 1] - 0.5), img.width));
            for (int x = xa; x <= xb; ++x) blend(img, x, y, c, t);
        }
    }
}

void drawSplat(Image &img, double cx, double cy, double r, const std::array<double, 3> &c, double t) {
    // Only the part inside the image: a large line size gives splats far bigger than the frame.
    int x0 = std::max(0, pixelIndex(std::floor(cx - r), img.width)),
        x1 = std::min(img.width - 1, pixelIndex(std::ceil(cx + r), img.width));
    int y0 = std::max(0, pixelIndex(std::floor(cy - r), img.height)),
        y1 = std::min(img.height - 1, pixelIndex(std::ceil(cy + r), img.height));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) blend(img, x, y, c, t);
        }
}

// Needs a positive depth in v[2]. The image's half height spans depth / zoom units: at zoom 3.2, a
// point at (0, 1, 3.2) lands on the top edge, in the middle. The y axis is flipped because rows
// count downwards.
std::array<double, 2> toPixel(const Vec3 &v, double zoom, int w, int h) {
    double aspect = static_cast<double>(w) / h;
    double nx = v[0] * zoom / (v[2] * aspect), ny = v[1] * zoom / v[2];
    return {(nx + 1) * 0.5 * w, (1 - ny) * 0.5 * h};
}

// Cuts the polygon at the near plane.
std::vector<Vec3> clipNear(const std::vector<Vec3> &in) {
    std::vector<Vec3> out;
    for (size_t i = 0; i < in.size(); ++i) {
        const Vec3 &a = in[i], &b = in[(i + 1) % in.size()];
        // Each edge adds its start if that is in front, then the cut point if it crosses the
        // plane. A quad with one corner behind becomes five points; one wholly behind becomes
        // empty, and fillPolygon then draws nothing.
        bool ain = a[2] >= nearZ, bin = b[2] >= nearZ;
        if (ain) out.push_back(a);
        if (ain != bin) {
            double s = (nearZ - a[2]) / (b[2] - a[2]);
            out.push_back({a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]), nearZ});
        }
    }
    return out;
}

}  // namespace

std::optional<Camera> sceneCamera(const SceneRuntime &scene, double time) {
    for (const ItemState &s : const_cast<SceneRuntime &>(scene).items())
        if (s.kind == ItemKind::Camera) {
            Camera c;
            c.place = scene.worldPlacement(s, time);
            // toView takes dot products with these axes, so any scaling left in them would distort
            // the view.
            for (Vec3 &a : c.place.axes) a = normalised(a);
            c.zoom = scene.sceneItem(s).zoom;
            return c;
        }
    return std::nullopt;
}

static Vec3 toView(const Camera &c, const Vec3 &w) {
    Vec3 d = sub(w, c.place.position);
    return {dot(d, c.place.axes[0]), dot(d, c.place.axes[1]), dot(d, c.place.axes[2])};
}

// The third value returned is the camera-space depth, not a pixel coordinate.
std::optional<std::array<double, 3>> project(const Camera &camera, const Vec3 &world, int width, int height) {
    Vec3 v = toView(camera, world);
    if (v[2] < nearZ) return std::nullopt;
    auto p = toPixel(v, camera.zoom, width, height);
    return std::array<double, 3>{p[0], p[1], v[2]};
}

Image renderFrame(SceneRuntime &scene, const FrameResult &frame, int width, int height) {
    Image img;
    img.width = width;
    img.height = height;
    img.rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    Vec3 back = scene.document().backdrop.value_or(Vec3{0, 0, 0});
    for (size_t i = 0; i < img.rgb.size(); ++i)
        img.rgb[i] = static_cast<uint8_t>(std::lround(std::clamp(back[i % 3], 0.0, 1.0) * 255));
    auto camera = sceneCamera(scene, frame.time);
    if (!camera) throw StageError(scene.document().fileName + ": the scene has no camera to render from");
    // Light from the first light's forward axis, else from the camera.
    Vec3 lightDir = camera->place.axes[2];
    for (ItemState &s : scene.items())
        if (s.kind == ItemKind::Light) {
            lightDir = normalised(scene.worldPlacement(s, frame.time).axes[2]);
            break;
        }
    std::vector<Primitive> prims;
    for (const ObjectFrame &o : frame.objects) {
        if (!o.item->geometry) continue;
        const LwobObject &g = *o.item->geometry;
        // Splat radius in pixels grows with image height: at height 480 and line size 2 it is 2 *
        // 3 = 6. Negative line sizes count as 0.
        double radius = std::max(1.0, height / 240.0) * (1 + std::max(0, scene.sceneItem(*o.item).lineSize));
        // Polygons and shading entries match by index, so polygons without a shading entry are not
        // drawn.
        for (size_t i = 0; i < g.polygons.size() && i < o.shading.size(); ++i) {
            const LwobPolygon &poly = g.polygons[i];
            Primitive p;
            p.color = o.shading[i].color;
            p.transparency = o.shading[i].transparency;
            p.splat = poly.points.size() == 1;
            p.radius = radius;
            std::vector<Vec3> world;
            for (uint16_t k : poly.points) world.push_back(o.world[k]);
            for (const Vec3 &w : world) p.view.push_back(toView(*camera, w));
            if (!p.splat && world.size() >= 3) {
                // The first three points give the normal. The absolute value lights both sides
                // alike, and the factor runs from 0.25 to 1: a lambert of 0.6 gives 0.7. Splats
                // and two-point lines keep their colour unlit.
                Vec3 n = normalised(cross(sub(world[1], world[0]), sub(world[2], world[0])));
                double lambert = std::fabs(dot(n, lightDir));
                for (double &c : p.color) c *= 0.25 + 0.75 * lambert;
            }
            // A polygon without points has no mean depth; going on would divide by zero.
            if (p.view.empty()) continue;
            p.depth = 0;
            for (const Vec3 &v : p.view) p.depth += v[2];
            p.depth /= static_cast<double>(p.view.size());
            prims.push_back(std::move(p));
        }
    }
    // Far to near, so nearer and transparent things are drawn over what lies behind.
    std::stable_sort(prims.begin(), prims.end(),
                     [](const Primitive &a, const Primitive &b) { return a.depth > b.depth; });
    for (const Primitive &p : prims) {
        if (p.splat) {
            if (p.view[0][2] < nearZ) continue;
            auto px = toPixel(p.view[0], camera->zoom, width, height);
            drawSplat(img, px[0], px[1], p.radius, p.color, p.transparency);
        } else if (p.view.size() == 2) {
            // Lines are not cut at the near plane: if either end is too close, the whole line is
            // left out.
            if (p.view[0][2] < nearZ || p.view[1][2] < nearZ) continue;
            auto a = toPixel(p.view[0], camera->zoom, width, height),
                 b = toPixel(p.view[1], camera->zoom, width, height);
            double span = std::max(std::fabs(b[0] - a[0]), std::fabs(b[1] - a[1]));
            // Also rejects NaN, and bounds both the cast and the number of samples below.
            if (!(span < 100000)) continue;
            // At least 1, so u is always defined, and samples lie less than a pixel apart: a span
            // of 10.4 gives 11 steps.
            int steps = static_cast<int>(span) + 1;
            for (int s = 0; s <= steps; ++s) {
                double u = static_cast<double>(s) / steps;
                blend(img, pixelIndex(std::floor(a[0] + u * (b[0] - a[0])), width),
                      pixelIndex(std::floor(a[1] + u * (b[1] - a[1])), height), p.color, p.transparency);
            }
        } else {
            // Clipping has to come before projection, while depths are still known and none has
            // been divided by.
            std::vector<Vec3> clipped = clipNear(p.view);
            std::vector<std::array<double, 2>> px;
            for (const Vec3 &v : clipped) px.push_back(toPixel(v, camera->zoom, width, height));
            fillPolygon(img, px, p.color, p.transparency);
        }
    }
    return img;
}

RenderSink::RenderSink(std::filesystem::path folder, int width, int height)
    : folder_(std::move(folder)), width_(width), height_(height) {
    // The error code only supplies the message; success is judged by whether the folder exists
    // afterwards, so an existing one is accepted.
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (!std::filesystem::is_directory(folder_))
        throw StageError(folder_.string() + ": cannot create the render folder: " +
                         (ec ? ec.message() : "a file of that name is in the way"));
}

void RenderSink::frame(SceneRuntime &scene, const FrameResult &result) {
    char name[32];
    // Padding to four digits keeps names in frame order up to 9999: frame 7 becomes frame0007.png.
    std::snprintf(name, sizeof name, "frame%04d.png", result.frame);
    writePng(folder_ / name, renderFrame(scene, result, width_, height_));
}

}  // namespace stage
