// The module frame: generator, geometry helpers, server table, host services, registry, panels.
#include "emitter/module.h"
#include "emitter/emitter_handler.h"
#include "emitter/random.h"
#include "emitter/servers.h"
#include "emitter/vecmath.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace zelvar;

// Checks the module's frame piece by piece: random draws, vector and matrix helpers, the server
// table, service acquisition, the emitter list and the panels. The first tests call plain
// functions and need no host. The tests on the Module fixture each get a new EmitterHost whose
// services are not yet acquired, so a test that needs them calls host.activateEmitter() first.
// Outcomes are read from moduleState, from module globals such as editedInstance and
// secondsPerFrame, and from the boxes, beeps and dialogs the seam recorded.
TEST(Random, FirstValuesAfterReseedOne) {
    reseed(1);
    // By the reference formula, seed 1 steps to 1 * 214013 + 2531011 = 2745024, and shifting that
    // right by 16 bits leaves 41.
    EXPECT_EQ(41, nextRandom());
    EXPECT_EQ(18467, nextRandom());
    EXPECT_EQ(6334, nextRandom());
}

TEST(Random, FractionIsThousandthsOfTheDraw) {
    reseed(7);
    int r = nextRandom();
    // Reseeding replays the same draw, so both sides rest on one number: seed 7 draws 61, and the
    // fraction is 0.061.
    reseed(7);
    EXPECT_DOUBLE_EQ((r % 1000) * 0.001, randomFraction());
}

TEST(VecMath, TransformPoint) {
    Vec3 p{1.5, -2, 3};
    Vec3 same = transformPoint(p, identity());
    EXPECT_EQ(1.5, same.x);
    EXPECT_EQ(-2, same.y);
    EXPECT_EQ(3, same.z);

    Mat4 move = identity();
    // Points are row vectors, so the translation sits in the fourth row: 1.5 + 10, -2 + 20 and 3 -
    // 30 give the values below.
    move.m[3][0] = 10;
    move.m[3][1] = 20;
    move.m[3][2] = -30;
    Vec3 moved = transformPoint(p, move);
    EXPECT_EQ(11.5, moved.x);
    EXPECT_EQ(18, moved.y);
    EXPECT_EQ(-27, moved.z);

    // w = 2 divides the result.
    Mat4 half = identity();
    half.m[3][3] = 2;
    EXPECT_EQ(0.75, transformPoint(p, half).x);
}

TEST(VecMath, PlacementRowsAreItemAxes) {
    // A quarter turn about y: right = -z... any rows: x' = x right + y up + z forward + t.
    Mat4 m = placementMatrix({0, 0, -1}, {0, 2, 0}, {1, 0, 0}, {5, 6, 7});
    // For the point (1, 1, 1) each result is a column sum: x = 0 + 0 + 1 + 5, y = 0 + 2 + 0 + 6, z
    // = -1 + 0 + 0 + 7. The up axis of length 2 counts in full, so the axes are not normalised on
    // the way in.
    Vec3 q = transformPoint({1, 1, 1}, m);
    EXPECT_EQ(6, q.x);
    EXPECT_EQ(8, q.y);
    EXPECT_EQ(6, q.z);
    Mat4 product = multiply(m, identity());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], product.m[i][j]) << i << "," << j;
}

