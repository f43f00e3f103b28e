// What stage prints while it works: message lines on standard error and, on a terminal, one
// progress line that messages and the modules' own progress lines take turns with.
#pragma once

#include <cstdio>
#include <string>

namespace stage {

class Console {
public:
    explicit Console(std::FILE *err = stderr);

    bool onTerminal() const { return terminal_; }
    // One whole line of text; a progress line showing is cleared first and drawn again after.
    void line(const std::string &text);
    // The frame loop's progress: a bar with frames done of all frames to play. Drawn on a
    // terminal only.
    void progress(long long done, long long total, long long before);
    // Clears the progress line, so that what comes next starts on an empty line.
    void clearProgress();

private:
    void draw();
    std::FILE *err_;
    bool terminal_;
    bool showing_ = false;
    std::string bar_;
};

// Written after a carriage return, clears the line for what comes next: an erase to the end of
// the line where the terminal knows one, else blanks and another carriage return.
std::string eraseRestOfLine();

}  // namespace stage
