// The scene builder: writes an LWSC scene in which every particle of the edited emitter is an
// object item, keyed frame by frame or following its particle through ZELVAR_Motion.
#pragma once

#include "emitter/emitter.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zelvar {

// Writes the scene for the emitter in `editedInstance` with the module's scene settings.
// Problems go to the user through Info Messages; an empty path writes nothing.
void writeScene(const char *path);

// A particle's world position at frame f; `filePoint` is its point in the particle object,
// used while the particle is unborn. None while the emitter's particles are not built.
std::optional<Vec3> particlePositionAtFrame(EmitterInstance &inst, int frame, int index, const Vec3 &filePoint);

// Field 1: the run of letters, digits and '.' at the start of the text (maybe empty). Field 2:
// the run that starts right after the first character outside that set; none when the text
// has no such character.
std::optional<std::string> numericField(const char *text, int field);
// The decimal digits at the start of a field; 0 when there are none.
long long fieldInteger(const std::string &field);

// Items a scene holds at most.
constexpr int maxSceneItems = 999;

// The first points (at most maxSceneItems) of a particle object, in object coordinates, from a
// file open for binary reading at its start; a file without a point chunk gives none. False
// when the file is no LWOB object.
bool readParticlePoints(std::FILE *file, std::vector<Vec3> &points);

}  // namespace zelvar
