// The module-wide linear congruential generator. Its exact sequence is part of the stored
// behaviour: particle data are reproducible because callers reseed it at fixed points.
#pragma once

#include <cstdint>

namespace zelvar {

void reseed(uint32_t n);
int nextRandom();  // 0 to 32767
double randomFraction();  // (nextRandom() % 1000) * 0.001
uint32_t randomSeedValue();  // the current seed, for tests

}  // namespace zelvar
