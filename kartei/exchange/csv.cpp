/*
 * Writes CSV fields and reads records in blocks: Next scans the window of bytes the source has
 * ready and copies runs of text at once. It keeps its own line count in line_ and refuses a field
 * over kMaxFieldBytes before the excess is stored. The strings in the caller's CsvRecord are
 * reused from call to call, so each return has to cut fields to the true count. After an error the
 * reader stays stopped.
 */
#include "kartei/exchange/csv.h"

#include <cstring>

#include "kartei/exchange/fields.h"

namespace kartei {

void AppendCsvField(std::string& out, std::string_view text, bool first) {
    if (!first) out += ',';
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

namespace {

// Bytes that end a field without quotes (or must not stand in one).
struct Stops {
    bool plain[256] = {};
    Stops() {
        // The quote is listed so that the scan halts at it and Next can refuse it; it does not end
        // a field as the other three do.
        for (unsigned char c : {',', '\r', '\n', '"'}) plain[c] = true;
    }
};
const Stops kStops;

}  // namespace

bool CsvReader::Next(CsvRecord& rec, std::string& error) {
    error.clear();
    rec.lines.clear();
    std::size_t count = 0;  // fields of the record so far; their strings are reused
    if (failed_) {
        rec.fields.clear();
        return false;
    }
    if (!started_) {
        started_ = true;
        // A byte order mark, as some spreadsheets write it.
        if (in_.Window().starts_with("\xEF\xBB\xBF")) in_.Skip(3);
    }
    // Empty lines between records count for nothing.
    for (;;) {
        int c = in_.Peek();
        if (c == '\n') {
            in_.Get();
            ++line_;
        } else if (c == '\r') {
            // CR LF counts once (at its LF), a lone CR as a line end.
            in_.Get();
            if (in_.Peek() != '\n') ++line_;
        } else {
            break;
        }
    }
    if (in_.Peek() < 0) {
        rec.fields.clear();
        return false;
    }
    rec.line = line_;
    // count already includes the field being read, so after a failure fields and lines have the
    // same length and the last entry is the unfinished field.
    auto fail = [&](std::string message) {
        error = std::move(message);
        failed_ = true;
        rec.fields.resize(count);
        return false;
    };
    for (;;) {
        if (count == rec.fields.size()) rec.fields.emplace_back();
        std::string& field = rec.fields[count++];
        field.clear();
        rec.lines.push_back(line_);
        int c = in_.Peek();
        if (c == '"') {
            const int64_t openLine = in_.Line(), openCol = in_.Column();
            in_.Get();
            bool cr = false;  // the byte before was a carriage return
            for (;;) {
                std::string_view w = in_.Window();
                if (w.empty())
                    return fail("Zeile " + std::to_string(openLine) + ", Zeichen " +
                                std::to_string(openCol) +
                                ": das Anführungszeichen wird nicht geschlossen");
                const void* q = std::memchr(w.data(), '"', w.size());
                const std::size_t n =
                    q ? static_cast<std::size_t>(static_cast<const char*>(q) - w.data()) : w.size();
                // Checked before the append. The quote added for a doubled one below is not
                // checked there, but the next round fails here even with n at 0, so no accepted
                // field is over the limit.
                if (field.size() + n > kMaxFieldBytes)
                    return fail("Zeile " + std::to_string(openLine) + ", Spalte " +
                                std::to_string(count) + ": " + TooLong(kMaxFieldBytes));
                field.append(w.data(), n);
                // Line ends within the field: CR LF, LF or a lone CR, once each.
                for (std::size_t i = 0; i < n; ++i) {
                    // In a CR LF the CR adds one and the LF none. cr lives outside the loop over
                    // windows, so a pair split between two of them still counts once.
                    line_ += w[i] == '\r' || (w[i] == '\n' && !cr);
                    cr = w[i] == '\r';
                }
                // A quote now stands between, so an LF after it is a line end of its own.
                if (q) cr = false;
                in_.Skip(n);
                if (!q) continue;
                in_.Skip(1);
                if (in_.Peek() != '"') break;
                in_.Skip(1);
                field += '"';
            }
            c = in_.Peek();
            if (c != ',' && c != '\r' && c != '\n' && c >= 0)
                return fail("Zeile " + std::to_string(in_.Line()) + ", Zeichen " +
                            std::to_string(in_.Column()) +
                            ": nach dem schließenden Anführungszeichen folgt kein Komma und kein "
                            "Zeilenende");
        } else {
            for (;;) {
                std::string_view w = in_.Window();
                std::size_t n = 0;
                while (n < w.size() && !kStops.plain[static_cast<unsigned char>(w[n])]) ++n;
                if (field.size() + n > kMaxFieldBytes)
                    return fail("Zeile " + std::to_string(rec.lines.back()) + ", Spalte " +
                                std::to_string(count) + ": " + TooLong(kMaxFieldBytes));
                field.append(w.data(), n);
                in_.Skip(n);
                // Ends at a stop byte or at the end of input; a window used up without either
                // leads to the next one.
                if (n < w.size() || w.empty()) break;
            }
            if (in_.Peek() == '"')
                return fail("Zeile " + std::to_string(in_.Line()) + ", Zeichen " +
                            std::to_string(in_.Column()) +
                            ": Anführungszeichen mitten in einem Feld ohne Anführungszeichen");
        }
        c = in_.Get();
        if (c == ',') continue;
        // c becomes the LF, so CR LF raises line_ once. At the end of input c is below zero and
        // line_ stays.
        if (c == '\r' && in_.Peek() == '\n') c = in_.Get();
        if (c == '\n' || c == '\r') ++line_;
        // Drops strings left from a longer record: three fields read into a record that held five
        // leave three.
        rec.fields.resize(count);
        return true;  // line end or end of input
    }
}

}  // namespace kartei
