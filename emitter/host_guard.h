// The one guard of every entry the host calls in the emitter module: the activations and the
// handler slots. Nothing thrown inside reaches the host; it gets the result code or text the
// contract has for the failure instead.
#pragma once

#include "emitter/texts.h"
#include "host/lwhost.h"

#include <type_traits>

namespace zelvar {

// The frame every activation shares: a version other than the host's and a missing local
// record are refused, in that order, before the body runs.
template <typename Body>
int32_t guardedActivation(int32_t version, void *local, Body body) noexcept {
    try {
        if (version != HANDLER_VERSION) return AFUNC_BADVERSION;
        if (!local) return AFUNC_BADLOCAL;
        return body();
    } catch (...) {
        return AFUNC_BADLOCAL;
    }
}

// What a slot answers when something thrown stops it (the answers themselves never throw):
// the contract's answer for the slot's result type, that is the out-of-memory text from a slot
// that returns an error text, no instance from create, nothing from the others.
struct SlotFailure {
    template <typename Result, typename... Args>
    static Result answer(Args...) noexcept {
        if constexpr (std::is_same_v<Result, LWError>)
            return textOutOfMemory;
        else if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
};

// Success: for the loads that keep the settings read so far and report nothing.
struct SlotFailureIgnored {
    template <typename Result, typename... Args>
    static Result answer(Args...) noexcept {
        return Result{};
    }
};

template <auto slot, typename Failure = SlotFailure>
struct SlotGuard;

template <typename Result, typename... Args, Result (*slot)(Args...), typename Failure>
struct SlotGuard<slot, Failure> {
    static Result call(Args... args) noexcept {
        try {
            return slot(args...);
        } catch (...) {
            return Failure::template answer<Result>(args...);
        }
    }
};

// The slot as the handler record takes it: `record.newTime = guarded<emitterNewTime>;`.
template <auto slot, typename Failure = SlotFailure>
inline constexpr auto guarded = &SlotGuard<slot, Failure>::call;

// The five slots every handler record starts with, each behind the guard.
template <auto create, auto destroy, auto copy, auto load, auto save, typename LoadFailure = SlotFailure,
          typename Record>
void fillInstanceSlots(Record &record) {
    record.create = guarded<create>;
    record.destroy = guarded<destroy>;
    record.copy = guarded<copy>;
    record.load = guarded<load, LoadFailure>;
    record.save = guarded<save>;
}

}  // namespace zelvar
