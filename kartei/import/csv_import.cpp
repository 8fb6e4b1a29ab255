// The rows of a CSV import: the header names the columns, every record
// after it is a row.
#include <optional>
#include <vector>

#include "kartei/common/report.h"
#include "kartei/exchange/csv.h"
#include "kartei/exchange/fields.h"
#include "kartei/import/row_checker.h"

namespace kartei {

// Turns CSV text into rows for the checker. CsvReader yields records; the first one fixes which
// cell each position fills, and each later one is spread over a single reused Row and handed to
// Take. Header faults are all gathered before the import gives up, while a record with the wrong
// number of columns is refused alone and reading goes on. The result is the checker's refusal
// count, so 0 means nothing was refused.
int64_t ReadCsv(Source& in, RowChecker& check) {
    CsvReader reader(in);
    CsvRecord rec;
    std::string error;
    if (!reader.Next(rec, error)) {
        check.Refuse(error.empty() ? "die Datei ist leer; erwartet wird mindestens die Kopfzeile"
                                   : error);
        return check.Refusals();
    }
    // The header: every column known, none twice.
    std::vector<int> columns;
    // Shifted by 2, since the columns beside the card fields have negative numbers, down to -2 at
    // the lowest.
    std::array<bool, store::kFieldCount + 2> seen{};
    for (std::size_t i = 0; i < rec.fields.size(); ++i) {
        std::optional<int> col = ColumnOf(rec.fields[i]);
        if (!col) {
            check.Refuse("Zeile " + Num(rec.line) + ", Spalte " + Num(static_cast<int64_t>(i) + 1) +
                         ": unbekannte Spalte »" + Printable(rec.fields[i]) + "«");
            // Only a placeholder: the refusal above ends the import after this loop, before a
            // record is matched to columns.
            columns.push_back(kColNr);
            continue;
        }
        if (seen[*col + 2]) {
            check.Refuse("Zeile " + Num(rec.line) + ", Spalte " + Num(static_cast<int64_t>(i) + 1) +
                         ": Spalte »" + Printable(rec.fields[i]) +
                         "« steht zweimal in der Kopfzeile");
        }
        seen[*col + 2] = true;
        columns.push_back(*col);
    }
    if (check.Refusals() > 0) return check.Refusals();
    Row row;
    while (reader.Next(rec, error)) {
        if (rec.fields.size() != columns.size()) {
            check.Refuse(
                "Zeile " + Num(rec.line) + ": " + Num(static_cast<int64_t>(rec.fields.size())) +
                " Spalten, die Kopfzeile hat " + Num(static_cast<int64_t>(columns.size())));
            continue;
        }
        row.Reset();
        row.line = rec.line;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            int col = columns[i];
            if (col == kColNr) continue;
            Cell& c = col == kColMark ? row.mark : row.fields[col];
            c.text.swap(rec.fields[i]);
            c.line = rec.lines[i];
            c.column = static_cast<int64_t>(i) + 1;
            c.present = true;
        }
        check.Take(row);
    }
    // Next returns false both at the end and on a fault; only a fault leaves a text in error.
    if (!error.empty()) check.Refuse(error);
    return check.Refusals();
}

}  // namespace kartei
