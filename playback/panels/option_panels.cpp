/*
 * Runs a modal dialog over one handler instance and writes what the user enters straight into it.
 * An activation call passes through guardedPanel to runPanel, which disables the host's requester
 * windows, shows the panel and enables them again. While the panel is up, button clicks arrive in
 * OnCommand, and UpdateData moves values through the panel's DoDataExchange, which also makes the
 * range checks and enables or greys fields. The module-wide progressParent, windowAvailable and
 * disabledHostWindows describe the panel now showing, so the normal exit and the exception path
 * both have to reset them.
 */
#include "playback/panels/option_panels.h"

#include "playback/displacement.h"
#include "playback/item_motion.h"
#include "playback/module.h"
#include "playback/motion_library.h"
#include "playback/panels/resource_ids.h"
#include "playback/seam.h"
#include "playback/shader.h"
#include "playback/strings.h"
#include "winkit/ddx.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quandra {

std::vector<HWND> disabledHostWindows;
char requesterFolder[260] = "";

static const char *const helpText = "Help Not Available At This Time.";
static const char *const behindCameraWarning =
    "Warning: Dead particles may not always be behind the camera\n"
    "when an item motion plugin or targeting is used.";
// The largest 32-bit value: as the upper limit of a range check it leaves the number bounded from
// below alone.
static const uint32_t anyFrame = 4294967295u;

// The checks compare as unsigned 32-bit numbers: a negative frame counts as a very large one.
static uint32_t asUnsigned(int32_t v) { return static_cast<uint32_t>(v); }

OptionPanel::OptionPanel(UINT templateId, CWnd *parent, GlobalFunc *global)
    : CDialog(templateId, parent), global(global) {}

// The scene's rate is fetched after the loop, so it also reaches playback state that came with a
// file chosen while the panel was up. Displacement and shader instances without playback state
// have nowhere to keep it, and setFrameRate then does nothing.
INT_PTR OptionPanel::DoModal() {
    INT_PTR result = CDialog::DoModal();
    auto *scene = global ? static_cast<const LWSceneInfo *>(global(LWSCENEINFO_NAME, 0)) : nullptr;
    // A host without scene information keeps the rate the instance has.
    if (scene) copyFrameRate(scene->framesPerSecond);
    return result;
}

// Attaches the owner-drawn buttons and grooves to their controls before the base class does its
// own set-up. Separator ids must run without gaps from IDC_SEPARATOR_1: the item motion panel's
// four take 1148 to 1151, which is why its help button is 1152 and not between them.
BOOL OptionPanel::OnInitDialog() {
    loadButton.SubclassDlgItem(IDC_LOAD, this);
    continueButton.SubclassDlgItem(IDC_CONTINUE, this);
    helpButton.SubclassDlgItem(UINT(helpId()), this);
    const std::span<PanelSeparator> all = separators();
    for (size_t i = 0; i < all.size(); ++i) all[i].SubclassDlgItem(UINT(IDC_SEPARATOR_1 + i), this);
    return CDialog::OnInitDialog();
}

void OptionPanel::OnOK() { NextDlgCtrl(); }

// Handles clicks on the shared buttons, then offers the id to the panel's onCheckBox, and leaves
// the rest to the base class, including the cancel command that Escape sends.
BOOL OptionPanel::OnCommand(WPARAM w, LPARAM l) {
    if (HIWORD(w) != BN_CLICKED) return CDialog::OnCommand(w, l);
    const int id = LOWORD(w);
    switch (id) {
        case IDC_LOAD: onLoad(); return TRUE;
        case IDC_CONTINUE:
            // A failed check makes UpdateData return false, and the panel stays open. EndDialog is
            // called directly because OnOK is overridden here to move the focus and would not
            // close anything.
            if (UpdateData(TRUE)) EndDialog(IDOK);
            return TRUE;
        default: break;
    }
    // Compared outside the switch because helpId() is virtual and so cannot be a case label.
    if (id == helpId()) {
        windowSeam().showMessage(helpText);
        return TRUE;
    }
    if (onCheckBox(id)) return TRUE;
    return CDialog::OnCommand(w, l);
}

