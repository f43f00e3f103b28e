// Particle follower server: not built yet, so the host is refused.
#include "emitter/servers.h"

namespace zelvar {

int32_t activateMotionHandler(int32_t, GlobalFunc *, void *, void *) { return AFUNC_BADLOCAL; }

}  // namespace zelvar
