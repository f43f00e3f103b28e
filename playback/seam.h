// The playback module's one road to the window system. The win32 build implements it with the
// panels; the native build headless (boxes and progress on standard error).
#pragma once

#include "host/lwhost.h"

#include <cstddef>
#include <cstdint>

namespace quandra {

class WindowSeam {
public:
    virtual ~WindowSeam() = default;
    // A box titled "QUANDREL.DLL" with an OK button and no icon.
    virtual void showMessage(const char *text) = 0;
    // The reading-progress dialog over `parent`, labelled with the (shortened) path; null when
    // it cannot be made, and the file is then read without one.
    virtual void *openReadingProgress(void *parent, uint32_t total, const char *path) = 0;
    // Advances the bar by `amount` bytes; true once "Abort" was pressed.
    virtual bool stepReadingProgress(void *dialog, uint32_t amount) = 0;
    virtual void closeReadingProgress(void *dialog) = 0;
    // The host's main window as a window object the progress dialog can be owned by; null when
    // there is none. unwrapHostWindow lets go of it without closing the host's window.
    virtual void *wrapHostWindow(void *hostWindow) = 0;
    virtual void unwrapHostWindow(void *wrapper) = 0;
    // Straight to the process console, unbuffered; lost when there is none.
    virtual void writeConsole(const char *text, size_t length) = 0;
};

// Boxes to the host's "Info Messages" service as errors (first line, then the rest) when the
// host offers one, else to standard error; console writes to standard error when it is a
// terminal; no dialogs.
class HeadlessSeam : public WindowSeam {
public:
    void showMessage(const char *text) override;
    void *openReadingProgress(void *parent, uint32_t total, const char *path) override;
    bool stepReadingProgress(void *dialog, uint32_t amount) override;
    void closeReadingProgress(void *dialog) override;
    void *wrapHostWindow(void *hostWindow) override;
    void unwrapHostWindow(void *wrapper) override;
    void writeConsole(const char *text, size_t length) override;
};

// A message about a file: the text, then the file's path on a line of its own, so that a scene
// that names several files says which one failed.
void showFileMessage(const char *text, const char *path);

// The seam the module uses; the headless one until setWindowSeam names another.
WindowSeam &windowSeam();
void setWindowSeam(WindowSeam *seam);  // null: back to the headless one

// Supplied by the build's seam sources (headless natively, the panels on win32).
WindowSeam &platformSeam();
int32_t displacementInterfaceActivate(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t shaderInterfaceActivate(int32_t version, GlobalFunc *global, void *local, void *serverData);
int32_t itemMotionInterfaceActivate(int32_t version, GlobalFunc *global, void *local, void *serverData);

}  // namespace quandra
