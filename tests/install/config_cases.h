// LW.CFG contents the installer tests share: lines far longer than any read buffer, both line
// ends, no final line end, an empty file, and the marker at and beyond column 254.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace install::testing {

// A line of `length` characters before its line end, with `word` starting at column `column`
// (counted from 1) when a word is given.
inline std::string lineOf(std::size_t length, std::string_view end, std::string_view word = {},
                          std::size_t column = 1) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line += char('a' + i % 26);
    if (!word.empty()) line.replace(column - 1, word.size(), word);
    return line + std::string(end);
}

struct ConfigCase {
    const char *what;
    std::string bytes;
};

// Files without the marker: an install appends to each, an uninstall gives each back.
inline std::vector<ConfigCase> configsWithoutMarker() {
    return {
        {"0 bytes", ""},
        {"CR LF line ends", "; host configuration\r\nPlugin ImageLoader TGA d:\\newtek\\plugins\\tga.p TGA\r\n"},
        {"LF line ends", "; host configuration\nPlugin ImageLoader TGA d:\\newtek\\plugins\\tga.p TGA\n"},
        {"no final line end", "; host configuration\r\nPlugin ImageLoader TGA d:\\newtek\\plugins\\tga.p TGA"},
        {"a line of 300", "first\r\n" + lineOf(300, "\r\n") + "last\r\n"},
        {"a line of 1,000", "first\n" + lineOf(1000, "\n") + "last\n"},
        {"a line of 10,000 without a final line end", "first\r\n" + lineOf(10000, "")},
        {"mixed line ends and a lone CR", "a\r\nb\nlone\rcr\r\n\n" + lineOf(254, "\n") + lineOf(255, "\r\n")},
    };
}

// Lines of other programs that hold the marker where a 254-character read would miss it or cut
// it off: at column 254, just beyond, across 254 and 255, and deep in long lines.
inline std::vector<ConfigCase> markerLines() {
    return {
        {"at column 1 of a line of 300", lineOf(300, "\r\n", "ZELVAR", 1)},
        {"ending at column 254", lineOf(300, "\r\n", "ZELVAR", 249)},
        {"across columns 254 and 255", lineOf(300, "\r\n", "ZELVAR", 251)},
        {"at column 254", lineOf(300, "\n", "ZELVAR", 254)},
        {"at column 255", lineOf(300, "\r\n", "ZELVAR", 255)},
        {"at column 700 of a line of 1,000", lineOf(1000, "\n", "ZELVAR", 700)},
        {"at the end of a line of 10,000", lineOf(10000, "\r\n", "ZELVAR", 9995)},
        {"at the end of a last line of 10,000 without a line end", lineOf(10000, "", "ZELVAR", 9995)},
    };
}

}  // namespace install::testing
