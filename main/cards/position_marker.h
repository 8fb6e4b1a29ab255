// Where the marker of a 17-cell position or progress bar stands. The bar
// shows x = 17 * (current + 1) / (last + 1); x is written with two decimals
// and the marker offset m is the whole part of that text, plus one when its
// first decimal digit is 5 or more. So rounding to two decimals comes first:
// 2.496 gives "2.50" and m = 3. m runs from 0 (the cell left of the bar,
// x below 0.5) to 17 (the last cell). The card view puts the marker at
// column 37 + m; the search progress bar fills up to column 59 + m.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace kt {

// x as a text with two decimals ("2.50"), independent of the locale.
inline std::string TwoDecimals(double x) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

// m of a two-decimal text: its whole part, plus 1 when the first decimal is 5-9.
inline int MarkerOffsetOfText(std::string_view text) {
    int whole = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        whole = whole * 10 + (text[i++] - '0');
    if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '5' && text[i + 1] <= '9') ++whole;
    return whole;
}

// m of a bar value x.
inline int MarkerOffsetOfValue(double x) {
    return MarkerOffsetOfText(TwoDecimals(x));
}

// m for card `current` (from 0) of a database whose last card is `last`.
inline int MarkerOffset(int32_t current, int32_t last) {
    if (last < 0 || current < 0) return 0;
    double x = 17.0 * (static_cast<double>(current) + 1.0) / (static_cast<double>(last) + 1.0);
    return MarkerOffsetOfValue(x);
}

}  // namespace kt
