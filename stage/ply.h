// PLY polygon files: written as binary little-endian with float positions, 8-bit colours and
// integer face lists; read in any of the three encodings with any property types.
#pragma once

#include "stage/lwob.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace stage {

struct PlyMesh {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<uint8_t, 4>> colors;  // red, green, blue, alpha (255 opaque) per vertex; empty: none
    bool hasFaces = false;  // a face element stands in the file; an empty one says "no polygons"
    std::vector<std::vector<uint32_t>> faces;
    std::string comment;  // written as one comment line when not empty
};

std::vector<uint8_t> encodePly(const PlyMesh &mesh);
// Throws StageError "<name>: <place>: <problem>".
PlyMesh parsePly(const std::vector<uint8_t> &bytes, const std::string &name);
bool looksLikePly(const std::vector<uint8_t> &bytes);

// A polygon's colour and transparency, each 0 to 1.
using PolygonColor = std::array<double, 4>;
// The colours of an object's polygons from their surfaces (COLR and TRAN).
std::vector<PolygonColor> surfaceColors(const LwobObject &object);

// An object's points (or `positions`, one per point, in their place) and polygons. Each vertex
// takes the mean colour of the polygons that hold it (grey and opaque when none does). An object
// whose polygon i is the one-point polygon on point i, for every point, is written as vertices
// alone. Detail polygons follow the other faces, noted in `notes`.
PlyMesh plyFromLwob(const LwobObject &object, const std::vector<std::array<double, 3>> *positions,
                    const std::vector<PolygonColor> &colors, std::vector<std::string> *notes);
// Vertices become points; faces become polygons, or without a face element every vertex its own
// one-point polygon. One surface, `surfaceName`, in the vertices' mean colour. Throws StageError
// naming `name` for what LWOB cannot hold: a point index beyond 65535, a face of more than
// 65535 vertices or of none.
LwobObject lwobFromPly(const PlyMesh &mesh, const std::string &name, const std::string &surfaceName,
                       std::vector<std::string> *notes);

}  // namespace stage
