// The window-system seam without a window system: boxes and progress go to standard error.
#include "emitter/seam.h"

#include "emitter/module.h"
#include "emitter/scene/headless_builder.h"

#include <cstdio>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace zelvar {

namespace {
struct HeadlessProgress {
    const char *caption;
    int lastPercent;
};
}  // namespace

static bool onTerminal() { return isatty(fileno(stderr)) != 0; }

// Without windows the host's message service, once the module has it, is where a user (or a
// batch host) sees a box; before that, standard error.
void showMessage(const char *text, BoxStyle) {
    if (moduleState && moduleState->messages && moduleState->messages->error)
        moduleState->messages->error(text ? text : "", nullptr);
    else
        std::fprintf(stderr, "Kelmarin: %s\n", text ? text : "");
}

void beep() {}

void *openProgress(void *, const char *caption) {
    return new (std::nothrow) HeadlessProgress{caption ? caption : "", -1};
}

void reportProgress(void *window, int done, int total) {
    auto *progress = static_cast<HeadlessProgress *>(window);
    if (!progress || total <= 0 || !onTerminal()) return;
    int percent = static_cast<int>(100.0 * done / total);
    if (percent == progress->lastPercent) return;
    progress->lastPercent = percent;
    // One line, drawn over each time and cleared of whatever stood on it before (the host's own
    // progress line, say); cleared again when the window closes, so the line is the host's again.
    std::fprintf(stderr, "\r%s %3d%%\x1b[K", progress->caption, percent);
}

void closeProgress(void *window) {
    auto *progress = static_cast<HeadlessProgress *>(window);
    if (progress && progress->lastPercent >= 0 && onTerminal()) std::fprintf(stderr, "\r\x1b[K");
    delete progress;
}

// No dialog can be shown; the emitter panel's scene builder runs from settings the host names.
bool runDialog(const char *name, void *) { return std::strcmp(name, "XDLG") == 0 && runHeadlessSceneBuilder(); }

void chooseDrawingCalls() {}

}  // namespace zelvar
