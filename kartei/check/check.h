// Checking and mending a database's three files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kartei/common/report.h"

namespace kartei {

struct CheckResult {
    int64_t problems = 0;
    int32_t cards =
        0;  // cards the count names (or the card file holds, when the count is unusable)
    int32_t marked = 0;  // cards with mark word 1
    bool countUsable = false;
    // Bytes an export cannot carry (slots behind the last card, filler that
    // is not zero, a count written another way): not problems, but export
    // and import do not give these files back byte for byte.
    std::vector<std::string> notes;
};

// Reports every problem of the database (one line each) and gives the
// figures. Reads only. A database none of whose files exist is a file error.
CheckResult CheckDatabase(std::string_view workFile, const Lines& problem);
// The closing line of check: "AUTOS.KTD: 42 Karten, 3 markiert – in Ordnung."
std::string CheckSummary(std::string_view workFile, const CheckResult& r);

struct RepairResult {
    int64_t changes = 0;
    std::string backupDir;  // UTF-8, empty when nothing needed mending
};

// Copies the three files to a new backup folder beside them, then writes the
// database anew with every problem of CheckDatabase mended (each change one
// line for `change`). Nothing is written when check finds nothing.
RepairResult RepairDatabase(std::string_view workFile, const Lines& change);

// The backup folder's name for a database at a date and time: AUTOS-Sicherung-
// 20261217-233005, with -2, -3 … when that name is taken.
std::string BackupFolderName(std::string_view workFile, int64_t epochSeconds);

}  // namespace kartei
