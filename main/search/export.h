// The copy behind the export of marked cards.
#pragma once

#include <cstdint>
#include <string_view>

namespace kt {

// True when one of the three files of the target database is one of the
// source's: the same name without regard to case, or the same file on disk.
bool SharesAFile(std::string_view source, std::string_view target);

// Writes the target database anew (card file, mark file, then the count
// file) with the source's cards whose mark word is 1, numbered from 0 and all
// marked. Gives the number of cards copied.
int32_t CopyMarkedCards(std::string_view source, std::string_view target);

}  // namespace kt
