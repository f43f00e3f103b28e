// Wind, gust, turbulence and swirl offsets added to displayed particle positions.
#pragma once

#include "emitter/emitter.h"

namespace zelvar {

// Offset at `dt` seconds into the particle's current segment; zero for a non-finite dt.
Vec3 effectOffset(const EmitterInstance &inst, double dt, int particleIndex);
// Octaves freqMin, 2 freqMin, ... below freqMax; a freqMin of 0 or below sums no octaves.
float fractalNoise(float t, int latticeOffset, const EmitterInstance &inst);
float latticeNoise(float x, int latticeOffset, const EmitterInstance &inst);
// Catmull-Rom spline through `knots` at x in [0, 1]; fewer than four knots give 0.
double catmullRom(double x, int knotCount, const float *knots);

}  // namespace zelvar
