// LWOB encoding and LWSC text for the sample generators.
#include "tools/samples/sample_io.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace samples {

// Big-endian, high byte first: 0x0102 becomes 01 02. Only the low 16 bits of v are kept, so
// callers check ranges where a larger value could occur.
static void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

static void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xffffu);
}

// The bit pattern is copied with memcpy because reading a float through an integer pointer is
// undefined behaviour. 1.0f is 0x3f800000 and is written 3f 80 00 00.
static void putFloat(std::vector<uint8_t> &out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put32(out, bits);
}

static void putId(std::vector<uint8_t> &out, const std::string &id) {
    if (id.size() != 4) throw std::invalid_argument("chunk id '" + id + "' is not four characters");
    out.insert(out.end(), id.begin(), id.end());
}

// A NUL-terminated name padded to even length.
static void putName(std::vector<uint8_t> &out, const std::string &name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    // The terminator counts towards the length: "abc" fills four bytes and needs no padding, while
    // "ab" fills three and gets a second zero.
    if ((name.size() + 1) % 2 != 0) out.push_back(0);
}

// The size field leaves out the pad byte that keeps the next chunk at an even offset. A three-byte
// body takes 12 bytes in the file, yet its size field says 3.
static void putChunk(std::vector<uint8_t> &out, const std::string &id, const std::vector<uint8_t> &body) {
    putId(out, id);
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) out.push_back(0);
}

Surface &Surface::colour(uint8_t r, uint8_t g, uint8_t b) {
    chunks.push_back({"COLR", {r, g, b, 0}});
    return *this;
}

Surface &Surface::shader(const std::string &server, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> nameBytes;
    putName(nameBytes, server);
    // The name goes in already terminated and padded, so the SHDR length written later includes
    // those zeros. SHDR has to precede its SDAT, and encodeLwob keeps the order of this list.
    chunks.push_back({"SHDR", nameBytes});
    chunks.push_back({"SDAT", data});
    return *this;
}

