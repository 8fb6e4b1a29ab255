/*
 * Builds the table that gives every code page byte something to draw in one cell. Outside UTF-8
 * the choice falls from the real character to a line-drawing letter, then to a plain look-alike,
 * and last to a question mark. The renderer indexes the finished table by byte, so the locale
 * checks and searches run only while it is built.
 */
#include "screen/glyphs.h"

#include <langinfo.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "text/cp437.h"

namespace scr {

namespace {

// Look-alikes of the code page's graphic characters for a locale that lacks
// them: the terminal's line-drawing character (its letter in terminfo's acsc;
// double lines become single ones) or, without one, a plain character.
struct Lookalike {
    char32_t u;
    char acs;    // 0: none
    char ascii;  // also the plain-text form of the last words
};
constexpr Lookalike kLookalikes[] = {
    {0x2500, 'q', '-'}, {0x2502, 'x', '|'}, {0x250C, 'l', '+'}, {0x2510, 'k', '+'},
    {0x2514, 'm', '+'}, {0x2518, 'j', '+'}, {0x251C, 't', '+'}, {0x2524, 'u', '+'},
    {0x252C, 'w', '+'}, {0x2534, 'v', '+'}, {0x253C, 'n', '+'}, {0x2550, 'q', '-'},
    {0x2551, 'x', '|'}, {0x2552, 'l', '+'}, {0x2553, 'l', '+'}, {0x2554, 'l', '+'},
    {0x2555, 'k', '+'}, {0x2556, 'k', '+'}, {0x2557, 'k', '+'}, {0x2558, 'm', '+'},
    {0x2559, 'm', '+'}, {0x255A, 'm', '+'}, {0x255B, 'j', '+'}, {0x255C, 'j', '+'},
    {0x255D, 'j', '+'}, {0x255E, 't', '+'}, {0x255F, 't', '+'}, {0x2560, 't', '+'},
    {0x2561, 'u', '+'}, {0x2562, 'u', '+'}, {0x2563, 'u', '+'}, {0x2564, 'w', '+'},
    {0x2565, 'w', '+'}, {0x2566, 'w', '+'}, {0x2567, 'v', '+'}, {0x2568, 'v', '+'},
    {0x2569, 'v', '+'}, {0x256A, 'n', '+'}, {0x256B, 'n', '+'}, {0x256C, 'n', '+'},
    {0x2591, 'a', '#'}, {0x2592, 'a', '#'}, {0x2593, 'a', '#'}, {0x2580, '0', '#'},
    {0x2584, '0', '#'}, {0x2588, '0', '#'}, {0x258C, '0', '#'}, {0x2590, '0', '#'},
    {0x25A0, '0', '#'}, {0x25AC, '0', '#'}, {0x2191, '-', '^'}, {0x25B2, '-', '^'},
    {0x2193, '.', 'v'}, {0x25BC, '.', 'v'}, {0x2190, ',', '<'}, {0x25C4, ',', '<'},
    {0x2192, '+', '>'}, {0x25BA, '+', '>'}, {0x00B0, 'f', 'o'}, {0x00B1, 'g', '+'},
    {0x2264, 'y', '<'}, {0x2265, 'z', '>'}, {0x03C0, '{', '?'}, {0x00B7, '~', '.'},
    {0x2219, '~', '.'}, {0x2022, '~', '.'}, {0x00A3, '}', '?'}, {0x00A0, 0, ' '},
    {0x221A, 0, 'v'},   {0x2261, 0, '='},   {0x2248, 0, '~'},   {0x2195, 0, '|'},
    {0x2194, 0, '-'},   {0x00AB, 0, '<'},   {0x00BB, 0, '>'},   {0x00F7, 0, '/'},
    {0x25CB, 0, 'o'},
};

// A linear scan is enough, as it runs once per byte of the table; null means that no look-alike is
// known.
const Lookalike* FindLookalike(char32_t u) {
    for (const auto& l : kLookalikes)
        if (l.u == u) return &l;
    return nullptr;
}

// Can the locale's charset write this character in one column?
bool Representable(wchar_t wc) {
    char buf[MB_LEN_MAX];
    // A fresh conversion state for each character, so that a failed conversion cannot affect the
    // next one.
    std::mbstate_t st{};
    if (std::wcrtomb(buf, wc, &st) == static_cast<std::size_t>(-1)) return false;
    // wcwidth gives 2 for wide characters and -1 for unprintable ones; either would upset the grid
    // of single cells.
    return ::wcwidth(wc) == 1;
}

}  // namespace

bool IsUtf8Locale() {
    const char* cs = ::nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

std::array<Glyph, 256> BuildGlyphs(bool utf8) {
    std::array<Glyph, 256> g{};
    for (int b = 0; b < 256; ++b) {
        char32_t u = b == 0 ? U' ' : cp437::kToUnicode[b];
        auto wc = static_cast<wchar_t>(u);
        Glyph& gl = g[b];
        const Lookalike* look = FindLookalike(u);
        // Set whichever branch follows, because the last words and the size notice use it in place
        // of a line-drawing letter.
        gl.ascii = u < 0x80 ? static_cast<char>(u) : look ? look->ascii : '?';
        if (u < 0x80 || (utf8 && ::wcwidth(wc) == 1)) {
            gl.wc = wc;
        } else if (utf8) {
            gl.wc = L'?';
        } else if (Representable(wc)) {
            gl.wc = wc;  // the locale's charset has it
        } else if (look && look->acs) {
            // wc keeps its blank here, so drawing has to test acs first. The double corner U+2554
            // becomes 'l' on the terminal and '+' in plain text.
            gl.acs = look->acs;
        } else if (look) {
            // Reached by entries whose acs is 0, such as U+221A, drawn as 'v'.
            gl.wc = static_cast<wchar_t>(look->ascii);
        } else {
            gl.wc = L'?';
        }
    }
    return g;
}

}  // namespace scr
