// Writing helpers shared by the sample generators: LWOB objects and LWSC scene text.
#ifndef TOOLS_SAMPLES_SAMPLE_IO_H
#define TOOLS_SAMPLES_SAMPLE_IO_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace samples {

using Point = std::array<float, 3>;

struct Polygon {
    std::vector<uint16_t> points;  // indices into LwobObject::points
    int16_t surface = 1;  // 1-based index into LwobObject::surfaces
};

struct SurfaceChunk {
    std::string id;  // four characters, e.g. "COLR", "SHDR", "SDAT"
    std::vector<uint8_t> data;
};

struct Surface {
    std::string name;
    std::vector<SurfaceChunk> chunks;  // written in order after the name

    Surface &colour(uint8_t r, uint8_t g, uint8_t b);
    // A shader plug-in: a SHDR chunk with its server name, then SDAT with its data.
    Surface &shader(const std::string &server, const std::vector<uint8_t> &data);
};

struct LwobObject {
    std::vector<Point> points;
    std::vector<Polygon> polygons;
    std::vector<Surface> surfaces;
};

// The whole file ("FORM" ... "LWOB" with PNTS, SRFS, POLS, SURF chunks), big-endian.
std::vector<uint8_t> encodeLwob(const LwobObject &object);

// One one-point polygon per point, all on surface 1 named `surfaceName`.
LwobObject pointCloud(const std::vector<Point> &points, const std::string &surfaceName);

// A closed box from (x0, y0, z0) to (x1, y1, z1), its six faces turned outward so that it is
// solid as a collision object, on surface 1 named `surfaceName`.
LwobObject box(float x0, float y0, float z0, float x1, float y1, float z1, const std::string &surfaceName);

// Writes bytes or text to `path`; throws std::runtime_error naming the file on failure.
void writeFile(const std::string &path, const std::vector<uint8_t> &bytes);
void writeFile(const std::string &path, const std::string &text);

// One key of a motion: nine channels (position, heading/pitch/bank in degrees, scaling),
// then its frame and spline settings.
struct Key {
    double x = 0, y = 0, z = 0;
    double h = 0, p = 0, b = 0;
    double sx = 1, sy = 1, sz = 1;
    int frame = 0;
    int linear = 0;
    double tension = 0, continuity = 0, bias = 0;
};

// LWSC version 1 text, built line by line in the order a scene lists its items.
class SceneText {
public:
    SceneText(int firstFrame, int lastFrame, double framesPerSecond = 30.0);

    SceneText &loadObject(const std::string &path);
    SceneText &addNullObject(const std::string &name);
    SceneText &objectMotion(const std::vector<Key> &keys, int endBehavior = 1);
    SceneText &parentObject(int objectNumber);
    SceneText &pivotPoint(double x, double y, double z);
    // A plug-in block: "Plugin <class> <n> <server>", the body lines, "EndPlugin".
    SceneText &plugin(const std::string &className, int number, const std::string &server,
                      const std::vector<std::string> &lines);
    // A light with the given motion.
    SceneText &light(const std::string &name, const std::vector<Key> &keys);
    // The camera with the given motion and zoom factor.
    SceneText &camera(const std::vector<Key> &keys, double zoomFactor = 3.2);
    SceneText &line(const std::string &text);

    const std::string &text() const { return text_; }

private:
    void motion(const char *keyword, const std::vector<Key> &keys, int endBehavior);
    std::string text_;
};

// A camera key at `eye` turned to look at `target` (heading about y, pitch about x, degrees).
Key lookAt(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ, int frame = 0);

}  // namespace samples

#endif
