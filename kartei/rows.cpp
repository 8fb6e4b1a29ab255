/*
 * Reads an import in CSV or JSON row by row and hands the cards of its sound rows to a sink.
 * ReadCards makes one RowChecker and passes it to the reader of the format; each reader refills a
 * single Row and gives it to Take when it is complete. Readers and checker refuse through the same
 * counter, and once it has left zero no more cards go out, though later rows can still be checked
 * for messages. Cards handed on before the first refusal are not called back, so the caller learns
 * only from the returned count whether the import was whole.
 */
#include "kartei/rows.h"

#include <array>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "kartei/csv.h"
#include "kartei/fields.h"

namespace kartei {

namespace {

// The message in Take spells this limit out in digits, so the two have to change together.
constexpr int64_t kMaxCards = store::kMaxCardNumber + 1;

std::string Num(int64_t n) { return std::to_string(n); }

// One cell of a row as read, with where it stands for messages.
struct Cell {
    std::string text;
    int64_t line = 0;
    int64_t column = 0;  // CSV: column number; JSON: character in the line
    // While this is false, text, line and column may still hold values of an earlier row.
    bool present = false;
};

struct Row {
    int64_t line = 0;
    std::array<Cell, store::kFieldCount> fields;
    Cell mark;
    // Clears only the flags, so the strings keep their memory for the next row. Without this call
    // a cell missing from the new row would carry over the old row's text.
    void Reset() {
        for (Cell& c : fields) c.present = false;
        mark.present = false;
    }
};

// Checks rows and hands on the sound ones.
class RowChecker {
public:
    // Both sinks are kept by reference and must outlive the checker.
    RowChecker(bool csv, const CardSink& card, const RefusalSink& refuse)
        : csv_(csv), card_(card), refuse_(refuse) {}

    void Take(const Row& row) {
        ++rows_;
        // Only the first row past the limit is reported; the following ones are dropped without a
        // message. Rows refused for other faults in Take count towards the limit too.
        if (rows_ == kMaxCards + 1)
            Refuse("Zeile " + Num(row.line) + ": mehr als 200.001 Karten; eine Kartei fasst höchstens "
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
            if (!ToCp437(c.text, text_, bad)) {
                Refuse(Where(c, f) + ": " + DescribeChar(bad) + " gibt es in Codepage 437 nicht");
                ok = false;
                continue;
            }
            const int max = store::kLayout[f].maxLength;
            // The length is that of the CP437 text, one byte per character: »Tür« has four bytes
            // in UTF-8 but takes three of the field.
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
                Refuse(Where(row.mark, -1) + ": »" + row.mark.text + "« ist weder »ja« noch »nein«");
                ok = false;
            }
        }
        // refusals_ also holds faults of earlier rows and of the reader, so a sound row after a
        // faulty one gives no card.
        if (ok && refusals_ == 0) card_(rec, mark);
    }

    void Refuse(const std::string& msg) {
        ++refusals_;
        refuse_(msg);
    }
    int64_t Refusals() const { return refusals_; }

private:
    // A negative field stands for the mark column, which has no entry in kFieldColumns.
    std::string Where(const Cell& c, int field) const {
        std::string name(field < 0 ? kMarkColumn : kFieldColumns[field]);
        if (csv_) return "Zeile " + Num(c.line) + ", Spalte " + Num(c.column) + " (" + name + ")";
        return "Zeile " + Num(c.line) + ", Zeichen " + Num(c.column) + ", Feld " + name;
    }