// Asks the host for a file and hands its absolute path to the instance. A missing requester, or an
// answer other than 1, leaves the present file in place.
void OptionPanel::onLoad() {
    char name[260] = "*.qmf";
    char fullName[260] = "";
    auto *request = global ? reinterpret_cast<FileRequestFunc *>(global(LWFILEREQ_NAME, 0)) : nullptr;
    if (request &&
        request("Access Particle Motion Data File", name, requesterFolder, fullName, int32_t(sizeof fullName)) == 1) {
        char path[260] = "";
        // _fullpath gives null when the path cannot be made absolute or does not fit in the 260
        // bytes. That case gets the same message as an unreadable file, and the instance keeps the
        // file it had.
        if (!_fullpath(path, fullName, sizeof path) || !canRead(path)) {
            windowSeam().showMessage(moduleString(IDS_NO_READ_ACCESS));
        } else {
            setMotionFile(path);
        }
    }
    // Runs after a cancelled request too. It refills the controls from the instance, so the file
    // texts and the enabled fields match whatever file is now set.
    UpdateData(FALSE);
}

void OptionPanel::showFileTexts(CDataExchange *dx) {
    DDX_Control(dx, IDC_FILE_NAME, fileName);
    DDX_Control(dx, IDC_FRAME_COUNT, frameCount);
    DDX_Control(dx, IDC_PATH_COUNT, pathCount);
    // These texts are derived from the motion data, so on saving there is nothing to read back.
    if (dx->m_bSaveAndValidate) return;
    const MotionData *data = motion();
    std::string name = "Name: n/a", frames = "Frames: n/a", paths = "Paths: n/a";
    // With 120 frames and 50 particles the texts read "Frames: 120" and "Paths: 50"; without a
    // file the three keep their n/a form.
    if (data) {
        char text[64];
        name = "Name: " + data->fileName;
        std::snprintf(text, sizeof text, "Frames: %-u", unsigned(data->frameCount()));
        frames = text;
        std::snprintf(text, sizeof text, "Paths: %-u", unsigned(data->particleCount));
        paths = text;
    }
    DDX_Text(dx, IDC_FILE_NAME, name);
    DDX_Text(dx, IDC_FRAME_COUNT, frames);
    DDX_Text(dx, IDC_PATH_COUNT, paths);
}

BOOL OptionPanel::OnEraseBkgnd(CDC *dc) { return eraseWithBackground(*dc); }
void OptionPanel::OnNcPaint() { paintPanelFrame(*this, true); }

void OptionPanel::OnActivate(UINT state, HWND other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    // Painted after the base handling, so that the panel's own frame and caption are what remains
    // when the activation changes.
    paintPanelFrame(*this, true);
}

HBRUSH OptionPanel::OnCtlColor(CDC *dc, HWND control, UINT ctlColor) {
    if (HBRUSH brush = panelControlColour(*dc, control, brushes_)) return brush;
    return CDialog::OnCtlColor(dc, control, ctlColor);
}

// Displacement and shader instances play through the path's shared state.
static MotionData *sharedMotion(const SharedPlayback *playback) { return playback ? playback->motion : nullptr; }
static void setSharedFrameRate(SharedPlayback *playback, double framesPerSecond) {
    if (playback) playback->framesPerSecond = framesPerSecond;
}

MotionData *motionOf(const DisplacementInstance &instance) { return sharedMotion(instance.playback); }
MotionData *motionOf(const ShaderInstance &instance) { return sharedMotion(instance.playback); }
MotionData *motionOf(const ItemMotionInstance &instance) { return instance.motion; }
void setFrameRate(DisplacementInstance &instance, double fps) { setSharedFrameRate(instance.playback, fps); }
void setFrameRate(ShaderInstance &instance, double fps) { setSharedFrameRate(instance.playback, fps); }
void setFrameRate(ItemMotionInstance &instance, double fps) { instance.framesPerSecond = fps; }

// A range check whose failure puts the focus on the field it checks, with its text selected. The
// checks come after all the fields are read: on its own the exchange would put it on the field
// read last, which is not the one at fault.
static void checkRange(CDataExchange *dx, int id, uint32_t value, uint32_t minimum, uint32_t maximum) {
    // Must come directly before the check, which reports a failure against the control prepared
    // last.
    dx->PrepareEditCtrl(id);
    DDV_MinMaxUInt(dx, value, minimum, maximum);
}

