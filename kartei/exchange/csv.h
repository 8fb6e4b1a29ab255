// CSV as RFC 4180 has it: fields separated by commas, records ended by CR LF,
// a field in double quotes when it holds a comma, a quote or a line end, a
// quote inside written twice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kartei/import/source.h"

namespace kartei {

// Appends one field (UTF-8), quoted where needed; `first` leaves out the comma.
void AppendCsvField(std::string& out, std::string_view text, bool first);

struct CsvRecord {
    std::vector<std::string> fields;
    std::vector<int64_t> lines;  // the line each field starts on
    int64_t line = 0;            // the line the record starts on
};

// Reads records one at a time. Line ends may be CR LF, LF or a lone CR; a UTF-8 byte
// order mark at the start is skipped; empty lines are skipped.
class CsvReader {
  public:
    explicit CsvReader(Source& in) : in_(in) {}
    // False at the end of the input, or on a malformed record, when `error`
    // tells what and where (then the reader stops).
    bool Next(CsvRecord& rec, std::string& error);

  private:
    Source& in_;
    bool started_ = false;
    bool failed_ = false;
    int64_t line_ = 1;  // of the next byte, by its line ends
};

}  // namespace kartei