    bool csv_;
    const CardSink& card_;
    const RefusalSink& refuse_;
    int64_t rows_ = 0;
    int64_t refusals_ = 0;
    std::string text_;
};

int64_t ReadCsv(Source& in, RowChecker& check) {
    CsvReader reader(in);
    CsvRecord rec;
    std::string error;
    // False with an empty error means the input has ended, here before any header; otherwise error
    // says what is malformed.
    if (!reader.Next(rec, error)) {
        check.Refuse(error.empty() ? "die Datei ist leer; erwartet wird mindestens die Kopfzeile" : error);
        return check.Refusals();
    }
    // The header: every column known, none twice.
    std::vector<int> columns;
    // The shift by 2 gives kColNr and kColMark, the codes below zero, a place before the fields:
    // field 0 is noted at index 2. A code under -2 would fall outside the array.
    std::array<bool, store::kFieldCount + 2> seen{};
    for (std::size_t i = 0; i < rec.fields.size(); ++i) {
        std::optional<int> col = ColumnOf(rec.fields[i]);
        if (!col) {
            check.Refuse("Zeile " + Num(rec.line) + ", Spalte " + Num(static_cast<int64_t>(i) + 1) +
                         ": unbekannte Spalte »" + rec.fields[i] + "«");
            // A filler keeps columns in step with the header while the remaining names are
            // checked, so one run reports all header faults.
            columns.push_back(kColNr);
            continue;
        }
        if (seen[*col + 2]) {
            check.Refuse("Zeile " + Num(rec.line) + ", Spalte " + Num(static_cast<int64_t>(i) + 1) +
                         ": Spalte »" + rec.fields[i] + "« steht zweimal in der Kopfzeile");
        }
        seen[*col + 2] = true;
        columns.push_back(*col);
    }
    // No row is read under a faulty header, so the fillers and doubled columns above never reach a
    // cell.
    if (check.Refusals() > 0) return check.Refusals();
    Row row;
    while (reader.Next(rec, error)) {
        // A row of the wrong width is refused whole, since its cells can't be matched to columns.
        // It never reaches Take and so doesn't count towards the card limit.
        if (rec.fields.size() != columns.size()) {
            check.Refuse("Zeile " + Num(rec.line) + ": " + Num(static_cast<int64_t>(rec.fields.size())) +
                         " Spalten, die Kopfzeile hat " + Num(static_cast<int64_t>(columns.size())));
            continue;
        }
        row.Reset();
        row.line = rec.line;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            int col = columns[i];
            if (col == kColNr) continue;
            Cell& c = col == kColMark ? row.mark : row.fields[col];
            // The swap avoids a copy; rec gets the cell's old text in return, which is not read
            // before Next runs again.
            c.text.swap(rec.fields[i]);
            c.line = rec.lines[i];
            c.column = static_cast<int64_t>(i) + 1;
            c.present = true;
        }
        check.Take(row);
    }
    // The loop ends both at the end of the input and at a malformed record; only the latter leaves
    // an error.
    if (!error.empty()) check.Refuse(error);
    return check.Refusals();
}

using Json = nlohmann::json;

// The JSON file as events: an array of flat objects.
class JsonRows : public nlohmann::json_sax<Json> {
public:
    // A handler that returns false stops the parser. Each one here does so only after a refusal,
    // so a stopped parse always shows in the count.
    JsonRows(Source& in, RowChecker& check) : in_(in), check_(check) {}

    // A null becomes an empty text, which for the mark means no.
    bool null() override { return Value(std::string(), false); }
    bool boolean(bool v) override {
        // Turned into the words of the CSV file, so that Take judges the mark of both formats
        // alike.
        if (cell_ == &row_.mark) return Value(std::string(v ? kYes : kNo), true);
        return Value(std::string(), true, "ein Wahrheitswert statt eines Textes");
    }
    bool number_integer(number_integer_t v) override { return Value(std::to_string(v), true); }
    bool number_unsigned(number_unsigned_t v) override { return Value(std::to_string(v), true); }
    // The number's own spelling is kept: 1.50 stays »1.50« instead of being rounded or shortened.
    bool number_float(number_float_t, const string_t& raw) override { return Value(raw, true); }
    bool string(string_t& v) override { return Value(v, true); }
    bool binary(binary_t&) override { return Value(std::string(), true, "Binärdaten"); }

    bool start_object(std::size_t) override {
        ++depth_;
        // The list is depth 1 and a row depth 2. An object at the top would be 1 and one inside a
        // row 3; both are refused.
        if (depth_ != 2) return Structure("ein Objekt an dieser Stelle");
        row_.Reset();
        row_.line = in_.Line();
        return true;
    }
    bool end_object() override {
        --depth_;
        // Reached only when every key and value of the object was accepted, since a refusal there
        // has already stopped the parse.
        check_.Take(row_);
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        if (depth_ != 1) return Structure("eine Liste an dieser Stelle");
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& k) override {
        std::optional<int> col = ColumnOf(k);
        keyLine_ = in_.Line();
        keyName_ = k;
        // The key's opening quote: the key and its two quotes lie before.
        keyColumn_ = std::max<int64_t>(1, in_.Column() - CharCount(k) - 2);
        if (!col) {
            check_.Refuse(At() + ": unbekannte Spalte »" + k + "«");
            return false;
        }
        // Nr gets no cell, and Value drops what comes for a null cell. The pointer leads into
        // row_, which is reused for all objects.
        cell_ = *col == kColNr ? nullptr : *col == kColMark ? &row_.mark : &row_.fields[*col];
        // start_object cleared the flags, so a set one means this object has already given the key
        // a value.
        if (cell_ && cell_->present) {
            check_.Refuse(At() + ": Spalte »" + k + "« steht zweimal im Objekt");
            return false;
        }
        return true;
    }
    // Called for malformed JSON only; when another handler returns false the parser stops without
    // coming here.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        check_.Refuse("Zeile " + Num(in_.Line()) + ", Zeichen " + Num(in_.Column()) +
                      ": kein gültiges JSON (" + ShortReason(e.what()) + ")");
        return false;
    }

    bool Done() const { return depth_ == 0; }

