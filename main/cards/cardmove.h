// Closing the gap a deleted card leaves: the slots and mark records behind it
// move one number down. Done in large blocks on one open file, but the files
// end up exactly as reading and writing one slot or record at a time leaves
// them (store::ReadCardSlot / WriteCardSlot, ReadMark / WriteMark).
#pragma once

#include <cstdint>
#include <string_view>

namespace kt {

// Slots deleted+1 ... last of the card file move into slots deleted ... last-1;
// each moved slot holds the 465 record bytes of its source and zero filler.
// Then slot last is written as an empty card. A source slot too short to hold
// a record raises read error 100 after the slots before it have been moved.
void MoveCardsDown(std::string_view cardFile, int32_t deleted, int32_t last);

// Mark records deleted+1 ... last move into records deleted ... last-1 (mark
// word and zero filler), then record last is cleared. A mark file shorter than
// the card count is handled without error: records it lacks count as
// unmarked and are not created. A missing mark file is left alone.
void MoveMarksDown(std::string_view markFile, int32_t deleted, int32_t last);

}  // namespace kt
