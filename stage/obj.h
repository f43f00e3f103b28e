// Wavefront OBJ objects: written here (faces, then lines, then points, one material per surface
// in a material library beside the file); read through the OBJ library Debian ships.
#pragma once

#include "stage/lwob.h"

#include <filesystem>
#include <string>
#include <vector>

namespace stage {

struct ObjText {
    std::string obj, mtl;
};

// The object as OBJ text that names `mtlName` as its material library, and that library: one
// material per surface (Kd from COLR, d from TRAN), names with blanks turned into underscores.
// Polygons of three points or more are faces, two-point ones lines, one-point ones points;
// what this changes of the object's order or detail polygons goes to `notes`.
ObjText encodeObj(const LwobObject &object, const std::string &objectName, const std::string &mtlName,
                  std::vector<std::string> *notes);
// Faces become polygons in file order, then lines (one two-point polygon per segment), then
// points (one-point polygons); each face on the surface of its material, lines and points on
// the last material the file uses. Surfaces are the library's materials in order, then
// "Default" for polygons without one. Throws StageError naming `name` for what LWOB cannot hold
// or what the library cannot read.
LwobObject parseObj(const std::string &objText, const std::string &mtlText, const std::string &name,
                    std::vector<std::string> *notes);
// The file and the material libraries its mtllib lines name, from its folder.
LwobObject readObj(const std::filesystem::path &file, std::vector<std::string> *notes);

}  // namespace stage