DisplacementPanel::DisplacementPanel(CWnd *parent, GlobalFunc *global, DisplacementInstance *instance)
    : InstancePanel(UINT(IDD_DISPLACEMENT_PANEL), parent, global, instance) {}

BOOL DisplacementPanel::onCheckBox(int id) {
    if (id != IDC_PLACE_BEHIND_CAMERA) return FALSE;
    // Reads the box into the instance first, since the test below looks at the stored value. The
    // same exchange ends by setting the enabled state, so the dead position fields follow the box
    // at once.
    UpdateData(TRUE);
    if (instance->placeBehindCamera) windowSeam().showMessage(behindCameraWarning);
    return TRUE;
}

void DisplacementPanel::DoDataExchange(CDataExchange *dx) {
    // The first entry spells out the pair type, and the entries in bare braces take theirs from
    // it.
    for (auto [id, edit] : {std::pair{IDC_USAGE_START, &usageStart_},
                            {IDC_USAGE_END, &usageEnd_},
                            {IDC_REPEAT, &repeat_},
                            {IDC_FIRST_FRAME, &firstFrame_},
                            {IDC_LAST_FRAME, &lastFrame_},
                            {IDC_DEAD_X, &deadX_},
                            {IDC_DEAD_Y, &deadY_},
                            {IDC_DEAD_Z, &deadZ_}})
        DDX_Control(dx, id, *edit);
    DDX_Control(dx, IDC_PLACE_BEHIND_CAMERA, behindCamera_);

    DDX_Check(dx, IDC_PLACE_BEHIND_CAMERA, instance->placeBehindCamera);
    DDX_Text(dx, IDC_DEAD_X, instance->deadSpot[0]);
    DDX_Text(dx, IDC_DEAD_Y, instance->deadSpot[1]);
    DDX_Text(dx, IDC_DEAD_Z, instance->deadSpot[2]);
    SharedPlayback *playback = instance->playback;
    // Frame numbers and the repeat setting live in the shared playback state, so they can be
    // exchanged only when there is one. The dead position and the check box belong to the instance
    // itself.
    if (playback) {
        DDX_Text(dx, IDC_USAGE_START, playback->usageStart);
        DDX_Text(dx, IDC_USAGE_END, playback->usageEnd);
        DDX_Text(dx, IDC_FIRST_FRAME, playback->firstFrame);
        DDX_Text(dx, IDC_LAST_FRAME, playback->lastFrame);
        DDX_Text(dx, IDC_REPEAT, playback->usageRepeat);
        const uint32_t first = asUnsigned(playback->firstFrame), last = asUnsigned(playback->lastFrame);
        const uint32_t start = asUnsigned(playback->usageStart), end = asUnsigned(playback->usageEnd);
        // Without motion data this is 0, and frames - 1 below wraps to 4294967295, which leaves
        // the usage end without an upper limit. With 120 frames the limit is 119, the last index
        // counted from 0.
        const uint32_t frames = playback->motion ? playback->motion->frameCount() : 0;
        // The two frame checks mirror each other, so a reversed pair breaks both. With first 20
        // and last 10, this one comes first and puts the focus on the first frame field.
        checkRange(dx, IDC_FIRST_FRAME, first, 0, last);
        checkRange(dx, IDC_LAST_FRAME, last, first, anyFrame);
        checkRange(dx, IDC_USAGE_START, start, 0, end);
        checkRange(dx, IDC_USAGE_END, end, start, frames - 1);
    } else if (!dx->m_bSaveAndValidate) {
        // There is no variable to show, so the text is set directly. On saving, these fields are
        // skipped.
        for (int id : {IDC_USAGE_START, IDC_USAGE_END, IDC_FIRST_FRAME, IDC_LAST_FRAME, IDC_REPEAT})
            SetDlgItemTextA(m_hWnd, id, "0");
    }
    showFileTexts(dx);

    const bool file = playback != nullptr;
    for (int id : {IDC_FILE_NAME, IDC_FRAME_COUNT, IDC_PATH_COUNT, IDC_USAGE_START, IDC_USAGE_END, IDC_REPEAT,
                   IDC_FIRST_FRAME, IDC_LAST_FRAME, IDC_PLACE_BEHIND_CAMERA})
        enable(id, file);
    // A dead position is open to editing only while a file is set and dead particles are not
    // placed behind the camera.
    for (int id : {IDC_DEAD_X, IDC_DEAD_Y, IDC_DEAD_Z}) enable(id, file && instance->placeBehindCamera == 0);
    // Back to the front after the file requester or the progress dialog.
    SetActiveWindow();
}

