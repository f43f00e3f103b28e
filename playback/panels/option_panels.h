// The three option panels of the playback handlers: a file chosen through the host's file
// requester, the instance's settings edited in place, the scene's frame rate copied on closing.
#pragma once

#include "host/lwhost.h"
#include "playback/panels/kit.h"

#include <vector>

namespace quandra {

struct DisplacementInstance;
struct ShaderInstance;
class ItemMotionInstance;
struct MotionData;

// What every panel shares: the look, the commands and the closing step.
class OptionPanel : public CDialog {
public:
    OptionPanel(UINT templateId, CWnd *parent, GlobalFunc *global);
    INT_PTR DoModal() override;

    GlobalFunc *global;

protected:
    // The instance's file, or null.
    virtual MotionData *motion() const = 0;
    virtual void setMotionFile(const char *path) = 0;
    // After the modal loop, whatever its result.
    virtual void copyFrameRate(double framesPerSecond) = 0;
    virtual int helpId() const { return 1147; }
    virtual void attachKit() = 0;
    virtual BOOL onCheckBox(int) { return FALSE; }

    BOOL OnInitDialog() override;
    // Enter moves to the next field; only Continue and Escape close the panel.
    void OnOK() override;
    BOOL OnCommand(WPARAM w, LPARAM l) override;
    BOOL OnEraseBkgnd(CDC *dc) override;
    void OnNcPaint() override;
    void OnActivate(UINT state, HWND other, BOOL minimized) override;
    HBRUSH OnCtlColor(CDC *dc, HWND control, UINT ctlColor) override;

    // The three file texts, shown only.
    void showFileTexts(CDataExchange *dx);
    void enable(int id, bool on) { ::EnableWindow(GetDlgItem(id), on); }
    void onLoad();

    PanelButton loadButton, continueButton, helpButton;
    CEdit fileName, frameCount, pathCount;

private:
    ControlBrushes brushes_;
};

class DisplacementPanel : public OptionPanel {
public:
    DisplacementPanel(CWnd *parent, GlobalFunc *global, DisplacementInstance *instance);
    DisplacementInstance *instance;

protected:
    MotionData *motion() const override;
    void setMotionFile(const char *path) override;
    void copyFrameRate(double framesPerSecond) override;
    void attachKit() override;
    BOOL onCheckBox(int id) override;
    void DoDataExchange(CDataExchange *dx) override;

private:
    PanelSeparator separators_[3];
    CEdit usageStart_, usageEnd_, repeat_, firstFrame_, lastFrame_, deadX_, deadY_, deadZ_;
    CButton behindCamera_;
};

class ShaderPanel : public OptionPanel {
public:
    ShaderPanel(CWnd *parent, GlobalFunc *global, ShaderInstance *instance);
    ShaderInstance *instance;

protected:
    MotionData *motion() const override;
    void setMotionFile(const char *path) override;
    void copyFrameRate(double framesPerSecond) override;
    void attachKit() override;
    void DoDataExchange(CDataExchange *dx) override;

private:
    PanelSeparator separator_;
};

class ItemMotionPanel : public OptionPanel {
public:
    ItemMotionPanel(CWnd *parent, GlobalFunc *global, ItemMotionInstance *instance);
    ItemMotionInstance *instance;

protected:
    MotionData *motion() const override;
    void setMotionFile(const char *path) override;
    void copyFrameRate(double framesPerSecond) override;
    int helpId() const override { return 1152; }
    void attachKit() override;
    void DoDataExchange(CDataExchange *dx) override;

private:
    PanelSeparator separators_[4];
    CEdit usageStart_, usageEnd_, repeat_, firstFrame_, lastFrame_, lookAhead_, pathIndex_, spinX_, spinY_, spinZ_,
        spinSpeed_;
};

// Host requester windows disabled while a panel is up; empty between activations.
extern std::vector<HWND> disabledHostWindows;
// The folder the file requester starts in, shared by the three panels.
extern char requesterFolder[260];

}  // namespace quandra
