// The DisplacementHandler "ZELVAR" operations of an emitter instance.
#pragma once

#include "emitter/emitter.h"
#include "host/lwhost.h"

namespace zelvar {

// Handler slots, in the host's order. They may throw std::bad_alloc; the handler record holds
// them behind the slot guard (host_guard.h).
LWInstance emitterCreate();
void emitterDestroy(LWInstance inst);
LWError emitterCopy(LWInstance from, LWInstance to);
LWError emitterLoad(LWInstance inst, const LWLoadState *state);
LWError emitterSave(LWInstance inst, const LWSaveState *state);
LWError emitterNewTime(LWInstance inst, LWItemID object, int32_t frame, double time);
void emitterEvaluate(LWInstance inst, LWDisplacementAccess *access);
int32_t emitterFlags(LWInstance inst);

// Fills the eight slots of a handler record.
void fillEmitterHandler(DisplacementHandler &handler);

// Makes (or remakes) the instance's effect settings: zero values, fresh gust seeds and noise
// lattice from the module generator reseeded with 1. Throws std::bad_alloc.
void createEffects(EmitterInstance &inst);

// Frees every segment of every particle and clears each `pathDone`, `first` and `current`.
void releasePaths(EmitterInstance &inst);

}  // namespace zelvar
