// The print job the main program leaves in "druck.$%&": five lines, each
// ended by CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace druck {

inline constexpr std::string_view kJobFileName = "druck.$%&";

struct PrintJob {
    std::string workFile;  // card file of the database (CP437), at most 255 characters
    int32_t currentCard = 0;
    int kind = 0;  // 1 current card, 2 all cards, 3 marked cards, 4 all titles, 5 marked titles
    int fore = 15, back = 3;  // colours of the page change prompt
};

// The job in a job file's text; nothing when a line is missing or a number
// is damaged.
std::optional<PrintJob> ParsePrintJob(std::string_view text);
// The job file of that name; nothing when it is missing, unreadable or damaged.
std::optional<PrintJob> ReadPrintJob(std::string_view fileName = kJobFileName);

}  // namespace druck
