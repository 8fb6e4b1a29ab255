#include "text/cp437.h"

#include <algorithm>

namespace cp437 {

namespace {

// The highest code point of the code page, and the byte of each code point
// up to it (0: none, except for U+0000 itself), for conversions of long texts.
constexpr char32_t kTop = [] {
    char32_t top = 0;
    for (char32_t u : kToUnicode) top = std::max(top, u);
    return top;
}();
constexpr std::array<std::uint8_t, kTop + 1> kFromUnicode = [] {
    std::array<std::uint8_t, kTop + 1> t{};
    // Downwards, so that the lowest byte of a code point wins, as in FromUnicode.
    for (int b = 255; b > 0; --b) t[kToUnicode[b]] = static_cast<std::uint8_t>(b);
    return t;
}();

// FromUnicode by the table.
int ByteOf(char32_t u) {
    if (u == 0) return 0;
    if (u > kTop || kFromUnicode[u] == 0) return -1;
    return kFromUnicode[u];
}

bool PlainAscii(char c) {
    return static_cast<unsigned char>(c) - 0x20u < 0x5Fu;
}

}  // namespace

std::string UpCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(UpCase(static_cast<unsigned char>(c)));
    return out;
}

void AppendUtf8(std::string& out, char32_t u) {
    const Utf8Bytes b = Utf8Of(u);
    out.append(b.bytes, b.size);
}

std::string EncodeUtf8(char32_t u) {
    std::string out;
    AppendUtf8(out, u);
    return out;
}

std::string FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const int b = ByteOf(NextUtf8(utf8, i));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

bool ToCp437(std::string_view utf8, std::string& out, char32_t& bad) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t run = i;
        while (run < utf8.size() && PlainAscii(utf8[run])) ++run;
        if (run > i) {
            out.append(utf8.data() + i, run - i);
            i = run;
            continue;
        }
        // A broken sequence decodes as U+FFFD, which the code page lacks too.
        const char32_t u = NextUtf8(utf8, i);
        const int b = ByteOf(u);
        if (b < 0) {
            bad = u;
            return false;
        }
        out += static_cast<char>(b);
    }
    return true;
}

void AppendUtf8(std::string& out, std::string_view cp, Zero zero) {
    std::size_t i = 0;
    while (i < cp.size()) {
        // Runs of plain ASCII go in at once; the rest through the table.
        std::size_t run = i;
        while (run < cp.size() && PlainAscii(cp[run])) ++run;
        out.append(cp.data() + i, run - i);
        if (run == cp.size()) break;
        const unsigned char c = static_cast<unsigned char>(cp[run]);
        if (c == 0 && zero == Zero::Blank) {
            out += ' ';
        } else {
            const Utf8Char& u = kToUtf8[c];
            out.append(u.bytes, u.size);
        }
        i = run + 1;
    }
}

std::string NameFromHost(std::string_view host) {
    std::string out;
    out.reserve(host.size());
    std::size_t i = 0;
    while (i < host.size()) {
        const std::size_t start = i;
        const unsigned char c = static_cast<unsigned char>(host[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A character counts only when its byte gives back exactly these
        // bytes: no overlong form, no character the code page lacks.
        const int b = ByteOf(NextUtf8(host, i));
        const Utf8Char& back = kToUtf8[b < 0 ? 0 : b];
        if (b > 0 && host.substr(start, i - start) == std::string_view(back.bytes, back.size)) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(c);
            i = start + 1;
        }
    }
    return out;
}

std::string ToUtf8(std::string_view cp) {
    std::string out;
    out.reserve(cp.size() * 2);
    AppendUtf8(out, cp, Zero::Blank);
    return out;
}

}  // namespace cp437
