// CDLG: elasticity, velocity threshold and surface roughness of a collision object.
#pragma once

#include "emitter/collision/collision_handler.h"
#include "emitter/panels/panel_kit.h"

namespace zelvar::panels {

class CollisionPanel : public SkinnedPanel {
public:
    explicit CollisionPanel(CollisionInstance &inst);

protected:
    void onInit() override;
    void onContinue() override;
    void onEscape() override;
    void onAnyMessage(UINT msg) override;

private:
    CollisionInstance &inst_;
};

}  // namespace zelvar::panels
