// LWOB object files: reading, keeping and writing back what stage needs of them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace stage {

struct LwobSubChunk {
    std::string id;  // four characters
    std::vector<uint8_t> data;
};

struct LwobSurface {
    std::string name;
    std::vector<LwobSubChunk> chunks;  // in file order; a shader is SHDR (name) then SDAT (data)
};

struct LwobPolygon {
    std::vector<uint16_t> points;
    int surface = 1;  // from 1
    std::vector<LwobPolygon> details;  // detail polygons, stored after a negative surface number
};

struct LwobChunk {
    std::string id;
    std::vector<uint8_t> data;  // kept only for chunks stage does not interpret
};

struct LwobObject {
    std::vector<std::array<float, 3>> points;
    std::vector<LwobPolygon> polygons;
    std::vector<std::string> surfaceNames;  // SRFS
    std::vector<LwobSurface> surfaces;  // SURF chunks in file order
    std::vector<LwobChunk> layout;  // chunk order; PNTS, POLS, SRFS and SURF are written from the fields
};

// Throws StageError: "<name>: <chunk> chunk at offset <n>: <problem>".
LwobObject parseLwob(const std::vector<uint8_t> &bytes, const std::string &name);
LwobObject readLwob(const std::filesystem::path &file);
std::vector<uint8_t> encodeLwob(const LwobObject &object);
void writeLwob(const std::filesystem::path &file, const LwobObject &object);

// The shader servers of a surface, in order: name of each SHDR and the index of its SDAT chunk
// (-1 when the SHDR is not followed by one).
struct SurfaceShader {
    std::string server;
    int shdrChunk = -1;
    int sdatChunk = -1;
};
std::vector<SurfaceShader> surfaceShaders(const LwobSurface &surface);
// Sets the data of a surface's shader, adding the SDAT chunk after its SHDR when there is none.
void setShaderData(LwobSurface &surface, const SurfaceShader &shader, std::vector<uint8_t> data);
// The SURF chunk of a polygon's surface (its index in `surfaces`), matched to the SRFS name of
// its surface number, or by position when the object names none; -1 when there is none.
int polygonSurface(const LwobObject &object, const LwobPolygon &polygon);
// The surface's base colour from COLR (0 to 1), grey when it has none; TRAN as 0 to 1.
std::array<double, 3> surfaceColor(const LwobSurface *surface);
double surfaceTransparency(const LwobSurface *surface);

bool looksLikeLwob(const std::vector<uint8_t> &bytes);
std::vector<uint8_t> readBytes(const std::filesystem::path &file);
// Throws StageError "<file>: cannot write the <what>".
void writeBytes(const std::filesystem::path &file, const std::vector<uint8_t> &bytes, const std::string &what);

}  // namespace stage