ShaderPanel::ShaderPanel(CWnd *parent, GlobalFunc *global, ShaderInstance *instance)
    : InstancePanel(UINT(IDD_SHADER_PANEL), parent, global, instance) {}

void ShaderPanel::DoDataExchange(CDataExchange *dx) {
    showFileTexts(dx);
    // This panel has no settings to read back, so either direction of the exchange just refreshes
    // the texts and their enabled state.
    const bool file = instance->playback != nullptr;
    for (int id : {IDC_FILE_NAME, IDC_FRAME_COUNT, IDC_PATH_COUNT}) enable(id, file);
    SetActiveWindow();
}

ItemMotionPanel::ItemMotionPanel(CWnd *parent, GlobalFunc *global, ItemMotionInstance *instance)
    : InstancePanel(UINT(IDD_ITEM_MOTION_PANEL), parent, global, instance) {}

// A field kept in one type and exchanged as another: a count shown signed, an index unsigned.
template <typename As, typename Field>
static void exchangeAs(CDataExchange *dx, int id, Field &field) {
    // The copy gives DDX_Text a variable of the displayed type to refer to. When showing, the
    // value comes back as it went in, so the write-back leaves the field alone.
    As value = static_cast<As>(field);
    DDX_Text(dx, id, value);
    field = static_cast<Field>(value);
}

static void exchangeCheck(CDataExchange *dx, int id, uint32_t &field) {
    // DDX_Check works on an int, while the instance keeps its flags as uint32_t.
    int value = int(field);
    DDX_Check(dx, id, value);
    field = uint32_t(value);
}

void ItemMotionPanel::DoDataExchange(CDataExchange *dx) {
    for (auto [id, edit] : {std::pair{IDC_USAGE_START, &usageStart_},
                            {IDC_USAGE_END, &usageEnd_},
                            {IDC_REPEAT, &repeat_},
                            {IDC_FIRST_FRAME, &firstFrame_},
                            {IDC_LAST_FRAME, &lastFrame_},
                            {IDC_LOOK_AHEAD, &lookAhead_},
                            {IDC_PATH_INDEX, &pathIndex_},
                            {IDC_SPIN_X, &spinX_},
                            {IDC_SPIN_Y, &spinY_},
                            {IDC_SPIN_Z, &spinZ_},
                            {IDC_SPIN_SPEED, &spinSpeed_}})
        DDX_Control(dx, id, *edit);

    ItemMotionInstance &in = *instance;
    DDX_Text(dx, IDC_USAGE_START, in.usageStart);
    DDX_Text(dx, IDC_USAGE_END, in.usageEnd);
    DDX_Text(dx, IDC_FIRST_FRAME, in.firstFrame);
    DDX_Text(dx, IDC_LAST_FRAME, in.lastFrame);
    checkRange(dx, IDC_FIRST_FRAME, asUnsigned(in.firstFrame), 0, asUnsigned(in.lastFrame));
    checkRange(dx, IDC_LAST_FRAME, asUnsigned(in.lastFrame), asUnsigned(in.firstFrame), anyFrame);
    checkRange(dx, IDC_USAGE_START, asUnsigned(in.usageStart), 0, asUnsigned(in.usageEnd));
    exchangeCheck(dx, IDC_ALIGN_TO_PATH, in.pathAlignment);
    exchangeCheck(dx, IDC_AUTO_SPIN, in.autoSpin);
    exchangeAs<int32_t>(dx, IDC_LOOK_AHEAD, in.lookAheadFrames);
    exchangeAs<uint32_t>(dx, IDC_PATH_INDEX, in.motionIndex);
    DDX_Text(dx, IDC_SPIN_X, in.spinAxis[0]);
    DDX_Text(dx, IDC_SPIN_Y, in.spinAxis[1]);
    DDX_Text(dx, IDC_SPIN_Z, in.spinAxis[2]);
    DDX_Text(dx, IDC_SPIN_SPEED, in.spinSpeed);
    DDX_Text(dx, IDC_REPEAT, in.usageRepeat);
    // These two limits come from the file, so they are checked only when there is one. With 120
    // frames and 50 particles, the usage end may reach 119 and the path index 49.
    if (in.motion) {
        checkRange(dx, IDC_USAGE_END, asUnsigned(in.usageEnd), asUnsigned(in.usageStart), in.motion->frameCount() - 1);
        checkRange(dx, IDC_PATH_INDEX, asUnsigned(in.motionIndex), 0, in.motion->particleCount - 1);
    }
    showFileTexts(dx);

    const bool file = in.motion != nullptr;
    // Just the file texts depend on a file here. The other settings are stored in the instance and
    // can be edited before one is loaded, unlike the displacement panel's frame fields.
    for (int id : {IDC_FILE_NAME, IDC_FRAME_COUNT, IDC_PATH_COUNT}) enable(id, file);
    SetActiveWindow();
}

