// What the tests compare the program with, worked out here rather than
// taken from the program: the help key of a menu place, a row of the
// screen's bytes, and the key decoder driven over a whole list of inputs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "screen/keydecode.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace kttest {

// The four-character key of a help topic: menu and item, each right-aligned
// in two columns (" 0 1", " 410").
inline std::string HelpKey(int menu, int item) {
    auto two = [](int n) {
        std::string s = std::to_string(n);
        return s.size() < 2 ? std::string(2 - s.size(), ' ') + s : s;
    };
    return two(menu) + two(item);
}

// A row of the screen as its CP437 bytes.
inline std::string RowText(int row) {
    std::string s;
    for (int c = 1; c <= scr::kCols; ++c) s += static_cast<char>(scr::Vid().At(c, row).ch);
    return s;
}

// Decodes a whole list of inputs; a sequence left open at the end is closed
// as if the escape delay had passed.
inline std::vector<scr::Event> DecodeKeys(const std::vector<scr::RawInput>& in,
                                          const scr::DecoderSetup& setup = {}) {
    scr::KeyDecoder d(setup);
    std::vector<scr::Event> out;
    scr::Event e;
    for (const scr::RawInput& r : in) {
        d.Feed(r);
        while (d.Take(e)) out.push_back(e);
    }
    if (d.Pending()) d.Feed(scr::RawInput::Timeout());
    while (d.Take(e)) out.push_back(e);
    return out;
}

// A string as the terminal would send it, one Char per UTF-8 character.
inline std::vector<scr::RawInput> RawChars(std::string_view utf8) {
    std::vector<scr::RawInput> out;
    std::size_t i = 0;
    while (i < utf8.size()) out.push_back(scr::RawInput::Of(cp437::NextUtf8(utf8, i)));
    return out;
}

}  // namespace kttest
