/*
 * Writes the cards of a database to an Output as CSV, as JSON or as a list in columns. ExportCards
 * and ListCards take the same path: ReadyToRead, the index of the last card, then ForEachCard,
 * whose callback adds each wanted card to the Output's buffer and lets MaybeFlush write it out.
 * Close comes last and writes the rest, so a result is returned only when no write reported an
 * error. Cards count from 0 inside and from 1 in the output.
 */
#include "kartei/export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "kartei/csv.h"
#include "kartei/db.h"
#include "kartei/fields.h"
#include "kartei/report.h"
#include "store/database.h"

namespace kartei {

Output::Output(const std::string& path) : name_(path) {
    if (path.empty() || path == "-") {
        file_ = stdout;
        name_ = "(Standardausgabe)";
        return;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) FailFile("Schreiben von", path, errno);
    own_ = true;
}

Output::~Output() {
    if (own_ && file_) std::fclose(file_);
}

void Output::Flush() {
    if (buf_.empty()) return;
    if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) {
        // Saved before another call can change it; a short write that left errno at 0 is told as
        // EIO.
        int err = errno;
        FailFile("Schreiben von", name_, err ? err : EIO);
    }
    buf_.clear();
}

void Output::Close() {
    Flush();
    // Brings out what stdio still holds, so that a full disk shows up here. Standard output is not
    // closed below, so this is its last check.
    if (std::fflush(file_) != 0) FailFile("Schreiben von", name_, errno);
    if (own_) {
        std::FILE* f = file_;
        // Cleared before fclose, which gives up the stream even when it fails, so that the
        // destructor does not close it a second time.
        file_ = nullptr;
        if (std::fclose(f) != 0) FailFile("Schreiben von", name_, errno);
    }
}

namespace {

std::string_view Text(const uint8_t* record, int f) {
    return store::FieldView(record, static_cast<store::Field>(f));
}

}  // namespace

void AppendCsvHeader(std::string& out) {
    AppendCsvField(out, kNrColumn, true);
    AppendCsvField(out, kMarkColumn, false);
    for (std::string_view c : kFieldColumns) AppendCsvField(out, c, false);
    out += "\r\n";
}

void AppendCsvCard(std::string& out, int32_t n, const uint8_t* record, bool marked) {
    // Widened first, as n + 1 would overflow for the largest int32_t. Number and mark hold nothing
    // that needs quotes, so they go in without AppendCsvField, in the column order of
    // AppendCsvHeader.
    out += std::to_string(static_cast<int64_t>(n) + 1);
    out += ',';
    out += marked ? kYes : kNo;
    std::string utf8;
    for (int f = 0; f < store::kFieldCount; ++f) {
        utf8.clear();
        AppendUtf8(utf8, Text(record, f));
        AppendCsvField(out, utf8, false);
    }
    out += "\r\n";
}

