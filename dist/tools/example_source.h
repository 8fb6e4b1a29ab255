// The readable source of the example database (dist/example/kartotek.txt):
// "#" comment lines at the top, then one card per block of 21 lines
// "Key: value" in a fixed order, blocks separated by one empty line. UTF-8;
// every value must fit its field in code page 437.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"
#include "text/cp437.h"

namespace example {

// The keys of a block, in order: the twenty fields of a card, then the mark.
inline constexpr std::array<std::string_view, store::kFieldCount + 1> kKeys = {
    "ModellNr", "Kennung",  "Bezeichnung", "Baujahr",    "Antrieb",   "Motorleistung", "Getriebe",
    "Massstab", "Laenge",   "Breite",      "Farbe",      "Technik1",  "Technik2",      "Technik3",
    "Technik4", "Technik5", "Technik6",    "Hersteller", "KatalogNr", "Ersatzteile",   "Gemerkt",
};

struct Card {
    store::CardRecord record;
    bool marked = false;
};

struct Parsed {
    std::vector<Card> cards;
    std::string error;  // "line N: what is wrong"; empty when the text is sound
};

namespace detail {

inline std::string At(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// UTF-8 value to CP437; false with a message for a character the code page
// lacks (control characters and broken UTF-8 included).
inline bool ToCp437(std::string_view utf8, std::string& out, std::string& error) {
    out.clear();
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t start = i;
        char32_t u = cp437::NextUtf8(utf8, i);
        int b = u < 0x20 || u == 0x7F ? -1 : cp437::FromUnicode(u);
        if (b < 0) {
            error = "character \"" + std::string(utf8.substr(start, i - start)) +
                    "\" has no code page 437 form";
            return false;
        }
        out += static_cast<char>(b);
    }
    return true;
}

}  // namespace detail

inline Parsed Parse(std::string_view text) {
    Parsed p;
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            if (pos < text.size()) lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    for (auto& l : lines)
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);

    std::size_t i = 0;
    while (i < lines.size() && (lines[i].empty() || lines[i].front() == '#')) ++i;
    std::size_t end = lines.size();
    while (end > i && lines[end - 1].empty()) --end;

    while (i < end) {
        Card card;
        for (std::size_t k = 0; k < kKeys.size(); ++k, ++i) {
            const std::size_t lineNo = i + 1;
            if (i >= end) {
                p.error = detail::At(lineNo, "block ends before \"" + std::string(kKeys[k]) + "\"");
                return p;
            }
            std::string_view line = lines[i];
            std::string key = std::string(kKeys[k]) + ":";
            if (line.substr(0, key.size()) != key) {
                p.error = detail::At(lineNo, "expected \"" + key + "\"");
                return p;
            }
            std::string_view rest = line.substr(key.size());
            if (!rest.empty() && rest.front() != ' ') {
                p.error = detail::At(lineNo, "a blank must follow \"" + key + "\"");
                return p;
            }
            std::string_view value = rest.empty() ? rest : rest.substr(1);
            if (k == store::kFieldCount) {
                if (value != "ja" && value != "nein") {
                    p.error = detail::At(lineNo, "Gemerkt must be ja or nein");
                    return p;
                }
                card.marked = value == "ja";
                continue;
            }
            std::string cp, why;
            if (!detail::ToCp437(value, cp, why)) {
                p.error = detail::At(lineNo, why);
                return p;
            }
            const int max = store::kLayout[k].maxLength;
            if (cp.size() > static_cast<std::size_t>(max)) {
                p.error =
                    detail::At(lineNo, std::string(kKeys[k]) + " has " + std::to_string(cp.size()) +
                                           " characters, at most " + std::to_string(max));
                return p;
            }
            card.record.Set(static_cast<store::Field>(k), cp);
        }
        p.cards.push_back(card);
        if (i < end) {
            if (!lines[i].empty()) {
                p.error = detail::At(i + 1, "an empty line must end the block");
                return p;
            }
            ++i;
            if (i < end && lines[i].empty()) {
                p.error = detail::At(i + 1, "one empty line between blocks, not more");
                return p;
            }
        }
    }
    if (p.cards.size() > static_cast<std::size_t>(store::kMaxCardNumber) + 1)
        p.error = "more cards than a database holds";
    return p;
}

}  // namespace example
