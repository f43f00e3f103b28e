// The seam in use, and the seam without a window system: boxes and progress go to standard
// error.
#include "emitter/seam.h"

#include "emitter/module.h"
#include "emitter/scene/headless_builder.h"
#include "emitter/texts.h"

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

static HeadlessSeam headless;
static WindowSeam *current = &headless;

WindowSeam &windowSeam() { return *current; }

void setWindowSeam(WindowSeam *seam) { current = seam != nullptr ? seam : &headless; }

namespace {
struct HeadlessProgress {
    const char *caption;
    int lastPercent;
};

bool onTerminal() { return isatty(fileno(stderr)) != 0; }
}  // namespace

void reportDialogFailure(WindowSeam &seam) {
    seam.beep();
    seam.showMessage(textDialogFailure, BoxStyle::SystemModalError);
}

// Without windows the host's message service, once the module has it, is where a user (or a
// batch host) sees a box; before that, standard error.
void HeadlessSeam::showMessage(const char *text, BoxStyle) {
    if (moduleState && moduleState->messages && moduleState->messages->error)
        moduleState->messages->error(text ? text : "", nullptr);
    else
        std::fprintf(stderr, "%s: %s\n", boxTitle, text ? text : "");
}

void HeadlessSeam::beep() {}

void *HeadlessSeam::openProgress(void *, const char *caption) {
    return new (std::nothrow) HeadlessProgress{caption ? caption : "", -1};
}

void HeadlessSeam::reportProgress(void *window, int done, int total) {
    auto *progress = static_cast<HeadlessProgress *>(window);
    if (!progress || total <= 0 || !onTerminal()) return;
    int percent = static_cast<int>(100.0 * done / total);
    if (percent == progress->lastPercent) return;
    progress->lastPercent = percent;
    // One line, drawn over each time and cleared of whatever stood on it before (the host's own
    // progress line, say); cleared again when the window closes, so the line is the host's again.
    std::fprintf(stderr, "\r%s %3d%%\x1b[K", progress->caption, percent);
}

void HeadlessSeam::closeProgress(void *window) {
    auto *progress = static_cast<HeadlessProgress *>(window);
    if (progress && progress->lastPercent >= 0 && onTerminal()) std::fprintf(stderr, "\r\x1b[K");
    delete progress;
}

// No dialog can be shown; the emitter panel's scene builder runs from settings the host names.
bool HeadlessSeam::runDialog(const char *name, void *) {
    return std::strcmp(name, "XDLG") == 0 && runHeadlessSceneBuilder();
}

void HeadlessSeam::chooseDrawingCalls() {}

}  // namespace zelvar
