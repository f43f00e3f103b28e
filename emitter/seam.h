// The emitter module's one road to the window system. The win32 build implements it with
// Win32 and the panels; the native build headless (progress to a terminal, boxes to stderr).
#pragma once

namespace zelvar {

enum class BoxStyle {
    SystemModalError,  // error icon, system-modal, owned by the focus window
    PlainError  // error icon, no owner, not system-modal
};

// Shows a message box titled "Kelmarin".
void showMessage(const char *text, BoxStyle style);
void beep();

// Opens the modeless progress window over `parent` with a caption (not copied: it must
// outlive the window). Returns its handle, or null when it cannot be created (after telling
// the user). Reports go to the window; closeProgress destroys it.
void *openProgress(void *parent, const char *caption);
void reportProgress(void *window, int done, int total);
void closeProgress(void *window);

// Runs the named modal dialog of the module over `parent` for the instance stored in the
// module values. Returns false when the dialog could not be created.
bool runDialog(const char *name, void *parent);

// Startup's choice of the pixel-setting call for the colour panel; nothing natively.
void chooseDrawingCalls();

}  // namespace zelvar
