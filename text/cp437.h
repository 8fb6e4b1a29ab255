// Code page 437: the character set of every text, file and screen cell of the
// programs. Conversion to and from Unicode happens only at the host boundary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

// Unicode code point of each CP437 byte, with the graphic forms of 01h-1Fh and 7Fh.
inline constexpr std::array<char32_t, 256> kToUnicode = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

// The UTF-8 bytes of one code point (one to four).
struct Utf8Bytes {
    char bytes[4];
    unsigned char size;
};
constexpr Utf8Bytes Utf8Of(char32_t u) {
    auto c = [](unsigned v) { return static_cast<char>(v); };
    if (u < 0x80) return {{c(u), 0, 0, 0}, 1};
    if (u < 0x800) return {{c(0xC0 | (u >> 6)), c(0x80 | (u & 0x3F)), 0, 0}, 2};
    if (u < 0x10000)
        return {{c(0xE0 | (u >> 12)), c(0x80 | ((u >> 6) & 0x3F)), c(0x80 | (u & 0x3F)), 0}, 3};
    return {{c(0xF0 | (u >> 18)), c(0x80 | ((u >> 12) & 0x3F)), c(0x80 | ((u >> 6) & 0x3F)),
             c(0x80 | (u & 0x3F))},
            4};
}

// The UTF-8 bytes of each byte's character in kToUnicode (all in the first
// plane, so three bytes at most), for conversions that run over many texts.
struct Utf8Char {
    char bytes[3];
    unsigned char size;
};
inline constexpr std::array<Utf8Char, 256> kToUtf8 = [] {
    std::array<Utf8Char, 256> t{};
    for (std::size_t b = 0; b < 256; ++b) {
        const Utf8Bytes u = Utf8Of(kToUnicode[b]);
        t[b] = {{u.bytes[0], u.bytes[1], u.bytes[2]}, u.size};
    }
    return t;
}();

// The CP437 byte of a code point, or -1 when the code page lacks it. Plain
// ASCII maps to itself; the control range is only reached through its glyphs.
constexpr int FromUnicode(char32_t u) {
    if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
    if (u == 0) return 0;
    for (int i = 1; i < 256; ++i)
        if (kToUnicode[i] == u) return i;
    return -1;
}

// Decodes one UTF-8 sequence from s at i; advances i. Strictly as RFC 3629
// has it: a byte that starts no sequence, a sequence cut short, an overlong
// form (C0 AF for "/"), an encoded surrogate (ED A0 80) and anything above
// U+10FFFF give U+FFFD, with i past the bytes that could still have begun a
// valid sequence (at least one).
constexpr char32_t NextUtf8(std::string_view s, std::size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int n;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 2;
        if (c == 0xE0) lo = 0xA0;  // no overlong forms
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 3;
        if (c == 0xF0) lo = 0x90;  // no overlong forms
        if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0xFFFD;  // a continuation byte, C0, C1, F5 ... FF
    }
    char32_t u = c & (0x3F >> n);
    for (int k = 0; k < n; ++k) {
        if (i >= s.size()) return 0xFFFD;
        const unsigned char d = static_cast<unsigned char>(s[i]);
        if (d < (k == 0 ? lo : 0x80) || d > (k == 0 ? hi : 0xBF)) return 0xFFFD;
        u = (u << 6) | (d & 0x3F);
        ++i;
    }
    return u;
}

// Upper case as DOS names know it: a-z become A-Z and every other byte stays,
// the umlauts too ("ä" is not "Ä"). Takes a byte or a key code.
constexpr int UpCase(int c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}
std::string UpCase(std::string_view text);

// The two directions between CP437 bytes and UTF-8 text; every conversion
// of the programs goes through these.
//
// CP437 bytes to UTF-8, appended to out: every byte by its glyph (01h-1Fh
// included). A zero byte is kept as U+0000 where the text must come back byte
// for byte (an export), and shown as a blank everywhere else.
enum class Zero { Keep, Blank };
void AppendUtf8(std::string& out, std::string_view cp, Zero zero);
// UTF-8 text as CP437 bytes, appended to out. Gives false at the first
// character the code page cannot hold (a control character among them, a
// broken UTF-8 sequence as U+FFFD), leaving it in `bad`.
bool ToCp437(std::string_view utf8, std::string& out, char32_t& bad);

// UTF-8 text to CP437 bytes; characters the code page lacks become '?'.
std::string FromUtf8(std::string_view utf8);
// CP437 bytes to UTF-8, every byte shown by its glyph (01h-1Fh included), a
// zero byte as a blank.
std::string ToUtf8(std::string_view cp);
// A name read from the host's file system, in CP437 for the screen and the
// files: each character the code page has becomes its byte; every other byte
// (a sequence that is no UTF-8, a character the code page lacks, a control
// character) stays as it is and is shown by its glyph, one cell a byte. The
// host layer finds the entry again from either form (host::HostPath).
std::string NameFromHost(std::string_view hostName);
// UTF-8 encoding of one code point, appended or on its own.
void AppendUtf8(std::string& out, char32_t u);
std::string EncodeUtf8(char32_t u);

template <std::size_t N>
struct Utf8Literal {
    char text[N]{};
    constexpr Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

template <std::size_t N>
struct Cp437Text {
    char bytes[N + 1]{};
    std::size_t size = 0;
};

template <Utf8Literal L>
constexpr auto Convert() {
    constexpr std::size_t kIn = sizeof(L.text) - 1;
    Cp437Text<kIn> out;
    std::string_view s(L.text, kIn);
    std::size_t i = 0;
    while (i < s.size()) {
        int b = FromUnicode(NextUtf8(s, i));
        out.bytes[out.size++] = static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

template <Utf8Literal L>
inline constexpr auto kConverted = Convert<L>();

}  // namespace cp437

// "Länge"_cp: a German text written in UTF-8 in the source, as CP437 bytes,
// converted at compile time.
template <cp437::Utf8Literal L>
constexpr std::string_view operator""_cp() {
    return std::string_view(cp437::kConverted<L>.bytes, cp437::kConverted<L>.size);
}
