// Cards out as CSV or JSON (UTF-8), and the readable list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "host/outfile.h"
#include "kartei/rows.h"
#include "store/store.h"

namespace kartei {

// A stream of output bytes, written in large blocks; a failed write raises
// FileError naming the file. A file takes the bytes only whole: they go to a
// new file beside it, which replaces it at Close; a run that fails or ends
// without Close leaves the old file as it was (host::OutputFile).
class Output {
  public:
    // path "" or "-": standard output; else a host path.
    explicit Output(const std::string& path);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    std::string& Buffer() { return buf_; }
    // Writes out the buffer once it is large.
    void MaybeFlush() {
        if (buf_.size() >= (1u << 20)) Flush();
    }
    void Flush();
    // Bytes after those of the buffer; large ones are written straight away.
    void Write(std::string_view bytes);
    // Flushes and closes; a file that cannot be written whole is an error.
    void Close();

  private:
    void Put(const char* bytes, std::size_t n);
    std::FILE* stdout_ = nullptr;
    host::OutputFile file_;
    std::string name_;
    std::string buf_;
};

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
// A JSON string literal of UTF-8 text; every control character is written \u00XX.
void AppendJsonString(std::string& out, std::string_view utf8);

void AppendJsonCard(std::string& out, int32_t n, const uint8_t* record, bool marked);

// The list: Nr, Modell-Nr, Bezeichnung, Maßstab, Hersteller, Markiert, fitted
// to `width` columns; only cards whose field holds the word (bytes compared
// exactly, as the search does) when a field is given, only marked ones with
// markedOnly. Gives the number of cards listed.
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

// True when `word` occurs in `text` as a run of bytes (the program's search).
bool FieldHolds(std::string_view text, std::string_view word);

}  // namespace kartei
