#include "playback/seam.h"

#include "playback/module.h"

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

void showFileMessage(const char *text, const char *path) {
    std::string message = text;
    if (message.empty() || message.back() != '\n') message += '\n';
    windowSeam().showMessage((message + (path != nullptr ? path : "")).c_str());
}

void HeadlessSeam::showMessage(const char *text) {
    // Without windows the host's message service is where a user (or a batch host) sees it.
    if (const auto *messages = static_cast<const LWMessageFuncs *>(hostService(LWMESSAGES_NAME));
        messages != nullptr && messages->error != nullptr) {
        std::string first = text, second;
        while (!first.empty() && first.back() == '\n') first.pop_back();
        if (const size_t cut = first.find('\n'); cut != std::string::npos) {
            second = first.substr(cut + 1);
            first.resize(cut);
        }
        messages->error(first.c_str(), second.empty() ? nullptr : second.c_str());
        return;
    }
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
