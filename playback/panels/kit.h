// The playback panels' own controls (an owner-drawn push button and a groove separator) and the
// frame, caption, background and control colouring every panel shares.
#pragma once

#include "playback/panels/palette.h"
#include "winkit/dialog.h"

namespace quandra {

class PanelButton : public CButton {
public:
    ~PanelButton() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    virtual void drawLabel(LPDRAWITEMSTRUCT item, CDC &dc);

private:
    bool geometryComputed_ = false;
    RECT inner_{};
    POINT lightBand_[9]{};
    POINT darkBand_[9]{};
};

class PanelSeparator : public CStatic {
public:
    ~PanelSeparator() override;

protected:
    void OnPaint() override;
};

// Five rows of groove from left to right (exclusive), starting at row top.
void drawGroove(CDC &dc, const PanelPalette &palette, int left, int right, int top);
// The panel frame over the whole non-client area, with the caption and its groove when asked.
void paintPanelFrame(CWnd &wnd, bool withCaption);
// Fills the clip box with the background; TRUE: erased.
BOOL eraseWithBackground(CDC &dc);

// Solid brushes for control colouring, made from the table on first use and owned by the panel.
class ControlBrushes {
public:
    HBRUSH of(PanelColour role);

private:
    CBrush background_, edit_, readOnly_;
};

// The option panels' colouring of a control; null when the control gets the default handling.
HBRUSH panelControlColour(CDC &dc, HWND control, ControlBrushes &brushes);
// The progress dialog's: only its statics, on the background colour.
HBRUSH progressControlColour(CDC &dc, HWND control, ControlBrushes &brushes);

}  // namespace quandra
