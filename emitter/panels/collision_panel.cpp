// The collision panel. Any use of it reloads the object and recomputes every path.
#include "emitter/panels/collision_panel.h"

#include "emitter/module.h"
#include "emitter/panels/panel_ids.h"

#include <array>

namespace zelvar::panels {

namespace {

// Shows a collision object's three settings and writes them back on Continue; Escape closes
// without storing the edits. Each message also requests an object reload and a recompute, so
// merely opening the panel has that effect.
constexpr std::array<InsetFrame, 3> collisionFrames{{
    {{8, 29, 50, 44}, {9, 30, 50, 44}},
    {{8, 53, 50, 68}, {9, 55, 50, 68}},
    {{8, 77, 50, 92}, {9, 79, 50, 92}},
}};

}  // namespace

CollisionPanel::CollisionPanel(CollisionInstance &inst)
    : SkinnedPanel({.templateName = "CDLG",
                    .backgroundName = "IDB_BITMAP3",
                    .layout = {350, 202},
                    .frames = collisionFrames,
                    .firstEdit = IDC_ELASTICITY,
                    .title = "collision panel",
                    .titleAt = {240, 2}}),
      inst_(inst) {}

// Sets flags only, as it runs for every message; the work itself is left to later calls.
void CollisionPanel::onAnyMessage(UINT) {
    forceRecompute = 1;
    inst_.reload = 1;
}

void CollisionPanel::onInit() {
    setText(IDC_ELASTICITY, "%.2f", inst_.elasticity);
    setText(IDC_THRESHOLD, "%.2f", inst_.threshold);
    setText(IDC_ROUGHNESS, "%.2f", inst_.roughness);
}

// All three values are stored before the panel closes, so the instance holds the complete set by
// then.
void CollisionPanel::onContinue() {
    inst_.elasticity = readDouble(IDC_ELASTICITY);
    inst_.threshold = readDouble(IDC_THRESHOLD);
    inst_.roughness = readDouble(IDC_ROUGHNESS);
    close(IDOK);
}

void CollisionPanel::onEscape() { close(IDCANCEL); }

}  // namespace zelvar::panels
