// Cards out as CSV or JSON (UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kartei/common/output.h"
#include "kartei/exchange/fields.h"
#include "store/store.h"

namespace kartei {

struct ExportResult {
    int32_t cards = 0;     // in the database
    int32_t exported = 0;  // written
};

// Every card (or the marked ones) in card order. The database must be sound
// as far as its count reaches: a card or mark the files lack is read error 100.
ExportResult ExportCards(std::string_view workFile, Format format, bool markedOnly, Output& out);

// The header line of a CSV export (with CR LF) and one card as a CSV line /
// JSON object (without separators), for tests and the writers alike.
void AppendCsvHeader(std::string& out);
void AppendCsvCard(std::string& out, int32_t n, const uint8_t* record, bool marked);

void AppendJsonCard(std::string& out, int32_t n, const uint8_t* record, bool marked);

}  // namespace kartei
