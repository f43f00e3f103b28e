// ItemMotionHandler "ZELVAR_Motion": an item rides on one particle of the first emitter.
#pragma once

#include "host/lwhost.h"

#include <cstdint>

namespace zelvar {

struct FollowerInstance {
    int32_t particleIndex = 0;  // fixed at create: the followers alive before it
    int32_t rotationRate[3] = {0, 0, 0};  // heading, pitch, bank; times the time in seconds
    int32_t rotationStart[3] = {0, 0, 0};  // heading, pitch, bank; stored only
    int32_t alignToPath = 0;  // 1: forward axis along the particle's velocity
};

// Places (and turns) the item where the follower's particle is at the access record's time.
// Leaves the item to its own motion while the first emitter has no particles built, or when
// the index lies past its particles.
void followParticle(const FollowerInstance &follower, const LWItemMotionAccess &access);

}  // namespace zelvar
