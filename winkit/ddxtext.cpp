/*
 * Turns the text of a field into a 32-bit integer or a finite double, and values back into text.
 * Both integer parsers share one scanner that yields a sign and a magnitude, and each then applies
 * its own range. A text must match its form from start to end; otherwise the parser returns an
 * empty optional. The functions keep no state between calls.
 */
#include "winkit/ddxtext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace winkit {

static bool isBlank(char c) { return c == ' ' || c == '\t'; }
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A longer text is cut before its form is checked, so whatever follows the 31st character is
// ignored and does not cause a refusal.
static std::string_view fieldPart(std::string_view text) { return text.substr(0, fieldChars); }

// Sign and magnitude of a whole number, or nothing when the text has another form or the
// magnitude does not fit in 32 bits.
struct WholeNumber {
    bool negative;
    uint64_t magnitude;
};

static std::optional<WholeNumber> scanWhole(std::string_view text) {
    text = fieldPart(text);
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t digits = 0;
    uint64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
        magnitude = magnitude * 10 + uint64_t(text[i] - '0');
        // Checked after each digit, so the magnitude is at most 4294967295 before the next
        // multiplication by ten and the 64-bit value cannot overflow.
        if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    }
    while (i < text.size() && isBlank(text[i])) ++i;
    if (digits == 0 || i != text.size()) return std::nullopt;
    // "0" and "00 " pass, while " 0", "+0" and "-0" are refused; " 7" is unaffected.
    if (magnitude == 0 && text[0] != '0') return std::nullopt;
    return WholeNumber{negative, magnitude};
}

std::optional<int32_t> parseInteger(std::string_view text) {
    auto n = scanWhole(text);
    if (!n) return std::nullopt;
    if (n->negative) {
        if (n->magnitude > 0x80000000ull) return std::nullopt;
        // Negating in 64 bits keeps the lowest value reachable: magnitude 2147483648 becomes
        // -2147483648, which has no positive counterpart in 32 bits.
        return int32_t(-int64_t(n->magnitude));
    }
    if (n->magnitude > 0x7FFFFFFFull) return std::nullopt;
    return int32_t(n->magnitude);
}

std::optional<uint32_t> parseUnsigned(std::string_view text) {
    auto n = scanWhole(text);
    if (!n) return std::nullopt;
    if (n->negative) {
        if (n->magnitude > 0x80000000ull) return std::nullopt;
        // The conversion is modulo 2^32, so "-1" gives 4294967295 and "-2147483648" gives
        // 2147483648.
        return uint32_t(-int64_t(n->magnitude));
    }
    return uint32_t(n->magnitude);
}

std::optional<double> parseReal(std::string_view text) {
    text = fieldPart(text);
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) ++mantissa;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i) ++mantissa;
    }
    // Digits on either side of the point are enough, so "5." and ".5" pass and "." does not.
    if (mantissa == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) ++exponent;
        if (exponent == 0) return std::nullopt;
    }
    std::size_t end = i;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i != text.size()) return std::nullopt;
    // strtod needs a terminated string, which a view does not promise. The scan above has already
    // kept out forms strtod would take, such as hexadecimal or "inf".
    std::string number(text.substr(start, end - start));
    double value = std::strtod(number.c_str(), nullptr);
    // A well-formed text can still be too large: "1e999" becomes infinity and is refused here.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::string formatInteger(int32_t value) { return std::to_string(value); }
std::string formatUnsigned(uint32_t value) { return std::to_string(value); }

std::string formatReal(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

std::string formatMessage2(std::string_view templ, std::string_view first, std::string_view second) {
    std::string out;
    // One pass over the template means inserted text is not searched again: a first value of "%2"
    // stays as it is. A lone or final percent sign is copied.
    for (std::size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '%' && i + 1 < templ.size() && (templ[i + 1] == '1' || templ[i + 1] == '2')) {
            out += templ[i + 1] == '1' ? first : second;
            ++i;
        } else {
            out += templ[i];
        }
    }
    return out;
}

}  // namespace winkit