private:
    // Counts characters by leaving out UTF-8 continuation bytes, as a column is a character
    // position. For the key Nr with the next byte at column 9, key() gets 9 - 2 - 2 = 5, the
    // opening quote.
    static int64_t CharCount(const std::string& s) {
        int64_t n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    }
    // Keeps what follows the last colon and blank, so »a: b: c« gives »c«; a text without one is
    // kept whole.
    static std::string ShortReason(const std::string& what) {
        auto p = what.rfind(": ");
        return p == std::string::npos ? what : what.substr(p + 2);
    }
    std::string At() const { return "Zeile " + Num(keyLine_) + ", Zeichen " + Num(keyColumn_); }

    // Gives false in every case, so a handler can return its result directly and end the parse.
    bool Structure(const char* what) {
        check_.Refuse("Zeile " + Num(in_.Line()) + ", Zeichen " + Num(in_.Column()) + ": " + what +
                      "; erwartet wird eine Liste von Objekten mit Texten");
        return false;
    }

    // The text is copied, so that both the parser's buffer and the cell keep
    // their room from one value to the next.
    bool Value(const std::string& v, bool plain, const char* wrong = nullptr) {
        // Catches a bare value at the top (depth 0) and one directly in the list (depth 1), as in
        // ["a"].
        if (depth_ != 2) return Structure("ein einzelner Wert");
        // This stands before the test of wrong, so even a boolean under Nr is passed over.
        if (cell_ == nullptr) return true;  // Nr counts for nothing
        if (wrong) {
            check_.Refuse(At() + ", Feld " + keyName_ + ": " + wrong);
            return false;
        }
        (void)plain;
        cell_->text.assign(v);
        cell_->line = keyLine_;
        cell_->column = keyColumn_;
        cell_->present = true;
        return true;
    }

    Source& in_;
    RowChecker& check_;
    Row row_;
    Cell* cell_ = nullptr;
    // Lists and objects now open: 0 outside, 1 in the list, 2 in a row.
    int depth_ = 0;
    int64_t keyLine_ = 0, keyColumn_ = 0;
    std::string keyName_;
};

// The source as an input iterator for the JSON parser.
class SourceIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    SourceIterator() = default;
    // Copies share the one source, so advancing any of them advances all; the input can be passed
    // over only once.
    explicit SourceIterator(Source* in) : in_(in) {}
    char operator*() const { return static_cast<char>(in_->Peek()); }
    SourceIterator& operator++() {
        in_->Get();
        return *this;
    }
    SourceIterator operator++(int) {
        SourceIterator old = *this;
        in_->Get();
        return old;
    }
    // Only comparisons with the end iterator happen.
    bool operator==(const SourceIterator& o) const {
        // An iterator without a source is the end; the other side equals it once its source has no
        // byte left.
        if (o.in_ == nullptr) return AtEnd();
        if (in_ == nullptr) return o.AtEnd();
        return true;
    }
    bool operator!=(const SourceIterator& o) const { return !(*this == o); }

private:
    bool AtEnd() const { return in_ == nullptr || in_->Peek() < 0; }
    Source* in_ = nullptr;
};

int64_t ReadJson(Source& in, RowChecker& check) {
    JsonRows rows(in, check);
    // Peek takes nothing, so the parser still sees the first byte; an empty file gets its own
    // message instead of a syntax error.
    if (in.Peek() < 0) {
        check.Refuse("die Datei ist leer; erwartet wird eine Liste von Objekten");
        return check.Refusals();
    }
    // The final true makes the parser strict: anything but blank space after the closed list is an
    // error.
    bool ok = Json::sax_parse(SourceIterator(&in), SourceIterator(), &rows, nlohmann::detail::input_format_t::json,
                              true);
    if (ok && !rows.Done() && check.Refusals() == 0)
        check.Refuse("die Datei endet, bevor die Liste geschlossen ist");
    return check.Refusals();
}

}  // namespace

bool FormatOfName(std::string_view name, Format& out) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext;
    // Lowers A to Z only, 32 below their small letters, so »x.old.CSV« gives »csv«. When the
    // result is false, out is left as it was.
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

// A result of 0 means that every row read went to card.
int64_t ReadCards(Source& in, Format format, const CardSink& card, const RefusalSink& refuse) {
    RowChecker check(format == Format::Csv, card, refuse);
    return format == Format::Csv ? ReadCsv(in, check) : ReadJson(in, check);
}

}  // namespace kartei
