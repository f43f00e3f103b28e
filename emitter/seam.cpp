// The seam in use, and the seam without a window system: boxes and progress go to standard
// error.
#include "emitter/seam.h"

#include "emitter/texts.h"

#include <cstdio>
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

void HeadlessSeam::showMessage(const char *text, BoxStyle) {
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
    std::fprintf(stderr, "\r%s %3d%%", progress->caption, percent);
}

void HeadlessSeam::closeProgress(void *window) {
    auto *progress = static_cast<HeadlessProgress *>(window);
    if (progress && progress->lastPercent >= 0 && onTerminal()) std::fprintf(stderr, "\n");
    delete progress;
}

bool HeadlessSeam::runDialog(const char *, void *) { return false; }

void HeadlessSeam::chooseDrawingCalls() {}

}  // namespace zelvar
