// The modeless dialog that shows how far the reader has got through a motion file, with Abort.
#pragma once

#include "playback/panels/kit.h"

#include <cstdint>
#include <string>

namespace quandra {

class ReadingProgressDialog : public CDialog {
public:
    ReadingProgressDialog(uint32_t total, CWnd *parent);

    // Creates the window from its template; false when it cannot be.
    bool open();
    // Shows "Reading '<path>'..." with the path shortened to what the label holds.
    void setPath(const char *path);
    // Adds the bytes read since the last step, paints the bar at once and handles whatever is
    // waiting for the dialog; returns aborted.
    int step(uint32_t amount);
    // The label's width in average characters, 0 when it cannot be measured.
    int labelCharacters();

    std::string text = "Working...";
    int aborted = 0;
    uint32_t total;
    uint32_t done = 0;
    CStatic label;
    CStatic bar;
    PanelButton abortButton;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnCancel() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC *dc) override;
    void OnNcPaint() override;
    HBRUSH OnCtlColor(CDC *dc, HWND control, UINT ctlColor) override;

private:
    ControlBrushes brushes_;
};

}  // namespace quandra
