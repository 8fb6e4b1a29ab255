// kartei import: a new database from an export file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kartei/common/report.h"
#include "kartei/import/rows.h"

namespace kartei {

struct ImportOutcome {
    enum Status { Done, Refused, Exists, Locked } status = Done;
    int32_t cards = 0;
    int64_t refusals = 0;
};

// Reads `path` (named `shown` in messages) and writes the database
// `workFile` from it, only when every row is sound; an existing database of
// that name only with `force`, and then only once the new one is complete.
// Refusals go to `refusal` as "FILE: Zeile …".
ImportOutcome ImportFile(const std::string& path, std::string_view shown, Format format,
                         std::string_view workFile, bool force, const Lines& refusal);

}  // namespace kartei
