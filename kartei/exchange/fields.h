// The exchange files (export, import): their two formats, the columns Nr,
// Markiert and the twenty fields by their screen labels, and how the text of
// the files kartei reads is named in its messages.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "store/store.h"

namespace kartei {

// The two formats of the exchange files.
enum class Format { Csv, Json };

inline constexpr std::string_view kNrColumn = "Nr";
inline constexpr std::string_view kMarkColumn = "Markiert";
inline constexpr std::array<std::string_view, store::kFieldCount> kFieldColumns = {
    "Modell-Nr",
    "Kennung",
    "Bezeichnung",
    "Baujahr",
    "Antrieb",
    "Motorleistung",
    "Getriebe",
    "Maßstab",
    "Länge",
    "Breite",
    "Farbe",
    "Technische Daten 1",
    "Technische Daten 2",
    "Technische Daten 3",
    "Technische Daten 4",
    "Technische Daten 5",
    "Technische Daten 6",
    "Hersteller",
    "Katalog-Nr",
    "Ersatzteile",
};
inline constexpr std::string_view kYes = "ja";
inline constexpr std::string_view kNo = "nein";

// The most bytes a field of an import file may take: the longest text a
// card's field holds, each character at its longest UTF-8 spelling. A
// reader refuses a longer one as soon as it is that long, so that no input
// (a huge field, an endless stream) makes memory grow.
inline constexpr std::size_t kMaxFieldChars = [] {
    int m = 0;
    for (const store::FieldLayout& l : store::kLayout) m = l.maxLength > m ? l.maxLength : m;
    return static_cast<std::size_t>(m);
}();
inline constexpr std::size_t kMaxFieldBytes = 3 * kMaxFieldChars;
std::string TooLong(std::size_t bytes);

// A column of an import file's header.
enum ColumnKind { kColNr = -2, kColMark = -1 };  // else a store::Field
std::optional<int> ColumnOf(std::string_view header);
// A field named on the command line: a column name, also in another case or
// without umlauts (Massstab, Laenge, Katalognr).
std::optional<store::Field> FieldByName(std::string_view name);

// "U+20AC »€«" for a refusal message; a character that shows nothing (a
// control, the byte order mark, a surrogate) only by its number.
std::string DescribeChar(char32_t c);
// Text from an input file as a message may quote it: every character that
// shows nothing as <U+XXXX>, every byte of no UTF-8 character as <XX>.
std::string Printable(std::string_view utf8);

// Where a JSON string literal goes: a file, or a script block of a page,
// where every "<" is escaped too so that no "</script" or "<!--" can end
// the block early.
enum class JsonIn { File, ScriptBlock };
// A JSON string literal of UTF-8 text: quotes and backslashes escaped, every
// control character written \u00XX.
void AppendJsonString(std::string& out, std::string_view utf8, JsonIn where = JsonIn::File);

}  // namespace kartei
