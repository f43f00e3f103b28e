// The numbers of the CSV outputs, written without printf: whole numbers in decimal, and
// doubles exactly as printf's "%.9g" writes them (nine significant digits, fixed or exponent
// notation as %g chooses, trailing zeros dropped; "nan", "inf" with their signs).
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>

namespace stage {

class CsvLine {
public:
    CsvLine &number(long long v) { return put(v); }
    CsvLine &number(size_t v) { return put(v); }
    CsvLine &number(int v) { return put(v); }
    CsvLine &number(double v) {
        comma();
        end_ = std::to_chars(end_, buffer_ + sizeof buffer_, v, std::chars_format::general, 9).ptr;
        return *this;
    }
    // The line so far and its line end, added to `out`; the line starts again.
    void endInto(std::string &out) {
        *end_++ = '\n';
        out.append(buffer_, end_);
        end_ = buffer_;
    }

private:
    template <typename Whole>
    CsvLine &put(Whole v) {
        comma();
        end_ = std::to_chars(end_, buffer_ + sizeof buffer_, v).ptr;
        return *this;
    }
    void comma() {
        if (end_ != buffer_) *end_++ = ',';
    }
    // Eight fields of at most 24 characters each ("-1.23456789e-308"), commas and line end.
    char buffer_[256];
    char *end_ = buffer_;
};

}  // namespace stage
