// The emitter's settings text in the host's scene: written line by line, read back by position.
#pragma once

#include "emitter/emitter.h"
#include "host/lwhost.h"

namespace zelvar {

void saveEmitterSettings(const EmitterInstance &inst, const LWSaveState &state);
// Sets `recompute` and the module's `forceRecompute`; missing or malformed values become 0.
void loadEmitterSettings(EmitterInstance &inst, const LWLoadState &state);

}  // namespace zelvar
