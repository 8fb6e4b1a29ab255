/*
 * Puts one count, card slot or mark record in place, each call changing a single file, so the
 * caller must keep the three in step.
 */
#include "store/fixture_writes.h"

#include <cstring>

namespace store {

using host::File;

void WriteLastCard(std::string_view workFile, int32_t lastCard) {
    host::ReplaceFile(CountFileName(workFile), FormatCount(lastCard));
}

void WriteCardSlot(std::string_view workFile, int32_t n, const CardRecord& card, bool create) {
    // Refused before the open, because create would already have emptied the file.
    if (n < 0) host::Fail(host::kDiskWriteError, "WriteCardSlot");
    File f = File::Open(workFile, create ? File::Create : File::ReadWrite);
    uint8_t slot[kSlotSize] = {};
    std::memcpy(slot, card.raw.data(), kRecordSize);
    // Widened before multiplying: card 2097152 starts at byte 2^31, one past int32_t's range.
    f.WriteAt(static_cast<int64_t>(n) * kSlotSize, slot, kSlotSize);
    f.Close();
}

void WriteMark(std::string_view workFile, int32_t n, int16_t word, bool create) {
    if (n < 0) host::Fail(host::kDiskWriteError, "WriteMark");
    File f = File::Open(MarkFileName(workFile), create ? File::Create : File::ReadWrite);
    uint8_t rec[kMarkRecordSize];
    EncodeMark(rec, word);
    // At 128 bytes a record, card 3's mark starts at byte 384.
    f.WriteAt(static_cast<int64_t>(n) * kMarkRecordSize, rec, kMarkRecordSize);
    f.Close();
}

}  // namespace store