TEST(VecMath, ZeroVectorsStayZero) {
    // Dividing by a zero length would give NaN, which compares unequal to 0 and would fail here.
    Vec3 n = normalise({});
    EXPECT_EQ(0, length(n));
    EXPECT_EQ(0, length(setLength({}, 5)));
    EXPECT_DOUBLE_EQ(5, length(setLength({3, 4, 0}, 5)));
    Vec3 c = cross({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(1, c.z);
}

class Module : public ::testing::Test {
protected:
    // Built anew for each test. notYet leaves the service pointers empty, so that a test can watch
    // the module ask for them.
    emittertest::EmitterHost host{emittertest::Services::notYet};
};

TEST_F(Module, ServerTableInOrder) {
    // Other tests pick servers by position: handlers at 0, 2, 4 and 6, panels at 1, 3 and 7.
    // Reordering the table means changing those indices too.
    const char *expected[][2] = {
        {"DisplacementHandler", "ZELVAR"},
        {"DisplacementInterface", "ZELVAR"},
        {"DisplacementHandler", "ZELVAR_Collide"},
        {"DisplacementInterface", "ZELVAR_Collide"},
        {"ShaderHandler", "ZELVAR_AgeShader"},
        {"ShaderInterface", "ZELVAR_AgeShader"},
        {"ItemMotionHandler", "ZELVAR_Motion"},
        {"ItemMotionInterface", "ZELVAR_Motion"},
        {"Global", "ZELVAR_Server"},
    };
    for (int i = 0; i < 9; ++i) {
        EXPECT_STREQ(expected[i][0], serverTable[i].className) << i;
        EXPECT_STREQ(expected[i][1], serverTable[i].name) << i;
        EXPECT_NE(nullptr, serverTable[i].activate) << i;
    }
    // The null class name ends the table; loops over it stop there instead of using a count.
    EXPECT_EQ(nullptr, serverTable[9].className);
}

TEST_F(Module, StartValues) {
    ASSERT_NE(nullptr, moduleState);
    EXPECT_EQ(100, moduleState->maxBounces);
    EXPECT_EQ(1000, moduleState->maxFrames);
    // The bounds start inside out, minimum above maximum, so the first ordinary point merged in by
    // min and max replaces both.
    EXPECT_EQ(1e6, moduleState->boundsMin.y);
    EXPECT_EQ(-1e6, moduleState->boundsMax.x);
    EXPECT_EQ(nullptr, moduleState->messages);
    EXPECT_EQ(nullptr, moduleState->emitters);
    // A second startup returns the record that already exists rather than a new one.
    EXPECT_EQ(moduleState, moduleStartup(nullptr));
}

TEST_F(Module, GlobalServerWantsTheExactName) {
    struct Case {
        const char *name;
        int32_t result;
    } cases[] = {
        {"ZELVAR_Server", AFUNC_OK},        {"ZELVAR_Serve", AFUNC_BADLOCAL},  {"ZELVAR_Server2", AFUNC_BADLOCAL},
        {"ZELVAR_Server ", AFUNC_BADLOCAL}, {"zelvar_server", AFUNC_BADLOCAL}, {"", AFUNC_BADLOCAL},
    };
    for (const Case &c : cases) {
        GlobalRequest request{c.name, nullptr};
        EXPECT_EQ(c.result, activateGlobalServer(HANDLER_VERSION, nullptr, &request, moduleState)) << c.name;
        // A refused request must leave data null, so a caller cannot pick up the record by
        // ignoring the result.
        EXPECT_EQ(c.result == AFUNC_OK ? moduleState : nullptr, request.data) << c.name;
    }
    EXPECT_EQ(AFUNC_BADLOCAL, activateGlobalServer(HANDLER_VERSION, nullptr, nullptr, moduleState));
}

TEST_F(Module, ServicesAreAskedForOnceInOrder) {
    int32_t result = -1;
    DisplacementHandler h = host.activateEmitter(&result);
    EXPECT_EQ(AFUNC_OK, result);
    std::vector<std::string> order = {LWMESSAGES_NAME, LWOBJECTINFO_NAME, HOSTDISPLAYINFO_NAME,
                                      LWITEMINFO_NAME, LWFILEREQ_NAME,    LWSCENEINFO_NAME};
    EXPECT_EQ(order, host.asked);
    EXPECT_DOUBLE_EQ(1.0 / 30, secondsPerFrame);
    LWInstance made = h.create();
    EXPECT_EQ(made, moduleState->emitters);
    EXPECT_EQ(1, h.flags(made));
    h.destroy(made);
    EXPECT_EQ(nullptr, moduleState->emitters);

    // A later activation asks for nothing and keeps the frame duration of the first.
    host.asked.clear();
    // Had the rate been read again, the frame duration would become 0.04 instead of staying at
    // 1/30.
    host.framesPerSecond = 25;
    host.activateEmitter(&result);
    EXPECT_EQ(AFUNC_OK, result);
    EXPECT_TRUE(host.asked.empty());
    EXPECT_DOUBLE_EQ(1.0 / 30, secondsPerFrame);
}

TEST_F(Module, MissingServiceRefusesAndIsAskedForAgain) {
    for (const char *name : {LWMESSAGES_NAME, LWOBJECTINFO_NAME, HOSTDISPLAYINFO_NAME, LWITEMINFO_NAME, LWFILEREQ_NAME,
                             LWSCENEINFO_NAME}) {
        host.missing.clear();
        host.missing[name] = true;
        int32_t result = -1;
        host.activateEmitter(&result);
        EXPECT_EQ(AFUNC_BADGLOBAL, result) << name;
        // The list keeps growing through the loop, so the last entry is the one that tells where
        // this activation stopped. With the file request missing, for example, four services were
        // answered before it, and still none may count as acquired.
        EXPECT_EQ(name, host.asked.back()) << "asking stops at the first missing one";
        // Nothing half-acquired: the next activation does not pass on missing services.
        EXPECT_EQ(nullptr, moduleState->messages) << name;
        host.activateEmitter(&result);
        EXPECT_EQ(AFUNC_BADGLOBAL, result) << name;
    }
    host.missing.clear();
    int32_t result = -1;
    host.activateEmitter(&result);
    EXPECT_EQ(AFUNC_OK, result);
}

namespace {

// Room for what any server gets as its local record.
union LocalRecord {
    DisplacementHandler displacement;
    ShaderHandler shader;
    ItemMotionHandler motion;
    GlobalRequest request;
    unsigned char bytes[sizeof(ShaderHandler)];
};

bool allZero(const LocalRecord &record) {
    for (unsigned char b : record.bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace

// Every server checks the version first, then the local record, whatever else it needs.
TEST_F(Module, EveryServerRefusesAnotherVersionAndAMissingRecord) {
    static_assert(sizeof(LocalRecord) == sizeof(ShaderHandler), "the shader record is the largest");
    LWInstance emitter = emitterCreate();  // the motion handler would refuse without one
    for (int i = 0; serverTable[i].className; ++i) {
        const ServerRecord &server = serverTable[i];
        const std::string name = std::string(server.className) + " " + server.name;
        for (int32_t version : {0, HANDLER_VERSION + 1, -1, INT32_MAX}) {
            LocalRecord record;
            // Empty braces would promise to initialise just the first member; memset clears every
            // byte that allZero looks at.
            std::memset(&record, 0, sizeof record);
            // Panels take an instance pointer in this argument, not a record to fill, so the
            // version has to be refused before anything is read through it.
            EXPECT_EQ(AFUNC_BADVERSION, server.activate(version, host.global(), &record, moduleState))
                << name << " version " << version;
            EXPECT_TRUE(allZero(record)) << name << " version " << version;
        }
        EXPECT_EQ(AFUNC_BADLOCAL, server.activate(HANDLER_VERSION, host.global(), nullptr, moduleState)) << name;
        // Nothing clears these logs during the loop, so one service request, box or dialog from
        // any server so far would show here.
        EXPECT_TRUE(host.asked.empty()) << name;
        EXPECT_TRUE(host.seam.boxes.empty()) << name;
        EXPECT_TRUE(host.seam.dialogs.empty()) << name;
    }
    emitterDestroy(emitter);
}

// The four handlers answer the host's version by filling their records.
TEST_F(Module, EveryHandlerTakesTheHostsVersion) {
    // Entry 6, the motion handler, refuses while the emitter list is empty.
    LWInstance emitter = emitterCreate();
    for (int i : {0, 2, 4, 6}) {
        const ServerRecord &server = serverTable[i];
        LocalRecord record;
        std::memset(&record, 0, sizeof record);
        EXPECT_EQ(AFUNC_OK, server.activate(HANDLER_VERSION, host.global(), &record, moduleState)) << server.name;
        EXPECT_FALSE(allZero(record)) << server.name;
    }
    emitterDestroy(emitter);
}

TEST_F(Module, MotionHandlerNeedsAnEmitter) {
    ItemMotionHandler h{};
    EXPECT_EQ(AFUNC_BADLOCAL, serverTable[6].activate(HANDLER_VERSION, host.global(), &h, moduleState));
    ASSERT_EQ(1u, host.seam.boxes.size());
    EXPECT_EQ("You must create a particle instance first", host.seam.boxes[0].text);
    EXPECT_EQ(BoxStyle::SystemModalError, host.seam.boxes[0].style);

    // The same call now succeeds; the one thing that changed is that the list has an emitter.
    LWInstance e = emitterCreate();
    EXPECT_EQ(AFUNC_OK, serverTable[6].activate(HANDLER_VERSION, host.global(), &h, moduleState));
    EXPECT_NE(nullptr, h.create);
    emitterDestroy(e);
}

TEST_F(Module, RegistryAppendsAtTailAndUnlinks) {
    auto *a = static_cast<EmitterInstance *>(emitterCreate());
    auto *b = static_cast<EmitterInstance *>(emitterCreate());
    auto *c = static_cast<EmitterInstance *>(emitterCreate());
    EXPECT_EQ(a, moduleState->emitters);
    EXPECT_EQ(b, a->next);
    EXPECT_EQ(c, b->next);
    emitterDestroy(b);
    // Removing the middle entry joins its neighbours; removing the head below moves the list's
    // start to c.
    EXPECT_EQ(c, a->next);
    emitterDestroy(a);
    EXPECT_EQ(c, moduleState->emitters);
    EXPECT_EQ(nullptr, c->next);
}

TEST_F(Module, FindEmitterByObject) {
    // The addresses alone serve as item ids, so the values are never set or read.
    int itemA, itemB, unknown;
    EXPECT_EQ(nullptr, findEmitter(&unknown));
    auto *a = static_cast<EmitterInstance *>(emitterCreate());
    auto *b = static_cast<EmitterInstance *>(emitterCreate());
    auto *b2 = static_cast<EmitterInstance *>(emitterCreate());
    a->objectId = &itemA;
    b->objectId = &itemB;
    b2->objectId = &itemB;
    EXPECT_EQ(a, findEmitter(&itemA));
    // Two emitters share this object, and the one created first wins because the search starts at
    // the head.
    EXPECT_EQ(b, findEmitter(&itemB));
    EXPECT_EQ(nullptr, findEmitter(&unknown));
}

TEST_F(Module, MarkForRecompute) {
    auto *a = static_cast<EmitterInstance *>(emitterCreate());
    auto *b = static_cast<EmitterInstance *>(emitterCreate());
    // Cleared by hand, so a 1 seen later can come from nothing but the marking.
    a->recompute = b->recompute = 0;
    markForRecompute(b);
    EXPECT_EQ(0, a->recompute);
    EXPECT_EQ(1, b->recompute);

    // Never linked into the list. The function has to look an instance up there before it writes
    // to it, which also covers a pointer whose emitter is already gone.
    EmitterInstance stranger;
    stranger.recompute = 0;
    b->recompute = 0;
    markForRecompute(&stranger);
    EXPECT_EQ(0, stranger.recompute) << "an instance off the list is left alone";
    EXPECT_EQ(0, a->recompute);

    // Null stands for every emitter on the list.
    markForRecompute(nullptr);
    EXPECT_EQ(1, a->recompute);
    EXPECT_EQ(1, b->recompute);
}

TEST_F(Module, PanelsReportAFailedDialog) {
    struct Case {
        int server;
        const char *dialog;
    } cases[] = {{1, "XDLG"}, {3, "CDLG"}, {7, "MOTIONDLG"}};
    host.activateEmitter();
    for (const Case &c : cases) {
        // Also sets dialogsSucceed back to false, which is what makes each dialog fail.
        host.seam.clear();
        auto *inst = static_cast<EmitterInstance *>(emitterCreate());
        inst->recompute = 0;
        // A dialog that cannot open still counts as a successful activation; the user learns of it
        // from the beep and the box.
        EXPECT_EQ(AFUNC_OK, serverTable[c.server].activate(HANDLER_VERSION, host.global(), inst, moduleState))
            << c.dialog;
        EXPECT_EQ(inst, editedInstance) << c.dialog;
        ASSERT_EQ(1u, host.seam.dialogs.size()) << c.dialog;
        EXPECT_EQ(c.dialog, host.seam.dialogs[0]);
        EXPECT_EQ(1, host.seam.beeps) << c.dialog;
        ASSERT_EQ(1u, host.seam.boxes.size()) << c.dialog;
        EXPECT_EQ("dialog box failure", host.seam.boxes[0].text);
        EXPECT_EQ(BoxStyle::SystemModalError, host.seam.boxes[0].style);
        emitterDestroy(inst);
    }
}

TEST_F(Module, EmitterPanelMarksItsInstance) {
    host.activateEmitter();
    host.seam.dialogsSucceed = true;
    auto *other = static_cast<EmitterInstance *>(emitterCreate());
    auto *inst = static_cast<EmitterInstance *>(emitterCreate());
    other->recompute = inst->recompute = 0;
    EXPECT_EQ(AFUNC_OK, activateEmitterPanel(HANDLER_VERSION, host.global(), inst, moduleState));
    EXPECT_EQ(1, inst->recompute);
    EXPECT_EQ(0, other->recompute);
    EXPECT_TRUE(host.seam.boxes.empty());
    EXPECT_EQ(0, host.seam.beeps);

    // The collision panel marks every emitter.
    inst->recompute = 0;
    // The panel receives the address of a plain int, so it must not treat its instance as an
    // emitter.
    int collider = 0;
    EXPECT_EQ(AFUNC_OK, activateCollidePanel(HANDLER_VERSION, host.global(), &collider, moduleState));
    EXPECT_EQ(1, inst->recompute);
    EXPECT_EQ(1, other->recompute);
}

TEST_F(Module, AgeShaderPanelNeedsTheServices) {
    int shader = 0;
    EXPECT_EQ(AFUNC_BADLOCAL, activateAgeShaderPanel(HANDLER_VERSION, host.global(), &shader, moduleState));
    ASSERT_EQ(1u, host.seam.boxes.size());
    EXPECT_EQ("Create a particle instance first", host.seam.boxes[0].text);
    EXPECT_EQ(BoxStyle::PlainError, host.seam.boxes[0].style);
    EXPECT_TRUE(host.seam.dialogs.empty());

    // Activating a displacement handler is enough to lift the refusal, since it acquires the
    // services; no emitter is created in this test.
    host.activateEmitter();
    host.seam.clear();
    host.seam.dialogsSucceed = true;
    EXPECT_EQ(AFUNC_OK, activateAgeShaderPanel(HANDLER_VERSION, host.global(), &shader, moduleState));
    // The panel leaves the shader it was opened for in this global, apart from editedInstance,
    // which the emitter panels use.
    EXPECT_EQ(&shader, editedAgeShader);
    ASSERT_EQ(1u, host.seam.dialogs.size());
    EXPECT_EQ("COLORDLG", host.seam.dialogs[0]);
}
