// A loaded module record with one emitter instance under edit, and a watch on the cursor
// confinement the panels ask for.
#pragma once

#include "emitter/emitter.h"
#include "emitter/emitter_handler.h"
#include "emitter/module.h"
#include "emitter/panels/panel_kit.h"
#include "emitter/seam.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace robot {

struct ClipRequest {
    bool freed;  // ClipCursor(NULL)
    RECT rect;
};

class ClipWatch {
public:
    static void start();
    static void stop();
    static std::optional<ClipRequest> last();
    static std::vector<ClipRequest> all();
};

bool sameRect(const RECT &a, const RECT &b);
RECT windowRect(HWND h);

// Runs a named panel through the module's Win32 seam, as the panel activations do.
inline bool runDialog(const char *name, void *parent) { return zelvar::platformSeam().runDialog(name, parent); }

// Lines an emitter's save slot writes.
std::vector<std::string> savedLines(zelvar::EmitterInstance &inst);

// The host's item service for a scene whose one item, the emitter object, stands at the origin
// unturned and unscaled.
extern const LWItemInfo originItems;

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    zelvar::ModuleState *state = nullptr;
    zelvar::EmitterInstance *inst = nullptr;
};

}  // namespace robot
