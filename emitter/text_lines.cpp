#include "emitter/text_lines.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zelvar {

std::optional<std::string> readTextLine(const LWLoadState &state, int32_t max) {
    std::string buffer(static_cast<size_t>(max) + 1, '\0');
    if (state.read(state.readData, buffer.data(), max) < 0) return std::nullopt;
    buffer[static_cast<size_t>(max)] = '\0';
    return std::string(buffer.c_str());
}

void writeTextLine(const LWSaveState &state, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    line[sizeof line - 1] = '\0';  // a line too long for the buffer is cut, on every run time
    state.write(state.writeData, line, static_cast<int32_t>(std::strlen(line)));
}

}  // namespace zelvar
