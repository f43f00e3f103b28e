// SCENE and OBJECTLIST: the scene builder's settings, the objects that stand for the
// particles, and "make scene".
#pragma once

#include "emitter/emitter.h"
#include "emitter/panels/panel_kit.h"
#include "emitter/scene/scene_settings.h"

namespace zelvar::panels {

class ScenePanel : public SkinnedPanel {
public:
    // `caller` is the emitter panel it was opened from (none when opened on its own).
    ScenePanel(EmitterInstance &inst, HWND caller);

protected:
    void onInit() override;
    void onPaint(HDC dc) override;
    void onLeftDown(POINT p, WPARAM keys) override;
    void onCommand(int id, int code) override;
    void onContinue() override;

private:
    void selectObjects();
    void makeScene();
    void readRotations();  // the three rotation texts, 11 characters at most
    void reportError(const char *first, const char *second) const;
    void backToFront();
    int quantityBound() const;

    EmitterInstance &inst_;
    HWND caller_;
    SceneSettings *settings_ = nullptr;
};

class ObjectListPanel : public SkinnedPanel {
public:
    ObjectListPanel();

protected:
    void onInit() override;
    void onCommand(int id, int code) override;
    void onEscape() override;

private:
    void listFolder(const char *pattern);
    void pickFile();
    void removeObject();
};

// True for the extensions an object file may have: none, ".LW" or ".LWO", in any case.
bool acceptedObjectName(const char *name);

}  // namespace zelvar::panels