void AppendJsonString(std::string& out, std::string_view utf8, JsonFor use) {
    static constexpr char kHex[] = "0123456789abcdef";
    const bool page = use == JsonFor::Page;
    out += '"';
    for (char ch : utf8) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (page && c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || (page && c == '<')) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Adds the object alone; ExportCards sets the commas and line breaks around it. Nr is a JSON
// number, the other values are strings.
void AppendJsonCard(std::string& out, int32_t n, const uint8_t* record, bool marked) {
    out += "{\"Nr\": ";
    out += std::to_string(static_cast<int64_t>(n) + 1);
    out += ", \"Markiert\": \"";
    out += marked ? kYes : kNo;
    out += '"';
    std::string utf8;
    for (int f = 0; f < store::kFieldCount; ++f) {
        out += ", ";
        AppendJsonString(out, kFieldColumns[f]);
        out += ": ";
        utf8.clear();
        AppendUtf8(utf8, Text(record, f));
        AppendJsonString(out, utf8);
    }
    out += '}';
}

ExportResult ExportCards(std::string_view workFile, Format format, bool markedOnly, Output& out) {
    ReadyToRead(workFile);
    ExportResult r;
    const int32_t last = store::ReadLastCard(workFile);
    r.cards = last + 1;
    std::string& buf = out.Buffer();
    if (format == Format::Csv) {
        AppendCsvHeader(buf);
    } else {
        buf += '[';
    }
    Progress bar("Exportieren", static_cast<int64_t>(last) + 1);
    if (last >= 0) {
        store::ForEachCard(workFile, [&](int32_t n, const uint8_t* rec, int16_t mark) {
            const bool marked = mark == 1;
            if (markedOnly && !marked) return true;
            if (format == Format::Csv) {
                AppendCsvCard(buf, n, rec, marked);
            } else {
                // Tests the count of cards written, not n: with markedOnly the first one written
                // may be card 5, and a comma before it would break the JSON.
                buf += r.exported == 0 ? "\n  " : ",\n  ";
                AppendJsonCard(buf, n, rec, marked);
            }
            ++r.exported;
            out.MaybeFlush();
            if ((n & 0x3FF) == 0) bar.Step(n);
            return true;
        });
    }
    bar.Done();
    // Without a card the array is "[]"; otherwise the bracket closes on its own line.
    if (format == Format::Json) buf += r.exported == 0 ? "]\n" : "\n]\n";
    out.Close();
    return r;
}

// An empty word matches no card, although find would report it at 0. Bytes are compared, so case
// counts and word must be in the encoding of text.
bool FieldHolds(std::string_view text, std::string_view word) {
    return !word.empty() && text.find(word) != std::string_view::npos;
}

namespace {

// Display width of UTF-8 text: one column a character (CP437 glyphs are all
// narrow).
std::size_t Columns(std::string_view utf8) {
    std::size_t n = 0;
    // Leaves out UTF-8 continuation bytes: "Maßstab" has 8 bytes and 7 columns.
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// CP437 text as a cell of `width` columns: cut with "…" or filled with blanks.
void AppendCell(std::string& out, std::string_view cp, std::size_t width, bool right = false) {
    std::string_view shown = cp;
    bool cut = false;
    if (shown.size() > width) {
        // One CP437 byte is one column, so size() is the width. At width 6 "Lastwagen" becomes
        // "Lastw…". used never exceeds width, so the subtractions below cannot wrap.
        shown = shown.substr(0, width > 0 ? width - 1 : 0);
        cut = width > 0;
    }
    std::size_t used = shown.size() + (cut ? 1 : 0);
    if (right) out.append(width - used, ' ');
    AppendUtf8(out, shown);
    if (cut) out += "…";
    if (!right) out.append(width - used, ' ');
}

}  // namespace

ListResult ListCards(std::string_view workFile, const ListFilter& filter, int width, Output& out) {
    ReadyToRead(workFile);
    ListResult r;
    const int32_t last = store::ReadLastCard(workFile);
    r.cards = last + 1;
    // Columns: Nr, Modell-Nr, Bezeichnung, Maßstab, Hersteller, Markiert.
    const store::Field shown[] = {store::ModellNr, store::Bezeichnung, store::Massstab, store::Hersteller};
    const std::size_t nrWidth = std::max<std::size_t>(2, std::to_string(std::max(r.cards, 1)).size());
    std::size_t w[4];
    for (int i = 0; i < 4; ++i) w[i] = std::max<std::size_t>(store::kLayout[shown[i]].maxLength,
                                                             Columns(kFieldColumns[shown[i]]));
    const std::size_t markWidth = kMarkColumn.size();
    const std::size_t fixed = nrWidth + markWidth + 5;  // five blanks between six columns
    // With 1234 cards fixed is 4 + 8 + 5 = 17, so a width of 80 leaves 63. The comparison is made
    // in int, so that a zero or negative width ends at 20 instead of wrapping.
    std::size_t avail = width > static_cast<int>(fixed) + 20 ? width - fixed : 20;
    // Bezeichnung and Hersteller give way first, then Modell-Nr and Maßstab.
    const int order[] = {1, 3, 0, 2};
    const std::size_t least[] = {6, 10, 5, 8};
    // Each round takes one column from each field in order until the sum fits: three too many cost
    // Bezeichnung, Hersteller and Modell-Nr one each. The least widths add up to 29; when avail is
    // below that, a round without change ends the loop and lines come out wider than width.
    while (w[0] + w[1] + w[2] + w[3] > avail) {
        bool shrunk = false;
        for (int i : order) {
            if (w[0] + w[1] + w[2] + w[3] <= avail) break;
            if (w[i] > least[i]) {
                --w[i];
                shrunk = true;
            }
        }
        if (!shrunk) break;
    }
    std::string& buf = out.Buffer();
    auto header = [&](std::string_view utf8, std::size_t cw, bool right = false) {
        std::size_t c = Columns(utf8);
        if (right && cw > c) buf.append(cw - c, ' ');
        buf.append(utf8);
        if (!right && cw > c) buf.append(cw - c, ' ');
    };
    header(kNrColumn, nrWidth, true);
    for (int i = 0; i < 4; ++i) {
        buf += ' ';
        header(kFieldColumns[shown[i]], w[i]);
    }
    buf += ' ';
    header(kMarkColumn, markWidth);
    while (!buf.empty() && buf.back() == ' ') buf.pop_back();
    buf += '\n';
    Progress bar("Auflisten", static_cast<int64_t>(last) + 1);
    if (last >= 0) {
        store::ForEachCard(workFile, [&](int32_t n, const uint8_t* rec, int16_t mark) {
            // Stands before the filters, so that the bar moves even where few cards match.
            if ((n & 0x3FF) == 0) bar.Step(n);
            const bool marked = mark == 1;
            if (filter.markedOnly && !marked) return true;
            if (filter.field && !FieldHolds(store::FieldView(rec, *filter.field), filter.word)) return true;
            AppendCell(buf, std::to_string(static_cast<int64_t>(n) + 1), nrWidth, true);
            for (int i = 0; i < 4; ++i) {
                buf += ' ';
                AppendCell(buf, store::FieldView(rec, shown[i]), w[i]);
            }
            buf += ' ';
            // A card without a mark gets only blanks here, which are taken off again next. That
            // loop stops at the line end of the card before, so it cannot eat into an earlier
            // line.
            AppendCell(buf, marked ? kYes : "", markWidth);
            while (!buf.empty() && buf.back() == ' ') buf.pop_back();
            buf += '\n';
            ++r.listed;
            out.MaybeFlush();
            return true;
        });
    }
    bar.Done();
    out.Close();
    return r;
}

}  // namespace kartei
