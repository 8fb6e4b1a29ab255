// Writes of single records straight into a database's files, past the
// journal: for tests, benchmarks and tools that build a database from
// nothing (fixtures, the example database) or spoil one on purpose. A
// program's commands change a database only through store/database.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/store.h"

namespace store {

// The count file replaced whole.
void WriteLastCard(std::string_view workFile, int32_t lastCard);
// Slot n (create: the file made anew first).
void WriteCardSlot(std::string_view workFile, int32_t n, const CardRecord& card, bool create);
// Mark record n (create: the file made anew first).
void WriteMark(std::string_view workFile, int32_t n, int16_t word, bool create);

}  // namespace store
