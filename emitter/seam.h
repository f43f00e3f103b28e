// The emitter module's one road to the window system. The win32 build implements it with
// Win32 and the panels; the native build headless (progress to a terminal, boxes to stderr).
#pragma once

namespace zelvar {

enum class BoxStyle {
    SystemModalError,  // error icon, system-modal, owned by the focus window
    PlainError  // error icon, no owner, not system-modal
};

class WindowSeam {
public:
    virtual ~WindowSeam() = default;
    // Shows a message box titled "Kelmarin".
    virtual void showMessage(const char *text, BoxStyle style) = 0;
    virtual void beep() = 0;
    // Opens the modeless progress window over `parent` with a caption (not copied: it must
    // outlive the window). Returns its handle, or null when it cannot be created (after telling
    // the user). Reports go to the window; closeProgress destroys it.
    virtual void *openProgress(void *parent, const char *caption) = 0;
    virtual void reportProgress(void *window, int done, int total) = 0;
    virtual void closeProgress(void *window) = 0;
    // Runs the named modal dialog of the module over `parent` for the instance stored in the
    // module values. Returns false when the dialog could not be created.
    virtual bool runDialog(const char *name, void *parent) = 0;
    // Startup's choice of the pixel-setting call for the colour panel.
    virtual void chooseDrawingCalls() = 0;
};

// Boxes to the host's "Info Messages" service as errors once the module has it, else to standard
// error; progress to standard error when it is a terminal, on one line it clears again; no
// dialogs, but the emitter panel's scene builder runs from a settings file the host names
// (runHeadlessSceneBuilder).
class HeadlessSeam : public WindowSeam {
public:
    void showMessage(const char *text, BoxStyle style) override;
    void beep() override;
    void *openProgress(void *parent, const char *caption) override;
    void reportProgress(void *window, int done, int total) override;
    void closeProgress(void *window) override;
    bool runDialog(const char *name, void *parent) override;
    void chooseDrawingCalls() override;
};

// A dialog or window that could not be made: a beep, then the "dialog box failure" box.
void reportDialogFailure(WindowSeam &seam);

// The seam the module uses; the headless one until setWindowSeam names another.
WindowSeam &windowSeam();
void setWindowSeam(WindowSeam *seam);  // null: back to the headless one

// Supplied by the module's seam source (headless natively, the panels on win32); the module's
// startup makes it the seam.
WindowSeam &platformSeam();

}  // namespace zelvar
