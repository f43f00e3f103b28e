// COLORDLG: the age shader's colours and transparencies, picked from a hue field and a grey
// ramp that the panel draws itself.
#pragma once

#include "emitter/panels/panel_kit.h"
#include "emitter/shading/age_shader.h"

namespace zelvar::panels {

struct UnitRgb {
    double r, g, b;  // 0 to 1
};

// Hue in whole degrees (360 or more counts as 0), saturation and value 0 to 1.
UnitRgb hsvToRgb(int hue, double s, double v);
// The hue field's colour at column j, row i of a field w by h window pixels.
COLORREF hueFieldColour(int j, int i, int w, int h);

class ColorPanel : public SkinnedPanel {
public:
    explicit ColorPanel(AgeShaderInstance &shader);

protected:
    void onInit() override;
    void onLeftDown(POINT p, WPARAM keys) override;
    void onLeftUp(POINT p) override;
    void onMouseMove(POINT p, WPARAM keys) override;
    void onContinue() override;
    bool onOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR &result) override;

private:
    void paintAll();
    void paintPicture(HDC dc) const;
    void paintSwatch(HDC dc, int index) const;
    void paintColourRamp(HDC dc) const;
    void paintTransparencyRamp(HDC dc) const;
    void paintCheck(HDC dc) const;
    void toggleFocus(HDC dc, int index) const;
    void pick(POINT p);
    bool inPickBand(POINT p) const;

    AgeShaderInstance &shader_;
    int selection_ = 0;  // 0-3 rest, start, end, final colour; 4-7 the transparencies
    bool dragging_ = false;
    HCURSOR dropper_ = nullptr;
};

}  // namespace zelvar::panels
