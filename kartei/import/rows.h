// Reading cards from an export file (CSV or JSON): every row checked against
// the card's fields before a card is made of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kartei/exchange/fields.h"
#include "kartei/import/source.h"
#include "store/store.h"

namespace kartei {

// The format of a file name's extension (.csv, .json, any case), if any.
bool FormatOfName(std::string_view name, Format& out);

// Reads every row of `in`. A sound row becomes a card and its mark word for
// `card`; a refused one a message for `refuse` ("Zeile 3, Spalte 5
// (Bezeichnung): …", without the file name), as does a malformed file, which
// ends the reading. More rows than a database holds are refused too. Gives
// the number of refusals.
using CardSink = std::function<void(const store::CardRecord& card, int16_t mark)>;
using RefusalSink = std::function<void(const std::string& message)>;
int64_t ReadCards(Source& in, Format format, const CardSink& card, const RefusalSink& refuse);

}  // namespace kartei
