#include "stage/console.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace stage {

std::string eraseRestOfLine() {
#ifdef _WIN32
    // A Windows console without terminal sequences: blanks over a standard line, and back.
    return std::string(79, ' ') + "\r";
#else
    return "\x1b[K";
#endif
}

Console::Console(std::FILE *err) : err_(err), terminal_(err && isatty(fileno(err)) != 0) {}

void Console::line(const std::string &text) {
    if (!err_) return;
    if (showing_) std::fprintf(err_, "\r%s", eraseRestOfLine().c_str());
    std::fprintf(err_, "%s\n", text.c_str());
    if (showing_) draw();
    std::fflush(err_);
}

void Console::progress(long long done, long long total, long long before) {
    if (!terminal_ || total <= 0) return;
    const long long width = 40, filled = done * width / total;
    bar_ = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), ' ') +
        "] " + std::to_string(done) + "/" + std::to_string(total);
    if (done < before) bar_ += " (frames before the range)";
    showing_ = true;
    draw();
}

void Console::draw() {
#ifdef _WIN32
    // Blanks after the bar rather than an erase sequence, and the cursor back at the start.
    std::fprintf(err_, "\r%-79s\r", bar_.c_str());
#else
    std::fprintf(err_, "\r%s%s", bar_.c_str(), eraseRestOfLine().c_str());
#endif
    std::fflush(err_);
}

void Console::clearProgress() {
    if (!showing_) return;
    std::fprintf(err_, "\r%s", eraseRestOfLine().c_str());
    std::fflush(err_);
    showing_ = false;
}

}  // namespace stage
