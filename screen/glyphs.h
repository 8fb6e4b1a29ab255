// How each CP437 byte is drawn in the terminal's locale: in UTF-8 by its own
// character; elsewhere by the locale's charset where it has the character,
// else by the terminal's line-drawing set or a plain look-alike.
#pragma once

#include <array>

namespace scr {

struct Glyph {
    wchar_t wc = L' ';  // drawn as this character, unless acs is set
    char acs = 0;       // else a letter of the terminal's line-drawing set (terminfo acsc)
    char ascii = '?';   // plain-text form for the last words in a non-UTF-8 locale
};

// True when the character type of the current locale is UTF-8.
bool IsUtf8Locale();

// The table for the current locale (LC_CTYPE set beforehand).
std::array<Glyph, 256> BuildGlyphs(bool utf8);

}  // namespace scr
