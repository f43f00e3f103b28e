// The slot guard and the activation frame: what reaches the host when a slot or an activation
// throws.
#include "emitter/host_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace zelvar;

namespace {

// Runs small slots that throw, or pass a value through, inside the guard templates and checks what
// comes out. The counter shows that a slot really ran before its failure was turned into an
// answer.
int calls = 0;

LWError failingLoad(LWInstance, const LWLoadState *) {
    ++calls;
    throw std::bad_alloc();
}
LWError otherFailure(LWInstance, LWInstance) { throw std::runtime_error("not memory"); }
LWError fineSave(LWInstance inst, const LWSaveState *) { return static_cast<LWError>(inst); }
LWInstance failingCreate() { throw std::bad_alloc(); }
void failingDestroy(LWInstance) {
    ++calls;
    throw std::bad_alloc();
}
// An int is not a std::exception, so the guard has to catch more than that class family.
int32_t failingFlags(LWInstance) { throw 7; }

}  // namespace

TEST(SlotGuard, ThrownSlotsAnswerWhatTheContractHasForFailure) {
    calls = 0;
    EXPECT_STREQ("Byte my ass!", guarded<failingLoad>(nullptr, nullptr));
    EXPECT_EQ(1, calls);
    EXPECT_STREQ("Byte my ass!", guarded<otherFailure>(nullptr, nullptr));
    EXPECT_EQ(nullptr, guarded<failingCreate>());
    guarded<failingDestroy>(nullptr);
    EXPECT_EQ(2, calls);
    EXPECT_EQ(0, guarded<failingFlags>(nullptr));
    // With this policy the same failing load answers null, which a host reads as success, instead
    // of the error text.
    EXPECT_EQ(nullptr, (guarded<failingLoad, SlotFailureIgnored>(nullptr, nullptr)));
}

TEST(SlotGuard, PassesArgumentsAndResultsThrough) {
    static const char text[] = "saved";
    // Compares addresses, not characters: the very pointer must come back.
    EXPECT_EQ(text, guarded<fineSave>(const_cast<char *>(text), nullptr));
}

TEST(GuardedActivation, VersionBeforeRecordAndNothingThrownLeaves) {
    int ran = 0;
    int local = 0;
    auto body = [&] {
        ++ran;
        return AFUNC_OK;
    };
    // Both version and record are wrong here, so the answer shows which check comes first.
    EXPECT_EQ(AFUNC_BADVERSION, guardedActivation(HANDLER_VERSION + 1, nullptr, body));
    EXPECT_EQ(AFUNC_BADLOCAL, guardedActivation(HANDLER_VERSION, nullptr, body));
    EXPECT_EQ(0, ran);
    EXPECT_EQ(AFUNC_OK, guardedActivation(HANDLER_VERSION, &local, body));
    EXPECT_EQ(1, ran);
    EXPECT_EQ(AFUNC_BADLOCAL, guardedActivation(HANDLER_VERSION, &local, []() -> int32_t { throw std::bad_alloc(); }));
}
