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

#include <windows.h>

#include <cstring>
#include <new>

namespace zelvar {

void showMessage(const char *text, BoxStyle style) {
    if (style == BoxStyle::SystemModalError)
        MessageBoxA(GetFocus(), text, "Kelmarin", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
    else
        MessageBoxA(nullptr, text, "Kelmarin", MB_OK | MB_ICONERROR);
}

void beep() { MessageBeep(MB_OK); }

void *openProgress(void *parent, const char *caption) {
    HWND window = panels::openProgressWindow(static_cast<HWND>(parent), caption);
    if (!window) {
        beep();
        showMessage("dialog box failure", BoxStyle::SystemModalError);
    }
    return window;
}

void reportProgress(void *window, int done, int total) {
    if (window)
        SendMessageA(static_cast<HWND>(window), WM_USER, WPARAM(done), LPARAM(total));
}

void closeProgress(void *window) {
    if (window)
        DestroyWindow(static_cast<HWND>(window));
}

bool runDialog(const char *name, void *parent) {
    using namespace panels;
    HWND host = static_cast<HWND>(parent);
    try {
        if (std::strcmp(name, "XDLG") == 0) {
            auto *inst = static_cast<EmitterInstance *>(editedInstance);
            if (!inst)
                return false;
            EmitterPanel panel(*inst);
            return panel.run(host);
        }
        if (std::strcmp(name, "OPTIONS") == 0) {
            OptionsPanel panel;
            return panel.run(host);
        }
        if (std::strcmp(name, "EFFECTS") == 0) {
            auto *inst = static_cast<EmitterInstance *>(editedInstance);
            if (!inst)
                return false;
            EffectsPanel panel(*inst);
            return panel.run(host);
        }
        if (std::strcmp(name, "SCENE") == 0) {
            auto *inst = static_cast<EmitterInstance *>(editedInstance);
            if (!inst)
                return false;
            ScenePanel panel(*inst, nullptr);
            return panel.run(host);
        }
        if (std::strcmp(name, "OBJECTLIST") == 0) {
            ObjectListPanel panel;
            return panel.run(host);
        }
        if (std::strcmp(name, "CDLG") == 0) {
            auto *inst = static_cast<CollisionInstance *>(editedInstance);
            if (!inst)
                return false;
            CollisionPanel panel(*inst);
            return panel.run(host);
        }
        if (std::strcmp(name, "COLORDLG") == 0) {
            auto *shader = static_cast<AgeShaderInstance *>(editedAgeShader);
            if (!shader)
                return false;
            ColorPanel panel(*shader);
            return panel.run(host);
        }
        if (std::strcmp(name, "MOTIONDLG") == 0) {
            auto *inst = static_cast<FollowerInstance *>(editedInstance);
            if (!inst)
                return false;
            MotionPanel panel(*inst);
            return panel.run(host);
        }
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void chooseDrawingCalls() {
    const DWORD version = GetVersion();
    panels::choosePixelCall(LOBYTE(LOWORD(version)), HIBYTE(LOWORD(version)));
}

}  // namespace zelvar
