/*
 * Matches column and field names, and brings text from input files into a form that messages and
 * JSON can carry. ColumnOf wants the exact name, while FieldByName also takes other cases and
 * spellings. DescribeChar, for one character, and Printable, for a whole text, both ask Invisible
 * which characters to show only by number.
 */
#include "kartei/exchange/fields.h"

#include <cstdio>

#include "text/cp437.h"

namespace kartei {

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (cp437::UpCase(static_cast<unsigned char>(a[i])) !=
            cp437::UpCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// A field gives its index, the other two columns a negative number. "Modell-Nr" gives 0, a valid
// result, so callers must test whether there is a value and not the value itself.
std::optional<int> ColumnOf(std::string_view header) {
    if (header == kNrColumn) return kColNr;
    if (header == kMarkColumn) return kColMark;
    for (int f = 0; f < store::kFieldCount; ++f)
        if (header == kFieldColumns[f]) return f;
    return std::nullopt;
}

std::optional<store::Field> FieldByName(std::string_view name) {
    static const std::pair<std::string_view, store::Field> kOther[] = {
        {"Massstab", store::Massstab},   {"Laenge", store::Laenge},
        {"ModellNr", store::ModellNr},   {"KatalogNr", store::KatalogNr},
        {"Katalognr", store::KatalogNr},
    };
    // The column names come first, then the spellings without hyphen or umlaut: "katalognr" fails
    // against "Katalog-Nr" and is found in kOther. "Nr" and "Markiert" are no fields and give
    // nothing.
    for (int f = 0; f < store::kFieldCount; ++f)
        if (SameNoCase(name, kFieldColumns[f])) return static_cast<store::Field>(f);
    for (auto [n, f] : kOther)
        if (SameNoCase(name, n)) return f;
    // "maßstab", "LÄNGE": the umlauts themselves compared as written.
    if (SameNoCase(name, "MAßSTAB") || SameNoCase(name, "maßstab")) return store::Massstab;
    if (SameNoCase(name, "LÄNGE") || SameNoCase(name, "länge")) return store::Laenge;
    return std::nullopt;
}

namespace {

// Characters that show nothing, or move or break the text, in a message:
// controls, byte order mark, format and separator characters, surrogates.
bool Invisible(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFFF9 && c <= 0xFFFB) || c > 0x10FFFF;
}

std::string CodeOf(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

}  // namespace

std::string TooLong(std::size_t bytes) {
    return "ein Feld mit mehr als " + std::to_string(bytes) +
           " Bytes, länger als das längste Feld einer Karte (" + std::to_string(kMaxFieldChars) +
           " Zeichen); das Lesen endet hier";
}

std::string DescribeChar(char32_t c) {
    if (c == 0xFFFD) return "ein ungültiges UTF-8-Zeichen";
    std::string s = "das Zeichen " + CodeOf(c);
    if (!Invisible(c)) s += " »" + cp437::EncodeUtf8(c) + "«";
    return s;
}

std::string Printable(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t at = i;
        const char32_t u = cp437::NextUtf8(utf8, i);
        // A U+FFFD that really stands in the text is three bytes long (EF BF BD) and passes as
        // text; with another length it means that decoding failed.
        const bool broken = u == 0xFFFD && !(i - at == 3);
        if (broken) {
            // A byte of no UTF-8 character: its value.
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", static_cast<unsigned char>(utf8[at]));
            out += buf;
            // Gives up one byte only and decodes afresh from the next, whatever NextUtf8 had
            // consumed. A byte FF between a and b gives a<FF>b.
            i = at + 1;
        } else if (Invisible(u)) {
            out += "<" + CodeOf(u) + ">";
        } else {
            out.append(utf8.substr(at, i - at));
        }
    }
    return out;
}

void AppendJsonString(std::string& out, std::string_view utf8, JsonIn where) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : utf8) {
        // As a signed char a byte from 0x80 up would be negative and pass for a control; unsigned,
        // UTF-8 goes through unchanged.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || (c == '<' && where == JsonIn::ScriptBlock)) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

}  // namespace kartei
