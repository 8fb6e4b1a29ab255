// The columns of an export: Nr, Markiert and the twenty fields by their
// screen labels, and the text conversion between a card's CP437 bytes and
// the UTF-8 of the files kartei reads and writes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "store/store.h"

namespace kartei {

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

// A column of an import file's header.
enum ColumnKind { kColNr = -2, kColMark = -1 };  // else a store::Field
std::optional<int> ColumnOf(std::string_view header);
// A field named on the command line: a column name, also in another case or
// without umlauts (Massstab, Laenge, Katalognr).
std::optional<store::Field> FieldByName(std::string_view name);

// Appends the UTF-8 form of CP437 bytes (every byte by its glyph).
void AppendUtf8(std::string& out, std::string_view cp437);

// UTF-8 text as CP437 bytes. Gives false at the first character the code
// page cannot hold (or a broken UTF-8 sequence), leaving it in `bad`.
bool ToCp437(std::string_view utf8, std::string& out, char32_t& bad);
// "U+20AC »€«" for a refusal message.
std::string DescribeChar(char32_t c);

}  // namespace kartei
