// Text side of dialog data exchange: how field texts are read and how values are shown.
// Portable so its rules are tested in both builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace winkit {

// Only this many characters of a field are read.
inline constexpr std::size_t fieldChars = 31;

inline constexpr const char *parseIntMessage = "Please enter an integer.";
inline constexpr const char *parseRealMessage = "Please enter a number.";
inline constexpr const char *rangeMessage = "Please enter an integer between %1 and %2.";

// Blanks or tabs, a sign, decimal digits, blanks or tabs. A text whose value is 0 must start
// with the digit 0. Values outside the 32-bit signed range are refused.
std::optional<int32_t> parseInteger(std::string_view text);
// The same form; 0..4294967295, and negative values down to -2147483648 wrap (as "%u" reads).
std::optional<uint32_t> parseUnsigned(std::string_view text);
// Blanks, sign, digits with an optional fraction and exponent, blanks; finite values only.
std::optional<double> parseReal(std::string_view text);

std::string formatInteger(int32_t value);
std::string formatUnsigned(uint32_t value);
std::string formatReal(double value);  // up to 15 significant digits

// Replaces %1 and %2 of a message template.
std::string formatMessage2(std::string_view templ, std::string_view first, std::string_view second);

}  // namespace winkit
