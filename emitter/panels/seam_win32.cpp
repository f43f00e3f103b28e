// The module's window-system seam in the win32 build: message boxes, beeps, the progress
// window, and the named modal panels.
#include "emitter/seam.h"

#include "emitter/module.h"
#include "emitter/panels/collision_panel.h"
#include "emitter/panels/color_panel.h"
#include "emitter/panels/emitter_panel.h"
#include "emitter/panels/motion_panel.h"
#include "emitter/panels/panel_kit.h"
#include "emitter/panels/progress_window.h"
#include "emitter/panels/scene_panel.h"
#include "emitter/texts.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace zelvar {

namespace {

// Runs a panel over the instance it edits; false when there is none or the dialog fails.
template <class Panel, class Edited, class... Extra>
bool runOn(void *edited, HWND host, Extra... extra) {
    // The cast is unchecked: the table entry's type must match what the module put in the pointer.
    // XDLG, EFFECTS and SCENE read editedInstance as an emitter, CDLG as a collision instance and
    // MOTIONDLG as a follower.
    auto *instance = static_cast<Edited *>(edited);
    if (!instance) return false;
    // The panel lives on the stack, which works because run is modal and returns only after the
    // dialog has ended.
    Panel panel(*instance, extra...);
    return panel.run(host);
}

template <class Panel>
bool runAlone(HWND host) {
    Panel panel;
    return panel.run(host);
}

struct NamedPanel {
    const char *name;
    // A plain function pointer, so the table's lambdas cannot capture anything.
    bool (*run)(HWND host);
};

using namespace panels;
// Each lambda reads the module's edited pointer when the panel is run, not when the table is
// built, so the pointer must be set before runDialog is called.
const NamedPanel namedPanels[] = {
    {"XDLG", [](HWND h) { return runOn<EmitterPanel, EmitterInstance>(editedInstance, h); }},
    {"OPTIONS", [](HWND h) { return runAlone<OptionsPanel>(h); }},
    {"EFFECTS", [](HWND h) { return runOn<EffectsPanel, EmitterInstance>(editedInstance, h); }},
    {"SCENE", [](HWND h) { return runOn<ScenePanel, EmitterInstance>(editedInstance, h, HWND(nullptr)); }},
    {"OBJECTLIST", [](HWND h) { return runAlone<ObjectListPanel>(h); }},
    {"CDLG", [](HWND h) { return runOn<CollisionPanel, CollisionInstance>(editedInstance, h); }},
    {"COLORDLG", [](HWND h) { return runOn<ColorPanel, AgeShaderInstance>(editedAgeShader, h); }},
    {"MOTIONDLG", [](HWND h) { return runOn<MotionPanel, FollowerInstance>(editedInstance, h); }},
};

class Win32Seam : public WindowSeam {
public:
    void showMessage(const char *text, BoxStyle style) override {
        // The system-modal box is owned by the window with the keyboard focus, which is disabled
        // while the box is up; the other style has no owner.
        if (style == BoxStyle::SystemModalError)
            MessageBoxA(GetFocus(), text, boxTitle, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
        else
            MessageBoxA(nullptr, text, boxTitle, MB_OK | MB_ICONERROR);
    }

    void beep() override { MessageBeep(MB_OK); }

    void *openProgress(void *parent, const char *caption) override {
        HWND window = panels::openProgressWindow(static_cast<HWND>(parent), caption);
        // A failure is reported here and null is returned. The two methods below ignore a null
        // window, so the caller can carry on without a progress display.
        if (!window) reportDialogFailure(*this);
        return window;
    }

    void reportProgress(void *window, int done, int total) override {
        if (window) panels::stepProgress(static_cast<HWND>(window), done, total);
    }

    void closeProgress(void *window) override {
        if (window) DestroyWindow(static_cast<HWND>(window));
    }

    // False covers an unknown name, no instance to edit, a dialog that could not be created and
    // running out of memory. Other exceptions pass through to the caller.
    bool runDialog(const char *name, void *parent) override {
        try {
            for (const NamedPanel &p : namedPanels)
                if (std::strcmp(name, p.name) == 0) return p.run(static_cast<HWND>(parent));
            return false;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }

    void chooseDrawingCalls() override {
        const DWORD version = GetVersion();
        // GetVersion keeps the major number in the low byte of the low word and the minor in the
        // high byte: 0x0004 is 4.0, which selects SetPixelV.
        panels::choosePixelCall(LOBYTE(LOWORD(version)), HIBYTE(LOWORD(version)));
    }
};

}  // namespace

WindowSeam &platformSeam() {
    // Built on the first call; later calls return the same object.
    static Win32Seam seam;
    return seam;
}

}  // namespace zelvar
