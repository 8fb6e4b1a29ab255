/*
 * Finds the column or field a name stands for and converts text between CP437 and UTF-8. ColumnOf
 * takes a file's header names exactly as written, while FieldByName is lenient about case and
 * about spellings without umlauts. AppendUtf8 maps each byte through a fixed table; ToCp437 goes
 * the other way through a reverse table that is built from the code page at the first call and
 * then shared by all calls. A character without a CP437 byte stops ToCp437 and is handed back in
 * `bad`, and DescribeChar turns such a character into words for a message.
 */
#include "kartei/fields.h"

#include <cstdio>
#include <vector>

#include "text/cp437.h"

namespace kartei {

namespace {

// Compares byte by byte with the CP437 case rule, although the names are UTF-8. That folds ASCII
// letters, but "Ä" (C3 84) and "ä" (C3 A4) stay different, which is why FieldByName lists both
// spellings of Länge.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (cp437::UpCase(static_cast<unsigned char>(a[i])) !=
            cp437::UpCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Code point → CP437 byte + 1 (0: none), for every code point of the table.
struct Reverse {
    // Indexed by code point and holding the CP437 byte itself, with 0 for no such character. Byte
    // 0 therefore cannot be told from "none", and ToCp437 handles U+0000 before it looks here.
    std::vector<uint8_t> byCode;
    Reverse() {
        char32_t top = 0;
        for (char32_t u : cp437::kToUnicode) top = std::max(top, u);
        byCode.assign(top + 1, 0);
        // Runs downwards so that the lowest byte wins if two bytes share a code point.
        for (int b = 255; b >= 0; --b) byCode[cp437::kToUnicode[b]] = static_cast<uint8_t>(b);
        // Plain ASCII is itself; the control range is reached only through its glyphs.
        for (int b = 0; b < 0x20; ++b) byCode[b] = 0;
        // Comes after the table loop so that printable ASCII maps to itself whatever that loop
        // entered.
        for (int b = 0x20; b < 0x7F; ++b) byCode[b] = static_cast<uint8_t>(b);
        byCode[0x7F] = 0;
    }
};

// Built once at the first call; the language makes the initialisation of a local static wait for
// other threads.
const Reverse& ReverseTable() {
    static const Reverse r;
    return r;
}

}  // namespace

// Gives the field's index from 0, or the negative kColNr or kColMark, so a caller must tell these
// apart before using the result as an index. The match is exact: "nr" is no column.
std::optional<int> ColumnOf(std::string_view header) {
    if (header == kNrColumn) return kColNr;
    if (header == kMarkColumn) return kColMark;
    for (int f = 0; f < store::kFieldCount; ++f)
        if (header == kFieldColumns[f]) return f;
    return std::nullopt;
}

// Tries the column names first, then the spellings without umlaut or hyphen, then the umlaut
// forms. "Nr" and "Markiert" give no result, as they are columns but not fields of the card.
std::optional<store::Field> FieldByName(std::string_view name) {
    static const std::pair<std::string_view, store::Field> kOther[] = {
        {"Massstab", store::Massstab},   {"Laenge", store::Laenge},
        {"ModellNr", store::ModellNr},   {"KatalogNr", store::KatalogNr},
        {"Katalognr", store::KatalogNr},
    };
    for (int f = 0; f < store::kFieldCount; ++f)
        if (SameNoCase(name, kFieldColumns[f])) return static_cast<store::Field>(f);
    for (auto [n, f] : kOther)
        if (SameNoCase(name, n)) return f;
    // "maßstab", "LÄNGE": the umlauts themselves compared as written.
    if (SameNoCase(name, "MAßSTAB") || SameNoCase(name, "maßstab")) return store::Massstab;
    if (SameNoCase(name, "LÄNGE") || SameNoCase(name, "länge")) return store::Laenge;
    return std::nullopt;
}

void AppendUtf8(std::string& out, std::string_view cp) {
    for (unsigned char b : cp) {
        // Printable ASCII is the same in both encodings. Control bytes and 0x7F go through the
        // table, which gives several bytes for one where needed: 0x84 becomes "ä", C3 A4.
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            continue;
        }
        const cp437::Utf8Char& c = cp437::kToUtf8[b];
        out.append(c.bytes, c.size);
    }
}

// Appends to `out` and does not clear it; after a failure `out` still holds what was converted
// before the bad character. "Länge" passes as the run "L", the byte 0x84 for "ä" and the run
// "nge".
bool ToCp437(std::string_view utf8, std::string& out, char32_t& bad) {
    const Reverse& r = ReverseTable();
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Plain ASCII in runs.
        std::size_t run = i;
        while (run < utf8.size()) {
            unsigned char c = static_cast<unsigned char>(utf8[run]);
            if (c < 0x20 || c >= 0x7F) break;
            ++run;
        }
        if (run > i) {
            out.append(utf8.data() + i, run - i);
            i = run;
            continue;
        }
        std::size_t at = i;
        // Moves `i` past the sequence; `at` keeps its start so that the length can be checked
        // below.
        char32_t u = cp437::NextUtf8(utf8, i);
        // A broken sequence decodes as U+FFFD, which the code page lacks too.
        if (u == 0xFFFD && !(i - at == 3 && static_cast<unsigned char>(utf8[at]) == 0xEF)) {
            bad = 0xFFFD;
            return false;
        }
        // Must come before the lookup, where the entry 0 would refuse it.
        if (u == 0) {
            out += '\0';
            continue;
        }
        // The size test comes first, since U+1F600 lies past the end of the table, while "€"
        // (U+20AC) lies inside it with the entry 0. Line breaks and tabs are refused here too,
        // because the control range was cleared.
        if (u >= r.byCode.size() || r.byCode[u] == 0) {
            bad = u;
            return false;
        }
        out += static_cast<char>(r.byCode[u]);
    }
    return true;
}

std::string DescribeChar(char32_t c) {
    if (c == 0xFFFD) return "ein ungültiges UTF-8-Zeichen";
    char buf[32];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    std::string s = std::string("das Zeichen ") + buf;
    // Control characters (below U+0020, U+007F and U+0080 to U+009F) are named by number only, as
    // printing them would disturb the message: a line feed gives just "U+000A".
    if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) s += " »" + cp437::EncodeUtf8(c) + "«";
    return s;
}

}  // namespace kartei
