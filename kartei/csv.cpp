/*
 * Writes single CSV fields and reads records back from a byte source, one byte at a time. Next
 * skips empty lines, then collects fields until a line end or the end of input closes the record.
 * A malformed record sets failed_, after which later calls return false with an empty error, so
 * the caller must look at error on the first false.
 */
#include "kartei/csv.h"

namespace kartei {

void AppendCsvField(std::string& out, std::string_view text, bool first) {
    if (!first) out += ',';
    // Only these four bytes force quotes; blanks at either end do not. The text 6" breit becomes
    // "6"" breit".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

bool CsvReader::Next(CsvRecord& rec, std::string& error) {
    error.clear();
    rec.fields.clear();
    rec.lines.clear();
    if (failed_) return false;
    if (!started_) {
        started_ = true;
        if (in_.Peek() == 0xEF) {
            // A byte order mark, as some spreadsheets write it.
            static const int kBom[] = {0xEF, 0xBB, 0xBF};
            for (int b : kBom) {
                if (in_.Peek() != b) {
                    break;
                }
                in_.Get();
            }
        }
    }
    // Empty lines between records count for nothing.
    for (;;) {
        int c = in_.Peek();
        if (c == '\n') {
            in_.Get();
        } else if (c == '\r') {
            in_.Get();
            if (in_.Peek() == '\n') in_.Get();
        } else {
            break;
        }
    }
    if (in_.Peek() < 0) return false;
    rec.line = in_.Line();
    std::string field;
    for (;;) {
        field.clear();
        // Noted before the field is read, so a field over several lines keeps its first one. After
        // an error lines is therefore one entry longer than fields.
        rec.lines.push_back(in_.Line());
        int c = in_.Peek();
        if (c == '"') {
            in_.Get();
            const int64_t openLine = in_.Line(), openCol = in_.Column() - 1;
            for (;;) {
                c = in_.Get();
                if (c < 0) {
                    error = "Zeile " + std::to_string(openLine) + ", Zeichen " + std::to_string(openCol) +
                            ": das Anführungszeichen wird nicht geschlossen";
                    failed_ = true;
                    return false;
                }
                if (c == '"') {
                    // Two quotes stand for one in the text, a single one closes the field: "a""b"
                    // gives a"b. Commas and line ends inside are kept as they are.
                    if (in_.Peek() == '"') {
                        in_.Get();
                        field += '"';
                        continue;
                    }
                    break;
                }
                field += static_cast<char>(c);
            }
            c = in_.Peek();
            // The end of input, below zero, may follow too, so the last record needs no line end.
            if (c != ',' && c != '\r' && c != '\n' && c >= 0) {
                error = "Zeile " + std::to_string(in_.Line()) + ", Zeichen " +
                        std::to_string(in_.Column()) +
                        ": nach dem schließenden Anführungszeichen folgt kein Komma und kein Zeilenende";
                failed_ = true;
                return false;
            }
        } else {
            while ((c = in_.Peek()) >= 0 && c != ',' && c != '\r' && c != '\n') {
                if (c == '"') {
                    error = "Zeile " + std::to_string(in_.Line()) + ", Zeichen " +
                            std::to_string(in_.Column()) +
                            ": Anführungszeichen mitten in einem Feld ohne Anführungszeichen";
                    failed_ = true;
                    return false;
                }
                field += static_cast<char>(in_.Get());
            }
        }
        rec.fields.push_back(field);
        // Takes the byte that ended the field. After a comma another field follows even at the end
        // of input: "a," gives a and an empty field.
        c = in_.Get();
        if (c == ',') continue;
        if (c == '\r') {
            if (in_.Peek() == '\n') in_.Get();
        }
        return true;  // line end or end of input
    }
}

}  // namespace kartei
