#include "playback/seam.h"

#include <cstdio>
#include <string>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quandra {

static HeadlessSeam headless;
static WindowSeam *current = &headless;

WindowSeam &windowSeam() { return *current; }

void setWindowSeam(WindowSeam *seam) { current = seam != nullptr ? seam : &headless; }

void HeadlessSeam::showMessage(const char *text) {
    std::fprintf(stderr, "QUANDREL.DLL: %s", text);
    const size_t length = std::char_traits<char>::length(text);
    if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stderr);
}

void *HeadlessSeam::openReadingProgress(void *, uint32_t, const char *) { return nullptr; }

bool HeadlessSeam::stepReadingProgress(void *, uint32_t) { return false; }

void HeadlessSeam::closeReadingProgress(void *) {}

void *HeadlessSeam::wrapHostWindow(void *) { return nullptr; }

void HeadlessSeam::unwrapHostWindow(void *) {}

void HeadlessSeam::writeConsole(const char *text, size_t length) {
    // Natively the console is a terminal on standard error; a pipe or a log gets no backspaced
    // percentages. In a Windows process without a console the write is simply lost.
#if defined(_WIN32)
    std::fwrite(text, 1, length, stderr);
#else
    if (isatty(2)) std::fwrite(text, 1, length, stderr);
#endif
}

}  // namespace quandra
