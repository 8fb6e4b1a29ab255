// The print job that passes from the main program to the print program: the
// job file "druck.$%&" (five lines, each ended by CR LF) and the print batch
// "tmp.bat" that the start script runs. Both programs link this one module,
// so writer and reader cannot drift apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace printjob {

inline constexpr std::string_view kJobFileName = "druck.$%&";
inline constexpr std::string_view kBatchFileName = "tmp.bat";

// One kind for each entry of the Ausdrucken menu, in its order. The job file
// holds the number; any other number read from it prints nothing.
enum class Kind : int16_t {
    CurrentCard = 1,
    AllCards = 2,
    MarkedCards = 3,
    TitleList = 4,
    MarkedTitleList = 5,
};

struct PrintJob {
    std::string workFile;  // card file of the database (CP437), at most 255 characters
    int32_t currentCard = 0;
    Kind kind{};              // 0 until set: no kind
    int fore = 15, back = 3;  // colours of the page change prompt
};

// The five lines, numbers in plain decimal.
std::string FormatPrintJob(const PrintJob& job);
// The job in a job file's text; nothing when a line is missing or a number
// is damaged.
std::optional<PrintJob> ParsePrintJob(std::string_view text);

// The job file of that name; nothing when it is missing, unreadable or damaged.
std::optional<PrintJob> ReadPrintJob(std::string_view fileName = kJobFileName);
// Creates the job file anew in the current directory.
void WritePrintJob(const PrintJob& job);

// The six lines of the print batch: clear the screen, say what happens, run
// the print program, then the start script again.
std::string FormatPrintBatch();
// Creates the print batch anew in the current directory.
void WritePrintBatch();

// Page length of the title lists. The list of all titles changes page after
// 61 title lines. The list of marked titles counts lines from 3 below its
// two header lines and changes page when that count + 1 passes 60, i.e.
// after 57 title lines.
inline constexpr int kTitlesPerPage = 61;
inline constexpr int kMarkedTitlesPerPage = 57;

}  // namespace printjob
