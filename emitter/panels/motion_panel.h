// MOTIONDLG: rotation start, rotation rates and the align switch of a particle follower.
#pragma once

#include "emitter/panels/panel_kit.h"
#include "emitter/shading/follower.h"

namespace zelvar::panels {

class MotionPanel : public SkinnedPanel {
public:
    explicit MotionPanel(FollowerInstance &inst);

protected:
    void onInit() override;
    void onPaint(HDC dc) override;
    void onLeftDown(POINT p, WPARAM keys) override;
    void onContinue() override;
    void onEscape() override;

private:
    FollowerInstance &inst_;
};

}  // namespace zelvar::panels
