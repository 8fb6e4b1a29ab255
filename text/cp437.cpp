#include "text/cp437.h"

namespace cp437 {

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
        int b = FromUnicode(NextUtf8(utf8, i));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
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
        const int b = FromUnicode(NextUtf8(host, i));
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
    for (unsigned char c : cp) {
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += EncodeUtf8(c == 0 ? U' ' : kToUnicode[c]);
    }
    return out;
}

}  // namespace cp437
