// XDLG: the emitter's main panel, and its sub-panels OPTIONS and EFFECTS.
#pragma once

#include "emitter/emitter.h"
#include "emitter/panels/panel_kit.h"

namespace zelvar::panels {

class EmitterPanel : public SkinnedPanel {
public:
    explicit EmitterPanel(EmitterInstance &inst);

protected:
    void onInit() override;
    void onPaint(HDC dc) override;
    void onLeftDown(POINT p, WPARAM keys) override;
    void onLeftUp(POINT p) override;
    void onContinue() override;

private:
    void showAbout(WPARAM keys);
    void openScene();
    EmitterInstance &inst_;
    Bitmap about_;
    bool aboutShown_ = false;
};

// Module-wide limits of the path search.
class OptionsPanel : public SkinnedPanel {
public:
    OptionsPanel();

protected:
    void onInit() override;
    void onMouseMove(POINT p, WPARAM keys) override;
    void onContinue() override;
    void onEscape() override;
};

// Wind, gust, turbulence and swirl of one emitter; opening it gives the emitter effects.
class EffectsPanel : public SkinnedPanel {
public:
    explicit EffectsPanel(EmitterInstance &inst);

protected:
    void onInit() override;
    void onContinue() override;

private:
    EmitterInstance &inst_;
};

}  // namespace zelvar::panels