// The body is built first because the FORM header needs its final size. Bad input throws
// std::invalid_argument before anything is returned.
std::vector<uint8_t> encodeLwob(const LwobObject &object) {
    std::vector<uint8_t> body;
    putId(body, "LWOB");

    std::vector<uint8_t> pnts;
    for (const Point &p : object.points)
        for (float c : p) putFloat(pnts, c);
    putChunk(body, "PNTS", pnts);

    std::vector<uint8_t> srfs;
    // The order of names here defines the 1-based surface numbers that polygons refer to.
    for (const Surface &s : object.surfaces) putName(srfs, s.name);
    putChunk(body, "SRFS", srfs);

    std::vector<uint8_t> pols;
    for (const Polygon &poly : object.polygons) {
        put16(pols, static_cast<uint32_t>(poly.points.size()));
        for (uint16_t index : poly.points) {
            // Indices start at 0, so with 8 points an index of 8 is already refused.
            if (index >= object.points.size())
                throw std::invalid_argument("polygon names point " + std::to_string(index) + " of " +
                                            std::to_string(object.points.size()));
            put16(pols, index);
        }
        put16(pols, static_cast<uint16_t>(poly.surface));
    }
    putChunk(body, "POLS", pols);

    for (const Surface &s : object.surfaces) {
        std::vector<uint8_t> surf;
        putName(surf, s.name);
        for (const SurfaceChunk &c : s.chunks) {
            // Sub-chunks have a 16-bit size field, unlike the 32-bit one of top-level chunks;
            // put16 would write a length of 65536 as 0.
            if (c.data.size() > 0xffffu) throw std::invalid_argument("surface sub-chunk " + c.id + " is too long");
            putId(surf, c.id);
            put16(surf, static_cast<uint32_t>(c.data.size()));
            surf.insert(surf.end(), c.data.begin(), c.data.end());
            if (c.data.size() % 2 != 0) surf.push_back(0);
        }
        putChunk(body, "SURF", surf);
    }

    std::vector<uint8_t> file;
    putId(file, "FORM");
    // The size counts from "LWOB" onwards, without the eight bytes of the FORM id and the size
    // itself. An object with no points, surfaces or polygons has a body of 4 + 3 * 8 = 28 bytes,
    // in a file of 36. putChunk pads each chunk, so the body is even and needs no padding here.
    put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

LwobObject pointCloud(const std::vector<Point> &points, const std::string &surfaceName) {
    // Point indices are 16 bits wide: 65536 points use 0 to 65535, and one more would wrap round
    // to 0 in the cast below.
    if (points.size() > 0x10000u) throw std::invalid_argument("an object holds at most 65536 points");
    LwobObject object;
    object.points = points;
    for (size_t i = 0; i < points.size(); ++i) object.polygons.push_back({{static_cast<uint16_t>(i)}, 1});
    object.surfaces.push_back({surfaceName, {}});
    return object;
}

LwobObject box(float x0, float y0, float z0, float x1, float y1, float z1, const std::string &surfaceName) {
    LwobObject object;
    // Corners 0 to 3 go round the z0 side, and 4 to 7 repeat the same order at z1. The faces below
    // depend on this numbering.
    object.points = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                     {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    // The winding makes each face point outward when x0 < x1, y0 < y1 and z0 < z1. Swapping the
    // bounds of one axis mirrors the box and turns the faces inward.
    const std::vector<std::vector<uint16_t>> faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                      {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (const auto &f : faces) object.polygons.push_back({f, 1});
    object.surfaces.push_back({surfaceName, {}});
    return object;
}

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered data, so the single test afterwards catches a failed open, write or
    // flush.
    out.close();
    if (!out) throw std::runtime_error(path + ": cannot write the file");
}

void writeFile(const std::string &path, const std::string &text) {
    // Going through the binary overload keeps each newline a single byte on Windows too.
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Declared apart from the definition to carry the attribute, which lets the compiler check
// arguments against the format string.
static std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

static std::string format(const char *fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    // Output stops at 511 characters plus the terminator. Paths and object names are joined by
    // plain concatenation instead and have no such limit.
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

SceneText::SceneText(int firstFrame, int lastFrame, double framesPerSecond) {
    text_ = "LWSC\n1\n\n";
    text_ += format("FirstFrame %d\nLastFrame %d\nFrameStep 1\nFramesPerSecond %f\n\n", firstFrame, lastFrame,
                    framesPerSecond);
}

SceneText &SceneText::line(const std::string &text) {
    text_ += text;
    text_ += '\n';
    return *this;
}

SceneText &SceneText::loadObject(const std::string &path) { return line("LoadObject " + path); }

SceneText &SceneText::addNullObject(const std::string &name) { return line("AddNullObject " + name); }

// Writes the channel count, the key count, two lines per key and the end behaviour. The fixed 9
// must match the number of values on the first line of each key, and keys stay in the order given.
void SceneText::motion(const char *keyword, const std::vector<Key> &keys, int endBehavior) {
    text_ += format("%s (unnamed)\n  9\n  %d\n", keyword, static_cast<int>(keys.size()));
    for (const Key &k : keys) {
        text_ += format("  %g %g %g %g %g %g %g %g %g\n", k.x, k.y, k.z, k.h, k.p, k.b, k.sx, k.sy, k.sz);
        text_ += format("  %d %d %g %g %g\n", k.frame, k.linear, k.tension, k.continuity, k.bias);
    }
    text_ += format("EndBehavior %d\n", endBehavior);
}

// The text holds no object number, so call this straight after the loadObject or addNullObject it
// belongs to.
SceneText &SceneText::objectMotion(const std::vector<Key> &keys, int endBehavior) {
    motion("ObjectMotion", keys, endBehavior);
    return *this;
}

SceneText &SceneText::parentObject(int objectNumber) { return line(format("ParentObject %d", objectNumber)); }

SceneText &SceneText::pivotPoint(double x, double y, double z) { return line(format("PivotPoint %f %f %f", x, y, z)); }

SceneText &SceneText::plugin(const std::string &className, int number, const std::string &server,
                             const std::vector<std::string> &lines) {
    line(format("Plugin %s %d %s", className.c_str(), number, server.c_str()));
    for (const std::string &l : lines) line(l);
    return line("EndPlugin");
}

// Calls append in the order a scene file expects, with the motion between the light's header and
// its settings.
SceneText &SceneText::light(const std::string &name, const std::vector<Key> &keys) {
    line("");
    line("AddLight");
    line("LightName " + name);
    line("ShowLight 0 7");
    motion("LightMotion", keys, 1);
    line("LightColor 255 255 255");
    line("LgtIntensity 1.000000");
    return line("LightType 0");
}

SceneText &SceneText::camera(const std::vector<Key> &keys, double zoomFactor) {
    line("");
    line("ShowCamera 1 7");
    motion("CameraMotion", keys, 1);
    return line(format("ZoomFactor %f", zoomFactor));
}

// Bank and scaling keep the defaults of Key. If eye and target coincide, both angles come out as
// zero.
Key lookAt(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ, int frame) {
    const double pi = 3.14159265358979323846;
    double dx = targetX - eyeX, dy = targetY - eyeY, dz = targetZ - eyeZ;
    Key k;
    k.x = eyeX;
    k.y = eyeY;
    k.z = eyeZ;
    // forward = (sin h cos p, -sin p, cos h cos p)
    k.h = std::atan2(dx, dz) * 180.0 / pi;
    // Pitch is negative when looking up: from the origin to (0, 1, 1) it is -45. Using atan2 with
    // the horizontal distance also covers a target straight above, which gives -90 without
    // dividing by zero.
    k.p = -std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * 180.0 / pi;
    k.frame = frame;
    return k;
}

}  // namespace samples
