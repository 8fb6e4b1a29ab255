// kartei list: the cards as a table to read on the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kartei/common/output.h"
#include "store/store.h"

namespace kartei {

// The list: Nr, Modell-Nr, Bezeichnung, Maßstab, Hersteller, Markiert, fitted
// to `width` columns; only cards whose field holds the word when a field is
// given (store::FieldContains, the search's own test: bytes compared exactly,
// the empty word in every field), only marked ones with markedOnly. Gives the
// number of cards listed.
struct ListFilter {
    std::optional<store::Field> field;
    std::string word;  // CP437
    bool markedOnly = false;
};
struct ListResult {
    int32_t cards = 0;
    int32_t listed = 0;
};
ListResult ListCards(std::string_view workFile, const ListFilter& filter, int width, Output& out);

}  // namespace kartei
