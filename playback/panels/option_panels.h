// The three option panels of the playback handlers: a file chosen through the host's file
// requester, the instance's settings edited in place, the scene's frame rate copied on closing.
#pragma once

#include "host/lwhost.h"
#include "playback/panels/kit.h"

#include <span>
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
    // The panel's separators, on the controls 1148, 1149 and on in order.
    virtual std::span<PanelSeparator> separators() = 0;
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

// The file, the file choice and the frame rate of each handler's instance.
MotionData *motionOf(const DisplacementInstance &instance);
MotionData *motionOf(const ShaderInstance &instance);
MotionData *motionOf(const ItemMotionInstance &instance);
void setFrameRate(DisplacementInstance &instance, double framesPerSecond);
void setFrameRate(ShaderInstance &instance, double framesPerSecond);
void setFrameRate(ItemMotionInstance &instance, double framesPerSecond);

// A panel over one handler instance, which it edits in place.
template <typename Instance>
class InstancePanel : public OptionPanel {
public:
    InstancePanel(UINT templateId, CWnd *parent, GlobalFunc *global, Instance *instance)
        : OptionPanel(templateId, parent, global), instance(instance) {}
    Instance *instance;

protected:
    MotionData *motion() const override { return motionOf(*instance); }
    void setMotionFile(const char *path) override { instance->setMotionFile(path); }
    void copyFrameRate(double framesPerSecond) override { setFrameRate(*instance, framesPerSecond); }
};

class DisplacementPanel : public InstancePanel<DisplacementInstance> {
public:
    DisplacementPanel(CWnd *parent, GlobalFunc *global, DisplacementInstance *instance);

protected:
    std::span<PanelSeparator> separators() override { return separators_; }
    BOOL onCheckBox(int id) override;
    void DoDataExchange(CDataExchange *dx) override;

private:
    PanelSeparator separators_[3];
    CEdit usageStart_, usageEnd_, repeat_, firstFrame_, lastFrame_, deadX_, deadY_, deadZ_;
    CButton behindCamera_;
};

class ShaderPanel : public InstancePanel<ShaderInstance> {
public:
    ShaderPanel(CWnd *parent, GlobalFunc *global, ShaderInstance *instance);

protected:
    std::span<PanelSeparator> separators() override { return {&separator_, 1}; }
    void DoDataExchange(CDataExchange *dx) override;

private:
    PanelSeparator separator_;
};

class ItemMotionPanel : public InstancePanel<ItemMotionInstance> {
public:
    ItemMotionPanel(CWnd *parent, GlobalFunc *global, ItemMotionInstance *instance);

protected:
    int helpId() const override { return 1152; }
    std::span<PanelSeparator> separators() override { return separators_; }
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
