// The built zelvar.p loaded as the host loads it: every Interface activation opens its panel
// over the host's window.
#include "emitter/emitter.h"
#include "emitter/panels/panel_ids.h"
#include "host/lwhost.h"
#include "tests/win32/emitter_panels/panel_robot.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace robot;

namespace {

// File scope because both the fixture and the static service table need it: SetUp creates the
// window and puts its handle into displayInfo, and openPanel measures the panel against it.
HWND hostWindow = nullptr;

const char *objectFile(LWItemID) { return nullptr; }
int32_t objectCount(LWItemID) { return 0; }
// Describes an empty scene: no file name and a count of 0. objectCount fills both count slots
// because their signatures match.
const LWObjectInfo objectInfo{objectFile, objectCount, objectCount};
LWItemID firstItem(int32_t, LWItemID) { return nullptr; }
LWItemID nextItem(LWItemID) { return nullptr; }
const char *itemName(LWItemID) { return ""; }
void itemParam(LWItemID, int32_t, double, double out[3]) { out[0] = out[1] = out[2] = 0; }
const LWItemInfo itemInfo{firstItem, nextItem, itemName, itemParam};
void message(const char *, const char *) {}
const LWMessageFuncs messages{message, message};
HostDisplayInfo displayInfo{nullptr, nullptr};
int32_t fileRequest(const char *, char *, char *, char *, int32_t) { return 0; }
const LWSceneInfo sceneInfo{30.0, 1, 60, 1};

// The lookup the module calls to find host services by name. An unknown name gives nullptr. Every
// service has static storage, so a pointer the module keeps stays valid until it is unloaded. The
// casts drop const only to fit the void * return type.
void *global(const char *name, int32_t) {
    const std::string n = name;
    if (n == LWOBJECTINFO_NAME) return const_cast<LWObjectInfo *>(&objectInfo);
    if (n == LWITEMINFO_NAME) return const_cast<LWItemInfo *>(&itemInfo);
    if (n == LWMESSAGES_NAME) return const_cast<LWMessageFuncs *>(&messages);
    if (n == HOSTDISPLAYINFO_NAME) return &displayInfo;
    if (n == LWFILEREQ_NAME) return reinterpret_cast<void *>(&fileRequest);
    if (n == LWSCENEINFO_NAME) return const_cast<LWSceneInfo *>(&sceneInfo);
    return nullptr;
}

// Loads the module, runs its startup and creates the host window, in that order. The tests then
// reach the module only through its descriptor's server table. A failed ASSERT in SetUp skips the
// test body but still runs TearDown, which is why TearDown checks its pointers.
class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override {
        const char *bin = std::getenv("ZELVAR_BIN");
        ASSERT_NE(nullptr, bin);
        module = LoadLibraryA((std::string(bin) + "/zelvar.p").c_str());
        ASSERT_NE(nullptr, module);
        descriptor = reinterpret_cast<const ModuleDescriptor *>(GetProcAddress(module, "_mod_descrip"));
        ASSERT_NE(nullptr, descriptor);
        serverData = descriptor->startup();
        ASSERT_NE(nullptr, serverData);
        // A frameless popup, so its rectangle is exactly what is given here: x from 120 to 820 and
        // y from 90 to 610, with its centre at (470, 350).
        hostWindow = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 120, 90, 700, 520, nullptr, nullptr,
                                     nullptr, nullptr);
        displayInfo.window = hostWindow;
    }
    void TearDown() override {
        // Must come before FreeLibrary, since shutdown is code inside the module.
        if (descriptor) descriptor->shutdown(serverData);
        if (module) FreeLibrary(module);
        DestroyWindow(hostWindow);
    }
    // Walks the table up to the entry with a null className. Class and name must both match,
    // because "ZELVAR" is registered as a handler and as an interface. What local points to
    // depends on the class: a handler struct to fill in, or the instance to edit.
    int32_t activate(const char *cls, const char *name, void *local) {
        for (const ServerRecord *s = descriptor->serverDefs; s->className; ++s)
            if (std::strcmp(s->className, cls) == 0 && std::strcmp(s->name, name) == 0)
                return s->activate(HANDLER_VERSION, global, local, serverData);
        ADD_FAILURE() << "no server " << cls << " " << name;
        return -1;
    }
    // Runs the interface activation while the robot checks the panel it opens.
    void openPanel(const char *cls, const char *name, void *instance, int controlId, const char *shot) {
        Robot r([&] {
            HWND dlg = waitForPanel(controlId);
            settle(dlg);
            const RECT p = windowRect(dlg), h = windowRect(hostWindow);
            // One pixel of slack, because halving integer sums drops half pixels and the panel's
            // size may be odd.
            EXPECT_NEAR((h.left + h.right) / 2, (p.left + p.right) / 2, 1);
            EXPECT_NEAR((h.top + h.bottom) / 2, (p.top + p.bottom) / 2, 1);
            if (shot) saveScreenshot(dlg, shot);
            pressContinue(dlg);
        });
        EXPECT_EQ(AFUNC_OK, activate(cls, name, instance));
    }
    static RECT windowRect(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    }

    HMODULE module = nullptr;
    const ModuleDescriptor *descriptor = nullptr;
    void *serverData = nullptr;
};

}  // namespace

TEST_F(LoadedModule, EveryInterfaceActivationOpensItsPanelOverTheHostWindow) {
    DisplacementHandler emitter{};
    ASSERT_EQ(AFUNC_OK, activate("DisplacementHandler", "ZELVAR", &emitter));
    auto *inst = static_cast<zelvar::EmitterInstance *>(emitter.create());
    ASSERT_NE(nullptr, inst);
    // Cleared first, so that the 1 expected below can only come from the interface activation.
    inst->recompute = 0;
    openPanel("DisplacementInterface", "ZELVAR", inst, IDC_VELOCITY, nullptr);
    EXPECT_EQ(1, inst->recompute);

    DisplacementHandler collide{};
    ASSERT_EQ(AFUNC_OK, activate("DisplacementHandler", "ZELVAR_Collide", &collide));
    void *collider = collide.create();
    ASSERT_NE(nullptr, collider);
    openPanel("DisplacementInterface", "ZELVAR_Collide", collider, IDC_ELASTICITY, nullptr);

    ShaderHandler shader{};
    ASSERT_EQ(AFUNC_OK, activate("ShaderHandler", "ZELVAR_AgeShader", &shader));
    void *ageShader = shader.create();
    ASSERT_NE(nullptr, ageShader);
    openPanel("ShaderInterface", "ZELVAR_AgeShader", ageShader, IDC_DECAY, nullptr);

    ItemMotionHandler motion{};
    ASSERT_EQ(AFUNC_OK, activate("ItemMotionHandler", "ZELVAR_Motion", &motion));
    void *follower = motion.create();
    ASSERT_NE(nullptr, follower);
    openPanel("ItemMotionInterface", "ZELVAR_Motion", follower, IDC_START_HEADING, nullptr);

    // The instances go before TearDown, as their destroy functions live in the module that it
    // unloads.
    motion.destroy(follower);
    shader.destroy(ageShader);
    collide.destroy(collider);
    emitter.destroy(inst);
}