static BOOL CALLBACK disableRequester(HWND wnd, LPARAM hostThread) {
    char cls[32] = {};
    ::GetClassNameA(wnd, cls, sizeof cls);
    // A window is taken only if its class matches and the host window's thread created it.
    // Returning TRUE for the others keeps the enumeration going to the end.
    if (std::string(cls) != "WMgrRequest" || ::GetWindowThreadProcessId(wnd, nullptr) != DWORD(hostThread)) return TRUE;
    // EnableWindow answers whether the window was disabled before.
    if (!::EnableWindow(wnd, FALSE)) disabledHostWindows.push_back(wnd);
    return TRUE;
}

template <typename Panel, typename Instance>
static int32_t runPanel(GlobalFunc *global, void *local) {
    if (!local) return AFUNC_OK;  // no instance to edit
    auto *display = global ? static_cast<const HostDisplayInfo *>(global(HOSTDISPLAYINFO_NAME, 0)) : nullptr;
    HWND hostWindow = display ? static_cast<HWND>(display->window) : nullptr;
    if (hostWindow) {
        // EnumWindows returns after the last callback, so the list is complete before the panel is
        // built.
        DWORD hostThread = ::GetWindowThreadProcessId(hostWindow, nullptr);
        ::EnumWindows(disableRequester, LPARAM(hostThread));
    }
    CWnd host;
    host.Attach(hostWindow);
    {
        // The cast from void is unchecked: Instance has to be the type that the calling activation
        // function's handler works on. Without a host window the panel gets no parent.
        Panel panel(hostWindow ? &host : nullptr, global, static_cast<Instance *>(local));
        progressParent = &panel;
        windowAvailable = 1;
        panel.DoModal();
        windowAvailable = 0;
        // The panel is a local object, so the pointer to it is cleared before the scope ends.
        progressParent = nullptr;
        // Gives the host's window back before the wrapper is destroyed, because the window belongs
        // to the host.
        host.Detach();
        for (HWND wnd : disabledHostWindows) ::EnableWindow(wnd, TRUE);
        disabledHostWindows.clear();
    }
    return AFUNC_OK;
}

template <typename Panel, typename Instance>
static int32_t guardedPanel(GlobalFunc *global, void *local) {
    // Keeps C++ exceptions from travelling into the host that made the call. An exception skips
    // the end of runPanel, so its resets are repeated here; with an empty list the loop does
    // nothing.
    try {
        return runPanel<Panel, Instance>(global, local);
    } catch (...) {
        windowAvailable = 0;
        progressParent = nullptr;
        for (HWND wnd : disabledHostWindows) ::EnableWindow(wnd, TRUE);
        disabledHostWindows.clear();
        return AFUNC_OK;
    }
}

int32_t displacementInterfaceActivate(int32_t, GlobalFunc *global, void *local, void *) {
    return guardedPanel<DisplacementPanel, DisplacementInstance>(global, local);
}

int32_t shaderInterfaceActivate(int32_t, GlobalFunc *global, void *local, void *) {
    return guardedPanel<ShaderPanel, ShaderInstance>(global, local);
}

int32_t itemMotionInterfaceActivate(int32_t, GlobalFunc *global, void *local, void *) {
    return guardedPanel<ItemMotionPanel, ItemMotionInstance>(global, local);
}

}  // namespace quandra
