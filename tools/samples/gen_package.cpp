// gen_package OUTDIR: the sample scenes, objects and logo image the installer copies, laid out as
// in the package: OUTDIR/zelvar/*.lws and OUTDIR/zelvar/objects/*. Scenes name their objects
// relative to their own folder ("objects\x.lwo"), so they load from the package and from the
// installed tree alike.
#include "tools/samples/sample_io.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using samples::Key;
using samples::LwobObject;
using samples::Point;
using samples::SceneText;
using samples::Surface;

constexpr double pi = 3.14159265358979323846;

std::string fmt(const char *format, double a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

std::string fmt3(const char *keyword, double a, double b, double c) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s %f %f %f", keyword, a, b, c);
    return buffer;
}

// A deterministic generator of our own, so the samples come out the same on every build.
class Scatter {
public:
    explicit Scatter(uint32_t seed) : state(seed) {}
    double unit() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    uint32_t state;
};

struct Emitter {
    double gravity = 9.8, velocity = 5, velocityRandom = 0.5;
    int lifespan = 10;
    double lifespanRandom = 0.3, birthrate = 10;
    int startFrame = 5, style = 1, inheritVelocity = 0, recycle = 0;
    bool effects = false;
    double wind[3] = {0, 0, 0}, gust[3] = {0, 0, 0}, turb[3] = {0, 0, 0};
    double swirlSpeed = 0, swirlRadius = 0, swirlPhase = 0;
    int freqMin = 1, freqMax = 2;

    std::vector<std::string> lines() const {
        std::vector<std::string> out = {"Version 1.00",
                                        fmt("Gravity %f", gravity),
                                        fmt("Velocity %f", velocity),
                                        fmt("Vrandom %f", velocityRandom),
                                        "Lifespan " + std::to_string(lifespan),
                                        fmt("Lrandom %f", lifespanRandom),
                                        fmt("Birthrate %f", birthrate),
                                        fmt("StartFrame %f", startFrame),
                                        "Style " + std::to_string(style),
                                        "InheritVelocity " + std::to_string(inheritVelocity),
                                        "Recycle " + std::to_string(recycle),
                                        effects ? "Effects 1" : "Effects 0"};
        if (effects) {
            out.push_back(fmt3("Wind", wind[0], wind[1], wind[2]));
            out.push_back(fmt3("Gust", gust[0], gust[1], gust[2]));
            out.push_back(fmt3("Turb", turb[0], turb[1], turb[2]));
            out.push_back(fmt3("Swirl", swirlSpeed, swirlRadius, swirlPhase));
            out.push_back("Freq " + std::to_string(freqMin) + " " + std::to_string(freqMax));
        }
        return out;
    }
};

std::vector<std::string> collisionLines(double threshold, double elasticity, double roughness) {
    return {fmt("Threshold %f", threshold), fmt("Elasticity %f", elasticity), fmt("Roughness %f", roughness)};
}

std::vector<std::string> followerLines(int particle, int h, int p, int b, bool align) {
    return {"Version 1.0", std::to_string(particle), "0 0 0",
            std::to_string(h) + " " + std::to_string(p) + " " + std::to_string(b),
            std::string("Align ") + (align ? "1" : "0")};
}

struct Rgb {
    uint8_t r, g, b;
};

// Age shader data: a version byte, rest/start/end/final colours, their transparencies
// (0 opaque, 255 clear), bounce lifespan, decay rate.
struct AgeColours {
    Rgb rest{255, 255, 255}, start{255, 255, 0}, end{255, 0, 0}, final{80, 80, 80};
    uint8_t restT = 255, startT = 0, endT = 0, finalT = 255;  // unborn particles are hidden
    uint8_t bounceLifespan = 0, decayRate = 0;

    std::vector<uint8_t> data() const {
        return {1,       rest.r,  rest.g,  rest.b, start.r, start.g, start.b, end.r,          end.g,    end.b,
                final.r, final.g, final.b, restT,  startT,  endT,    finalT,  bounceLifespan, decayRate};
    }
};

LwobObject particles(const std::vector<Point> &points, const std::string &surface, Rgb base, const AgeColours &age) {
    LwobObject object = samples::pointCloud(points, surface);
    object.surfaces[0].colour(base.r, base.g, base.b).shader("ZELVAR_AgeShader", age.data());
    return object;
}

