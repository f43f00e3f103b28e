// The module-wide linear congruential generator.
#include "emitter/random.h"

namespace zelvar {

// Unsigned arithmetic wraps modulo 2^32, so the seed needs no reduction; from seed 1 the first
// draw is 41.
static uint32_t seed = 1;

void reseed(uint32_t n) { seed = n; }

int nextRandom() {
    seed = seed * 214013u + 2531011u;
    return static_cast<int>((seed >> 16) & 0x7fffu);
}

double randomFraction() { return (nextRandom() % 1000) * 0.001; }

uint32_t randomSeedValue() { return seed; }

}  // namespace zelvar
