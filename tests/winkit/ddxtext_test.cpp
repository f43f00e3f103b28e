/*
 * Checks the conversions between text and numbers directly, without opening a window. Tables feed
 * single strings to the parsers and compare the optional that comes back, where an empty one means
 * the text was refused. Further tests pin down how much of a long text is read, send values
 * through the formatters and back through the parsers, and fill the bounds into a message.
 */
#include "winkit/ddxtext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace winkit;

struct IntegerCase {
    const char *text;
    std::optional<int32_t> value;
};

TEST(DdxText, IntegerForms) {
    // Blanks around a number are accepted, but anything else after the digits refuses the whole
    // text. A value outside 32 bits is refused too, not wrapped or clamped.
    const IntegerCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"  \t-17\t ", -17},
        {"+8", 8},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
        // A zero must be written starting with the digit itself.
        {" 0", std::nullopt},
        {"-0", std::nullopt},
        {"+0", std::nullopt},
        {"00", 0},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(c.value, parseInteger(c.text)) << '"' << c.text << '"';
}

// Negative text is accepted down to -2147483648 and wraps modulo 2^32, so "-1" gives 4294967295. A
// range check after the parse therefore sees a huge number, not a negative one.
TEST(DdxText, UnsignedForms) {
    const struct {
        const char *text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"39", 39u},          {"4294967295", 4294967295u},  {"4294967296", std::nullopt},
        {"-1", 4294967295u},  {"-2147483648", 2147483648u}, {"-2147483649", std::nullopt},
        {"x1", std::nullopt}, {" 0", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(c.value, parseUnsigned(c.text)) << '"' << c.text << '"';
}

// A digit is needed on at least one side of the point, and another after the exponent letter.
// Forms that strtod would take, such as "inf", "nan" and "0x10", are refused, and so is a value
// too large for a double.
TEST(DdxText, RealForms) {
    const struct {
        const char *text;
        std::optional<double> value;
    } cases[] = {
        {"0", 0.0},
        {"1.5", 1.5},
        {" -100 ", -100.0},
        {".25", 0.25},
        {"3.", 3.0},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"+7e+1", 70.0},
        {"", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1e999", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(c.value, parseReal(c.text)) << '"' << c.text << '"';
}

TEST(DdxText, OnlyTheFirst31CharactersAreRead) {
    // The "1" and 30 blanks fill all 31 places, so an appended "x" is the 32nd character and goes
    // unseen. After 30 blanks alone it is the 31st and spoils the number.
    std::string thirtyOne = "1" + std::string(30, ' ');
    EXPECT_EQ(std::optional<int32_t>(1), parseInteger(thirtyOne + "x"));
    EXPECT_EQ(std::nullopt, parseInteger(std::string(30, ' ') + "x"));
    EXPECT_EQ(std::optional<double>(2.5), parseReal("2.5" + std::string(28, ' ') + "junk"));
    // The 31st character still counts.
    EXPECT_EQ(std::optional<int32_t>(12), parseInteger(std::string(29, ' ') + "12"));
    // Only the "1" falls within the limit; the "2" is cut off.
    EXPECT_EQ(std::optional<int32_t>(1), parseInteger(std::string(30, ' ') + "12"));
}

TEST(DdxText, ShowingAndReadingBackKeepsTheValue) {
    const double reals[] = {0.0, -100.0, 0.1, 1.0 / 3.0, 123456.789012345, 1e-300, -2.5e17};
    for (double v : reals) {
        auto back = parseReal(formatReal(v));
        ASSERT_TRUE(back.has_value()) << formatReal(v);
        // Fifteen digits are shown, so 1/3 comes back about 3.3e-16 too small, well within the
        // tolerance. For 0.0 the tolerance is itself 0, so zero must return exactly.
        EXPECT_NEAR(v, *back, std::abs(v) * 1e-14) << formatReal(v);
    }
    EXPECT_EQ("0.333333333333333", formatReal(1.0 / 3.0));
    EXPECT_EQ("-100", formatReal(-100.0));
    const int32_t ints[] = {0, -1, 65535, INT32_MIN, INT32_MAX};
    for (int32_t v : ints) EXPECT_EQ(std::optional<int32_t>(v), parseInteger(formatInteger(v)));
    EXPECT_EQ("4294967295", formatUnsigned(4294967295u));
}

TEST(DdxText, RangeMessageFillsBothBounds) {
    EXPECT_EQ("Please enter an integer between 0 and 5.", formatMessage2(rangeMessage, "0", "5"));
    // The placeholders are filled by number, not by position, and a percent sign without a number
    // stays as it is.
    EXPECT_EQ("2 then 1, 100%", formatMessage2("%2 then %1, 100%", "1", "2"));
}