// Solid geometry: closed boxes and prisms whose faces point outward, as collision objects need.
struct Mesh {
    LwobObject object;

    int surface(const std::string &name, Rgb c) {
        Surface s;
        s.name = name;
        s.colour(c.r, c.g, c.b);
        object.surfaces.push_back(s);
        return static_cast<int>(object.surfaces.size());
    }
    uint16_t point(double x, double y, double z) {
        object.points.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
        return static_cast<uint16_t>(object.points.size() - 1);
    }
    // Orders the face so that (v1 - v0) x (v2 - v0) points away from `inside`.
    void face(std::vector<uint16_t> idx, const Point &inside, int surface) {
        const Point &a = object.points[idx[0]];
        const Point &b = object.points[idx[1]];
        const Point &c = object.points[idx[2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double out[3] = {a[0] - inside[0], a[1] - inside[1], a[2] - inside[2]};
        if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0) std::reverse(idx.begin() + 1, idx.end());
        object.polygons.push_back({idx, static_cast<int16_t>(surface)});
    }
    void box(double x0, double y0, double z0, double x1, double y1, double z1, int surface) {
        uint16_t p[8];
        for (int i = 0; i < 8; ++i) p[i] = point(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
        const Point mid = {static_cast<float>((x0 + x1) / 2), static_cast<float>((y0 + y1) / 2),
                           static_cast<float>((z0 + z1) / 2)};
        face({p[0], p[1], p[3], p[2]}, mid, surface);  // z0
        face({p[4], p[5], p[7], p[6]}, mid, surface);  // z1
        face({p[0], p[1], p[5], p[4]}, mid, surface);  // y0
        face({p[2], p[3], p[7], p[6]}, mid, surface);  // y1
        face({p[0], p[2], p[6], p[4]}, mid, surface);  // x0
        face({p[1], p[3], p[7], p[5]}, mid, surface);  // x1
    }
};

// A five-pointed star outline in the x-y plane, outer radius r.
std::vector<std::pair<double, double>> starOutline(double r) {
    std::vector<std::pair<double, double>> outline;
    for (int i = 0; i < 10; ++i) {
        const double a = pi / 2 + i * pi / 5;
        const double radius = i % 2 == 0 ? r : r * 0.4;
        outline.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return outline;
}

// The star as a closed solid of depth d: each point of the star is a triangular wedge prism,
// and the pentagon in the middle a prism of its own, so every face is flat and convex.
LwobObject star(double r, double d, Rgb colour) {
    Mesh m;
    const int s = m.surface("Star", colour);
    const auto outline = starOutline(r);
    auto prism = [&](const std::vector<std::pair<double, double>> &poly) {
        double cx = 0, cy = 0;
        for (auto [x, y] : poly) cx += x / poly.size(), cy += y / poly.size();
        const Point inside = {static_cast<float>(cx), static_cast<float>(cy), 0.0f};
        std::vector<uint16_t> front, back;
        for (auto [x, y] : poly) front.push_back(m.point(x, y, -d / 2));
        for (auto [x, y] : poly) back.push_back(m.point(x, y, d / 2));
        m.face(front, inside, s);
        m.face(back, inside, s);
        for (size_t i = 0; i < poly.size(); ++i) {
            const size_t j = (i + 1) % poly.size();
            m.face({front[i], front[j], back[j], back[i]}, inside, s);
        }
    };
    std::vector<std::pair<double, double>> pentagon;
    for (int i = 1; i < 10; i += 2) pentagon.push_back(outline[i]);
    prism(pentagon);
    for (int i = 0; i < 10; i += 2) prism({outline[(i + 9) % 10], outline[i], outline[i + 1]});
    return m.object;
}

constexpr int glyphW = 5, glyphH = 7;
const char *const glyphs[6][glyphH] = {
    {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"},  // Z
    {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"},  // E
    {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"},  // L
    {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "},  // V
    {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"},  // A
    {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"},  // R
};
constexpr int logoW = 6 * (glyphW + 1) - 1, logoH = glyphH;

// Row 0 is the top of the lettering.
bool logoSet(int x, int y) {
    if (x < 0 || y < 0 || x >= logoW || y >= logoH) return false;
    const int g = x / (glyphW + 1), gx = x % (glyphW + 1);
    return gx < glyphW && glyphs[g][y][gx] == '#';
}

constexpr double cell = 0.25;  // logo cell size in object units
double logoX(double x) { return (x - logoW / 2.0) * cell; }
double logoY(double y) { return (logoH - y) * cell; }

// Solid letters standing on y = 0: one box per horizontal run of set cells.
LwobObject logoSolid() {
    Mesh m;
    const int s = m.surface("Lettering", {230, 180, 40});
    for (int y = 0; y < logoH; ++y) {
        for (int x = 0; x < logoW;) {
            if (!logoSet(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (logoSet(end, y)) ++end;
            m.box(logoX(x), logoY(y + 1), -0.3, logoX(end), logoY(y), 0.3, s);
            x = end;
        }
    }
    return m.object;
}

// Three by three particles on the face of every set cell.
std::vector<Point> logoPoints() {
    std::vector<Point> points;
    for (int y = 0; y < logoH; ++y)
        for (int x = 0; x < logoW; ++x)
            if (logoSet(x, y))
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i)
                        points.push_back({static_cast<float>(logoX(x + (i + 0.5) / 3)),
                                          static_cast<float>(logoY(y + (j + 0.5) / 3)), 0.0f});
    return points;
}

// Baseline RGB TIFF, uncompressed, one strip: the lettering in gold on deep blue, 4 pixels a cell.
std::vector<uint8_t> logoTiff() {
    const int scale = 4, border = 2;
    const uint32_t w = (logoW + 2 * border) * scale, h = (logoH + 2 * border) * scale;
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool set = logoSet(static_cast<int>(x / scale) - border, static_cast<int>(y / scale) - border);
            const Rgb c = set ? Rgb{235, 185, 40} : Rgb{10, 30, 90};
            pixels.insert(pixels.end(), {c.r, c.g, c.b});
        }
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    auto u16 = [&](uint32_t v) {
        out.push_back(v & 0xff);
        out.push_back((v >> 8) & 0xff);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    const uint16_t entries = 12;
    const uint32_t ifd = 8, extra = ifd + 2 + entries * 12 + 4;
    const uint32_t bitsAt = extra, xresAt = extra + 6, yresAt = extra + 14, dataAt = extra + 22;
    u32(ifd);
    u16(entries);
    auto tag = [&](uint16_t id, uint16_t type, uint32_t count, uint32_t value) {
        u16(id);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else
            u32(value);
    };
    tag(256, 4, 1, w);  // ImageWidth
    tag(257, 4, 1, h);  // ImageLength
    tag(258, 3, 3, bitsAt);  // BitsPerSample 8, 8, 8
    tag(259, 3, 1, 1);  // no compression
    tag(262, 3, 1, 2);  // RGB
    tag(273, 4, 1, dataAt);  // StripOffsets
    tag(277, 3, 1, 3);  // SamplesPerPixel
    tag(278, 4, 1, h);  // RowsPerStrip
    tag(279, 4, 1, static_cast<uint32_t>(pixels.size()));  // StripByteCounts
    tag(282, 5, 1, xresAt);  // XResolution
    tag(283, 5, 1, yresAt);  // YResolution
    tag(296, 3, 1, 2);  // inches
    u32(0);  // no further directory
    u16(8);
    u16(8);
    u16(8);
    u32(72);
    u32(1);
    u32(72);
    u32(1);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A small upward cap of directions: a spherical spray sends each particle out along its point.
std::vector<Point> cap(int n, double radius, double minElevation, uint32_t seed) {
    Scatter rnd(seed);
    std::vector<Point> points;
    const double golden = pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double e = (minElevation + (90.0 - minElevation) * rnd.unit()) * pi / 180.0;
        const double a = golden * i;
        points.push_back({static_cast<float>(radius * std::cos(e) * std::cos(a)),
                          static_cast<float>(radius * std::sin(e)),
                          static_cast<float>(radius * std::cos(e) * std::sin(a))});
    }
    return points;
}

// Points spread evenly over a sphere. Neighbouring indices lie far apart, so the first few
// particles (the ones followers ride on) fly off in different directions.
std::vector<Point> ball(int n, double radius) {
    std::vector<Point> points;
    const double golden = pi * (3.0 - std::sqrt(5.0));
    for (int k = 0; k < n; ++k) {
        const int i = (k * 37) % n;
        const double y = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1.0 - y * y), a = golden * i;
        points.push_back({static_cast<float>(radius * r * std::cos(a)), static_cast<float>(radius * y),
                          static_cast<float>(radius * r * std::sin(a))});
    }
    return points;
}

std::vector<Point> blob(int n, double radius, double cx, double cy, double cz, uint32_t seed) {
    Scatter rnd(seed);
    std::vector<Point> points;
    while (static_cast<int>(points.size()) < n) {
        const double x = rnd.between(-1, 1), y = rnd.between(-1, 1), z = rnd.between(-1, 1);
        if (x * x + y * y + z * z > 1) continue;
        points.push_back({static_cast<float>(cx + radius * x), static_cast<float>(cy + radius * y),
                          static_cast<float>(cz + radius * z)});
    }
    return points;
}

// Match lying along +x with its head at the origin; the flame's points sit around the head.
LwobObject match() {
    Mesh m;
    const int wood = m.surface("MatchWood", {200, 160, 100});
    const int head = m.surface("MatchHead", {170, 20, 20});
    m.box(0.05, -0.025, -0.025, 1.2, 0.025, 0.025, wood);
    m.box(-0.06, -0.04, -0.04, 0.06, 0.04, 0.04, head);
    return m.object;
}

// Cigarette along +x with its lit tip at the origin.
LwobObject cigarette() {
    Mesh m;
    const int tip = m.surface("Ember", {255, 90, 20});
    const int paper = m.surface("Paper", {240, 240, 235});
    const int filter = m.surface("Filter", {210, 140, 60});
    m.box(0.0, -0.04, -0.04, 0.04, 0.04, 0.04, tip);
    m.box(0.04, -0.04, -0.04, 0.8, 0.04, 0.04, paper);
    m.box(0.8, -0.04, -0.04, 1.05, 0.04, 0.04, filter);
    return m.object;
}

// The ground: a wide slab whose top is y = 0.
LwobObject lowGround() {
    Mesh m;
    m.box(-12, -0.5, -12, 12, 0, 12, m.surface("Ground", {70, 110, 60}));
    return m.object;
}

// Four steps going down towards +z; the top one meets the lip of the falls at z = 0.
constexpr int stepCount = 4;
constexpr double stepRise = 0.6, stepRun = 0.6, stepTop = 2.4;
LwobObject steps() {
    Mesh m;
    const int s = m.surface("Stone", {130, 125, 120});
    for (int k = 0; k < stepCount; ++k)
        m.box(-2, 0, 0.3 + k * stepRun, 2, stepTop - k * stepRise, 0.3 + (k + 1) * stepRun, s);
    return m.object;
}

// The cliff the water pours from, behind the steps, and the pool at their foot.
LwobObject cliff() {
    Mesh m;
    m.box(-2.5, 0, -1.5, 2.5, 3.1, 0.0, m.surface("Cliff", {95, 85, 80}));
    // Water that comes to rest on the ground lies just under the pool's surface.
    m.box(-2.5, -0.2, 0.3 + stepCount * stepRun, 2.5, 0.01, 0.3 + stepCount * stepRun + 2.5,
          m.surface("Pool", {30, 70, 140}));
    return m.object;
}

// Points along the lip of the falls, 3.9 units wide, in a shallow band.
std::vector<Point> lip(int n) {
    Scatter rnd(7);
    std::vector<Point> points;
    // Scattered along the lip in index order, so births spread over its whole width.
    for (int i = 0; i < n; ++i)
        points.push_back({static_cast<float>(-1.9 + 3.8 * ((i * 337) % n + rnd.unit()) / n),
                          static_cast<float>(rnd.between(-0.03, 0.03)), static_cast<float>(rnd.between(-0.03, 0.03))});
    return points;
}

struct Objects {
    AgeColours water, hot, flame, smoke, falls, logo;
};

Objects ageColours() {
    Objects o;
    o.water.start = {200, 230, 255};
    o.water.end = {40, 110, 230};
    o.water.final = {20, 60, 160};
    o.water.finalT = 200;
    o.hot.start = {255, 255, 220};
    o.hot.end = {255, 150, 20};
    o.hot.final = {160, 20, 0};
    o.hot.endT = 40;
    o.flame.start = {255, 240, 120};
    o.flame.end = {230, 50, 0};
    o.flame.final = {60, 20, 10};
    o.flame.endT = 120;
    o.smoke.start = {190, 190, 195};
    o.smoke.end = {120, 120, 125};
    o.smoke.final = {90, 90, 90};
    o.smoke.startT = 90;
    o.smoke.endT = 200;
    // The falls colour from each bounce on: white spray fading into blue over 20 frames.
    o.falls.start = {245, 250, 255};
    o.falls.end = {70, 140, 230};
    o.falls.final = {70, 140, 230};
    o.falls.finalT = 60;
    o.falls.bounceLifespan = 1;
    o.falls.decayRate = 20;
    // The logo shows in its rest colour until its particles are born.
    o.logo.rest = {250, 200, 60};
    o.logo.restT = 0;
    o.logo.start = {255, 230, 120};
    o.logo.end = {255, 90, 30};
    o.logo.final = {120, 30, 10};
    return o;
}

void writeObjects(const std::string &dir) {
    const Objects c = ageColours();
    auto put = [&](const char *name, const LwobObject &object) {
        samples::writeFile(dir + "/" + name, samples::encodeLwob(object));
    };
    put("5star.lwo", star(0.5, 0.18, {255, 215, 40}));
    put("cig.lwo", cigarette());
    put("cigsmoke.lwo", particles(blob(300, 0.025, 0, 0, 0, 3), "Smoke", {180, 180, 180}, c.smoke));
    put("falls.lwo", particles(lip(700), "Water", {150, 200, 255}, c.falls));
    put("lowgnd.lwo", lowGround());
    put("match.lwo", match());
    put("mfire.lwo", particles(blob(400, 0.05, 0, 0.02, 0, 5), "Flame", {255, 160, 40}, c.flame));
    put("p-100.lwo", particles(ball(100, 0.1), "Spark", {255, 220, 120}, c.hot));
    put("p-1k.lwo", particles(cap(1000, 0.1, 55, 11), "Droplet", {120, 170, 255}, c.water));
    put("plogo.lwo", particles(logoPoints(), "LogoDust", {250, 200, 60}, c.logo));
    samples::writeFile(dir + "/slogo.tif", logoTiff());
    put("zelvar.lwo", logoSolid());
    put("steps.lwo", steps());
    put("wfall.lwo", cliff());
}

Key at(double x, double y, double z, int frame = 0) {
    Key k;
    k.x = x;
    k.y = y;
    k.z = z;
    k.frame = frame;
    return k;
}

void finish(SceneText &scene, const Key &eye) {
    scene.light("Light", {samples::Key{0, 0, 0, 60, 30, 0}});
    scene.camera({eye});
}

void collider(SceneText &scene, const char *object, const Key &place, double threshold, double elasticity,
              double roughness) {
    scene.loadObject(std::string("objects\\") + object).objectMotion({place});
    scene.plugin("DisplacementHandler", 1, "ZELVAR_Collide", collisionLines(threshold, elasticity, roughness));
}

void emitter(SceneText &scene, const char *object, const std::vector<Key> &keys, const Emitter &e) {
    scene.loadObject(std::string("objects\\") + object).objectMotion(keys);
    scene.plugin("DisplacementHandler", 1, "ZELVAR", e.lines());
}

void prop(SceneText &scene, const char *object, const Key &place) {
    scene.loadObject(std::string("objects\\") + object).objectMotion({place});
}

// A fountain: a recycling spray from a nozzle at the ground, splashing back off it.
std::string fountainScene() {
    SceneText s(0, 120);
    collider(s, "lowgnd.lwo", at(0, 0, 0), 0.8, 0.3, 0.25);
    Emitter e;
    e.velocity = 6.5;
    e.velocityRandom = 0.15;
    e.lifespan = 60;
    e.lifespanRandom = 0.3;
    e.birthrate = 12;
    e.startFrame = 0;
    e.style = 1;
    e.recycle = 1;
    emitter(s, "p-1k.lwo", {at(0, 0.05, 0)}, e);
    finish(s, samples::lookAt(0, 3.0, -11, 0, 2.2, 0));
    return s.text();
}

// Fire: flames rising from a match head, blown about by turbulence.
std::string fireScene() {
    SceneText s(0, 90);
    Key stick = at(0, 1.0, 0);
    stick.b = 20;
    prop(s, "match.lwo", stick);
    Emitter e;
    e.gravity = -2.5;
    e.velocity = 0.35;
    e.velocityRandom = 0.8;
    e.lifespan = 18;
    e.lifespanRandom = 0.5;
    e.birthrate = 15;
    e.startFrame = 0;
    e.style = 1;
    e.recycle = 1;
    e.effects = true;
    e.wind[0] = 0.15;
    e.turb[0] = 0.08;
    e.turb[1] = 0.05;
    e.turb[2] = 0.08;
    e.freqMin = 2;
    e.freqMax = 4;
    emitter(s, "mfire.lwo", {at(0, 1.0, 0)}, e);
    finish(s, samples::lookAt(0.3, 1.4, -3.2, 0.3, 1.3, 0));
    return s.text();
}

// Smoke curling up from a cigarette resting in the air, carried off by a breeze.
std::string smokeScene() {
    SceneText s(0, 150);
    prop(s, "cig.lwo", at(0, 1.0, 0));
    Emitter e;
    e.gravity = -0.5;
    e.velocity = 0.12;
    e.velocityRandom = 0.6;
    e.lifespan = 90;
    e.lifespanRandom = 0.2;
    e.birthrate = 3;
    e.startFrame = 0;
    e.style = 1;
    e.recycle = 1;
    e.effects = true;
    e.wind[0] = -0.12;
    e.gust[0] = 0.2;
    e.gust[2] = 0.1;
    e.turb[0] = 0.15;
    e.turb[1] = 0.05;
    e.turb[2] = 0.15;
    e.swirlSpeed = 2;
    e.swirlRadius = 0.06;
    e.swirlPhase = 37;
    e.freqMin = 1;
    e.freqMax = 3;
    emitter(s, "cigsmoke.lwo", {at(0, 1.0, 0)}, e);
    finish(s, samples::lookAt(-0.3, 1.8, -4.5, -0.3, 1.8, 0));
    return s.text();
}

// Snow: flakes let go from a wide sheet overhead drift down in the wind and settle on the ground.
std::string snowScene() {
    SceneText s(0, 180);
    collider(s, "lowgnd.lwo", at(0, 0, 0), 5.0, 0.0, 0.0);
    Key sheet = at(0, 6, 0);
    sheet.sx = 80;
    sheet.sz = 80;  // the cap of p-1k spread over 16 by 16 units
    Emitter e;
    // A lifespan far beyond the scene keeps the flakes near the droplets' pale start colour.
    e.gravity = 1.2;
    e.velocity = 0.0;
    e.velocityRandom = 0.0;
    e.lifespan = 3000;
    e.lifespanRandom = 0.0;
    e.birthrate = 8;
    e.startFrame = 0;
    e.style = 3;
    e.effects = true;
    e.wind[0] = 0.3;
    e.wind[2] = 0.1;
    e.gust[0] = 0.6;
    e.gust[2] = 0.4;
    e.turb[0] = 0.3;
    e.turb[2] = 0.3;
    e.swirlSpeed = 1.5;
    e.swirlRadius = 0.15;
    e.swirlPhase = 53;
    emitter(s, "p-1k.lwo", {sheet}, e);
    finish(s, samples::lookAt(0, 2.5, -14, 0, 1.5, 0));
    return s.text();
}

// A star burst: a hundred sparks thrown out at once, with five stars riding on sparks.
std::string starScene() {
    SceneText s(0, 60);
    Emitter e;
    e.gravity = 1.5;
    e.velocity = 4.0;
    e.velocityRandom = 0.3;
    e.lifespan = 45;
    e.lifespanRandom = 0.3;
    e.birthrate = 200;
    e.startFrame = 5;
    e.style = 1;
    emitter(s, "p-100.lwo", {at(0, 3, 0)}, e);
    // Followers come after the emitter: they need an emitter to ride on.
    for (int i = 0; i < 5; ++i) {
        prop(s, "5star.lwo", at(0, 3, 0));
        s.plugin("ItemMotionHandler", 1, "ZELVAR_Motion", followerLines(i, 0, 0, 12, false));
    }
    finish(s, samples::lookAt(0, 3, -12, 0, 2.5, 0));
    return s.text();
}

// Trails: an emitter flying a loop leaves a swirling ribbon of short-lived particles behind it.
std::string trailScene() {
    SceneText s(0, 120);
    std::vector<Key> loop;
    for (int i = 0; i <= 8; ++i) {
        const double a = i * pi / 4;
        loop.push_back(at(3 * std::sin(a), 2.5 + std::sin(2 * a), 2 * std::cos(a) - 2, i * 15));
    }
    Emitter e;
    e.gravity = 0.3;
    e.velocity = 0.3;
    e.velocityRandom = 1.0;
    e.lifespan = 30;
    e.lifespanRandom = 0.3;
    e.birthrate = 12;
    e.startFrame = 0;
    e.style = 1;
    e.recycle = 1;
    e.effects = true;
    e.swirlSpeed = 6;
    e.swirlRadius = 0.2;
    e.swirlPhase = 10;
    emitter(s, "p-1k.lwo", loop, e);
    finish(s, samples::lookAt(0, 3, -12, 0, 2.5, -1));
    return s.text();
}

// A waterfall: water shot over a lip tumbles down four stone steps into a pool.
std::string waterfallScene() {
    SceneText s(0, 150);
    collider(s, "steps.lwo", at(0, 0, 0), 0.2, 0.55, 0.3);
    collider(s, "lowgnd.lwo", at(0, 0, 0), 0.6, 0.2, 0.3);
    prop(s, "wfall.lwo", at(0, 0, 0));
    Key lipKey = at(0, stepTop + 0.4, 0.15);  // just in front of the cliff face
    lipKey.p = 60;  // tips the emitter's up vector towards +z, over the steps
    Emitter e;
    e.gravity = 9.8;
    e.velocity = 2.6;
    e.velocityRandom = 0.3;
    e.lifespan = 75;
    e.lifespanRandom = 0.2;
    e.birthrate = 8;
    e.startFrame = 0;
    e.style = 3;
    e.recycle = 1;
    emitter(s, "falls.lwo", {lipKey}, e);
    finish(s, samples::lookAt(-6.5, 3.8, 7.5, 0, 1.3, 1.8));
    return s.text();
}

// Collisions: a cloud of sparks drops onto a star lying on the ground and bounces off both.
std::string collideScene() {
    SceneText s(0, 150);
    collider(s, "lowgnd.lwo", at(0, 0, 0), 0.3, 0.6, 0.1);
    Key flat = at(0, 0.36, 0);  // half the scaled depth: resting on the ground
    flat.p = 90;  // the star lies on its back
    Key big = flat;
    big.sx = big.sy = big.sz = 4;
    collider(s, "5star.lwo", big, 0.3, 0.75, 0.05);
    Key cloud = at(0, 5, 0);
    cloud.sx = cloud.sy = cloud.sz = 15;
    Emitter e;
    e.gravity = 9.8;
    e.velocity = 0.0;
    e.velocityRandom = 0.0;
    e.lifespan = 300;
    e.lifespanRandom = 0.0;
    e.birthrate = 40;
    e.startFrame = 0;
    e.style = 3;
    emitter(s, "p-100.lwo", {cloud}, e);
    finish(s, samples::lookAt(0, 10, -13, 0, 3.2, 0));
    return s.text();
}

// The logo: particles that spell the name hang above the solid lettering, then rain down on it.
std::string logoScene() {
    SceneText s(0, 120);
    collider(s, "lowgnd.lwo", at(0, 0, 0), 0.4, 0.45, 0.2);
    collider(s, "zelvar.lwo", at(0, 0, 0), 0.4, 0.5, 0.3);
    Emitter e;
    e.gravity = 6.0;
    e.velocity = 0.4;
    e.velocityRandom = 1.0;
    e.lifespan = 120;
    e.lifespanRandom = 0.0;
    e.birthrate = 25;
    e.startFrame = 20;
    e.style = 1;
    emitter(s, "plogo.lwo", {at(0, 3.2, 0)}, e);
    finish(s, samples::lookAt(0, 3.8, -13.5, 0, 2.0, 0));
    return s.text();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_package OUTDIR\n");
        return 2;
    }
    const std::string scenes = std::string(argv[1]) + "/zelvar";
    const std::string objects = scenes + "/objects";
    try {
        std::filesystem::create_directories(objects);
        writeObjects(objects);
        const std::pair<const char *, std::string> files[] = {
            {"collide.lws", collideScene()}, {"fire.lws", fireScene()},   {"fountain.lws", fountainScene()},
            {"plogo.lws", logoScene()},      {"smoke.lws", smokeScene()}, {"snow.lws", snowScene()},
            {"star.lws", starScene()},       {"trail.lws", trailScene()}, {"wfall.lws", waterfallScene()}};
        for (const auto &[name, text] : files) samples::writeFile(scenes + "/" + name, text);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gen_package: %s\n", e.what());
        return 1;
    }
    return 0;
}
