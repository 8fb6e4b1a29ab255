#include "text/cp437.h"

namespace cp437 {

std::string UpCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(UpCase(static_cast<unsigned char>(c)));
    return out;
}

void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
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
        int b = FromUnicode(NextUtf8(utf8, i));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

std::string ToUtf8(std::string_view cp) {
    std::string out;
    out.reserve(cp.size() * 2);
    for (unsigned char c : cp) {
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += EncodeUtf8(c == 0 ? U' ' : kToUnicode[c]);
    }
    return out;
}

}  // namespace cp437
