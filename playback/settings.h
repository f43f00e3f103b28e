// Splitting a settings line into its keyword and the rest.
#pragma once

#include "host/lwhost.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quandra {

struct SettingsLine {
    std::string_view keyword;
    std::optional<std::string_view> rest;  // everything after the first blank; none when empty
};

// None for a line without a keyword.
std::optional<SettingsLine> splitSettingsLine(std::string_view line);

}  // namespace quandra

namespace quandra {

// Reads numbers one after the other as "%u", "%d" and "%lf" would; a failed read leaves its
// target unchanged and fails every later read.
class NumberScanner {
public:
    explicit NumberScanner(std::string_view text);
    bool nextUnsigned(uint32_t &value);  // the low 32 bits of the number, a sign negating it
    bool nextSigned(int32_t &value);
    bool nextReal(double &value);

private:
    std::string text_;
    size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace quandra

namespace quandra {

// Reads scene lines of up to `maximum` bytes and hands each line with a keyword to `take`,
// until the host has no more or `take` returns false.
void forEachSettingsLine(const LWLoadState &state, int32_t maximum,
                         const std::function<bool(const SettingsLine &)> &take);
// The lines of a handler's scene block up to "QuandraEnd": each keyword that has a rest, with
// the rest and a scanner over it; lines with a keyword alone are skipped.
void forEachSceneSetting(
    const LWLoadState &state,
    const std::function<void(std::string_view keyword, std::string_view rest, NumberScanner &numbers)> &take);
// One scene line, printf-formatted.
void writeSettingsLine(const LWSaveState &state, const char *format, ...);
// "QuandraEnd", its terminating zero counted in the length.
void writeSettingsEnd(const LWSaveState &state);

}  // namespace quandra
