/*
 * Turns the rows that the CSV and JSON readers deliver into card records and words messages for
 * their faults. ReadCards sets up one RowChecker for the whole input and lets the reader of the
 * format feed it through Take. The refusal count covers faults of the file as well as of rows:
 * from the first one on no further card goes out, while later rows can still add messages.
 */
#include "kartei/import/rows.h"

#include "kartei/common/report.h"
#include "kartei/exchange/fields.h"
#include "kartei/import/row_checker.h"
#include "text/cp437.h"

namespace kartei {

namespace {

constexpr int64_t kMaxCards = store::kMaxCardNumber + 1;

}  // namespace

void RowChecker::Take(const Row& row) {
    ++rows_;
    // Tested for equality, so an oversized file draws one message and the rows after it return
    // silently.
    if (rows_ == kMaxCards + 1)
        Refuse("Zeile " + Num(row.line) +
               ": mehr als 200.001 Karten; eine Kartei fasst höchstens "
               "200.001 Karten");
    if (rows_ > kMaxCards) return;
    bool ok = true;
    store::CardRecord rec;
    for (int f = 0; f < store::kFieldCount; ++f) {
        const Cell& c = row.fields[f];
        if (!c.present) continue;
        text_.clear();
        char32_t bad = 0;
        const auto field = static_cast<store::Field>(f);
        if (!cp437::ToCp437(c.text, text_, bad)) {
            Refuse(Where(c, f) + ": " + DescribeChar(bad) + " gibt es in Codepage 437 nicht");
            ok = false;
            continue;
        }
        const int max = store::kLayout[f].maxLength;
        // Measured after the conversion, in CP437 bytes: »ü« is two bytes in UTF-8 but counts as
        // one here.
        if (static_cast<int>(text_.size()) > max) {
            Refuse(Where(c, f) + ": Text mit " + Num(static_cast<int64_t>(text_.size())) +
                   " Zeichen, das Feld fasst höchstens " + Num(max));
            ok = false;
            continue;
        }
        rec.Set(field, text_);
    }
    int16_t mark = 0;
    if (row.mark.present) {
        if (row.mark.text == kYes) {
            mark = 1;
        } else if (row.mark.text != kNo && !row.mark.text.empty()) {
            Refuse(Where(row.mark, -1) + ": »" + Printable(row.mark.text) +
                   "« ist weder »ja« noch »nein«");
            ok = false;
        }
    }
    if (ok && refusals_ == 0) card_(rec, mark);
}

std::string RowChecker::Where(const Cell& c, int field) const {
    std::string name(field < 0 ? kMarkColumn : kFieldColumns[field]);
    if (!json_) return "Zeile " + Num(c.line) + ", Spalte " + Num(c.column) + " (" + name + ")";
    int64_t line = 0, column = 0;
    // The offset can be resolved only while the source still holds the row's bytes, so Take has to
    // run before the next Hold.
    json_->Where(c.offset, line, column);
    return "Zeile " + Num(line) + ", Zeichen " + Num(column) + ", Feld " + name;
}

bool FormatOfName(std::string_view name, Format& out) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext;
    for (char c : name.substr(dot + 1)) ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext == "csv") {
        out = Format::Csv;
        return true;
    }
    if (ext == "json") {
        out = Format::Json;
        return true;
    }
    return false;
}

int64_t ReadCards(Source& in, Format format, const CardSink& card, const RefusalSink& refuse) {
    // The source pointer also tells the formats apart: Where takes null to mean CSV.
    RowChecker check(format == Format::Csv ? nullptr : &in, card, refuse);
    return format == Format::Csv ? ReadCsv(in, check) : ReadJson(in, check);
}

}  // namespace kartei
