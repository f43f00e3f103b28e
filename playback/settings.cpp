/*
 * Reads and writes settings as text lines made of a keyword, a blank and values.
 * forEachSettingsLine pulls lines from the host's load state and splits them; forEachSceneSetting
 * adds the end marker and a NumberScanner over the values. The write functions produce the
 * matching lines and marker.
 */
#include "playback/settings.h"

namespace quandra {

// Splits at the first blank only: "Scale 1.5 2" gives "Scale" and "1.5 2". Both "Scale" and "Scale
// " leave rest unset, and an empty line or one starting with a blank gives no result.
std::optional<SettingsLine> splitSettingsLine(std::string_view line) {
    const size_t blank = line.find(' ');
    SettingsLine result;
    result.keyword = line.substr(0, blank);
    if (result.keyword.empty()) return std::nullopt;
    if (blank != std::string_view::npos && blank + 1 < line.size()) result.rest = line.substr(blank + 1);
    return result;
}

}  // namespace quandra

#include <cerrno>
#include <cstdlib>

namespace quandra {

NumberScanner::NumberScanner(std::string_view text) : text_(text) {}

bool NumberScanner::nextUnsigned(uint32_t &value) {
    // A failure is lasting: later calls of any kind return false and leave value alone, so a
    // caller may chain several reads and test the outcome once.
    if (failed_) return false;
    const char *start = text_.c_str() + pos_;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(start, &end, 10);
    if (end == start) {
        failed_ = true;
        return false;
    }
    pos_ += static_cast<size_t>(end - start);
    // Keeps the low 32 bits: "4294967297" gives 1, and "-1", which strtoull accepts, gives
    // 4294967295.
    value = static_cast<uint32_t>(v);
    return true;
}

bool NumberScanner::nextSigned(int32_t &value) {
    if (failed_) return false;
    const char *start = text_.c_str() + pos_;
    char *end = nullptr;
    const long long v = std::strtoll(start, &end, 10);
    if (end == start) {
        failed_ = true;
        return false;
    }
    pos_ += static_cast<size_t>(end - start);
    // Goes through unsigned to keep the low 32 bits, so "4294967295" reads as -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    return true;
}

bool NumberScanner::nextReal(double &value) {
    if (failed_) return false;
    const char *start = text_.c_str() + pos_;
    char *end = nullptr;
    const double v = std::strtod(start, &end);
    if (end == start) {
        failed_ = true;
        return false;
    }
    pos_ += static_cast<size_t>(end - start);
    value = v;
    return true;
}

}  // namespace quandra

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quandra {

void forEachSettingsLine(const LWLoadState &state, int32_t maximum,
                         const std::function<bool(const SettingsLine &)> &take) {
    // The extra byte leaves room for the terminator after a read of full length.
    std::vector<char> buffer(static_cast<size_t>(maximum) + 1);
    for (;;) {
        buffer[0] = '\0';
        const int32_t length = state.read(state.readData, buffer.data(), maximum);
        if (length < 0) return;
        // A reported length above maximum is capped, so the terminator stays inside the buffer.
        buffer[std::min<size_t>(static_cast<size_t>(length), static_cast<size_t>(maximum))] = '\0';
        const std::optional<SettingsLine> line = splitSettingsLine(buffer.data());
        if (line && !take(*line)) return;
    }
}

void forEachSceneSetting(
    const LWLoadState &state,
    const std::function<void(std::string_view keyword, std::string_view rest, NumberScanner &numbers)> &take) {
    forEachSettingsLine(state, 260, [&take](const SettingsLine &line) {
        // Tested before rest, because the marker stands alone and would otherwise be passed over
        // like any keyword without values.
        if (line.keyword == "QuandraEnd") return false;
        if (line.rest) {
            NumberScanner numbers(*line.rest);
            take(line.keyword, *line.rest, numbers);
        }
        return true;
    });
}

void writeSettingsLine(const LWSaveState &state, const char *format, ...) {
    char text[600];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return;
    // vsnprintf returns the length the full text would need, so a 700-character line is written as
    // the 599 that fit.
    state.write(state.writeData, text, std::min<int32_t>(length, int32_t(sizeof text) - 1));
}

void writeSettingsEnd(const LWSaveState &state) {
    static const char end[] = "QuandraEnd";
    // sizeof counts the terminating zero, so 11 bytes are passed.
    state.write(state.writeData, end, int32_t(sizeof end));
}

}  // namespace quandra
