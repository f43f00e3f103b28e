// The follower's panel: six integer edits and a painted align switch.
#include "emitter/panels/motion_panel.h"

#include "emitter/panels/panel_ids.h"

#include <array>

namespace zelvar::panels {

namespace {

// Edits one follower's start rotation, rotation rates and align switch. The six numbers travel
// from the instance to the edits in onInit and back in onContinue, while a click on the switch
// changes the instance at once. Escape therefore drops the typed numbers but keeps a switched
// alignment.
constexpr LayoutRect alignCheck{16, 150, 36, 167};
constexpr LayoutRect alignArea{16, 150, 186, 168};  // the check image and its label

// In dialog units, unlike the two rectangles above; the light part starts one unit in, leaving a
// dark left and top edge.
constexpr std::array<InsetFrame, 6> motionFrames{{
    {{8, 28, 34, 42}, {9, 29, 34, 42}},
    {{8, 61, 34, 75}, {9, 62, 34, 75}},
    {{74, 28, 100, 42}, {75, 29, 100, 42}},
    {{74, 61, 100, 75}, {75, 62, 100, 75}},
    {{141, 28, 167, 42}, {142, 29, 167, 42}},
    {{141, 61, 167, 75}, {142, 62, 167, 75}},
}};

}  // namespace

MotionPanel::MotionPanel(FollowerInstance &inst)
    : SkinnedPanel({.templateName = "MOTIONDLG",
                    .backgroundName = "IDB_BITMAP3",
                    .layout = {350, 202},
                    .frames = motionFrames,
                    .firstEdit = IDC_START_HEADING,
                    .title = "   motion panel",
                    .titleAt = {240, 2}}),
      inst_(inst) {}

// Index 0 is heading, 1 pitch and 2 bank in both arrays; onContinue must use the same order.
void MotionPanel::onInit() {
    setText(IDC_START_HEADING, "%d", inst_.rotationStart[0]);
    setText(IDC_START_PITCH, "%d", inst_.rotationStart[1]);
    setText(IDC_START_BANK, "%d", inst_.rotationStart[2]);
    setText(IDC_RATE_HEADING, "%d", inst_.rotationRate[0]);
    setText(IDC_RATE_PITCH, "%d", inst_.rotationRate[1]);
    setText(IDC_RATE_BANK, "%d", inst_.rotationRate[2]);
}

void MotionPanel::onPaint(HDC dc) {
    drawCheck(dc, alignCheck, inst_.alignToPath == 1);
    drawText(dc, 40, 151, "align to path", RGB(0, 0, 0));
}

void MotionPanel::onLeftDown(POINT p, WPARAM) {
    if (hit(p, alignArea)) {
        inst_.alignToPath = inst_.alignToPath ? 0 : 1;
        // Only the image depends on the value, so the label is not repainted.
        repaint(alignCheck);
    }
}

// Text that does not start with a number is stored as 0.
void MotionPanel::onContinue() {
    inst_.rotationStart[0] = int32_t(readLong(IDC_START_HEADING));
    inst_.rotationStart[1] = int32_t(readLong(IDC_START_PITCH));
    inst_.rotationStart[2] = int32_t(readLong(IDC_START_BANK));
    inst_.rotationRate[0] = int32_t(readLong(IDC_RATE_HEADING));
    inst_.rotationRate[1] = int32_t(readLong(IDC_RATE_PITCH));
    inst_.rotationRate[2] = int32_t(readLong(IDC_RATE_BANK));
    close(IDOK);
}

void MotionPanel::onEscape() { close(IDCANCEL); }

}  // namespace zelvar::panels
