#include "main/cards/cardmove.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "screen/terminal.h"
#include "store/store.h"

namespace kt {

namespace {

constexpr int64_t kBlockBytes = 1 << 20;

// Moves records first ... last (each `size` bytes, of which the first
// `payload` count) one record down. Gives the number of the first record that
// could not be read whole, or last + 1 when all were moved.
int64_t MoveBlocks(host::File& f, int size, int payload, int64_t first, int64_t last) {
    const int64_t perBlock = std::max<int64_t>(1, kBlockBytes / size);
    std::vector<uint8_t> buf(static_cast<std::size_t>(perBlock * size));
    for (int64_t n = first; n <= last; n += perBlock) {
        int64_t count = std::min(perBlock, last - n + 1);
        std::size_t got = f.ReadAt(n * size, buf.data(), static_cast<std::size_t>(count * size));
        int64_t whole = 0;
        while (whole < count && whole * size + payload <= static_cast<int64_t>(got)) {
            // What a single write leaves: the payload and zero filler.
            std::memset(buf.data() + whole * size + payload, 0, size - payload);
            ++whole;
        }
        if (whole > 0)
            f.WriteAt((n - 1) * size, buf.data(), static_cast<std::size_t>(whole * size));
        if (whole < count) return n + whole;
        scr::Tick();
    }
    return last + 1;
}

}  // namespace

void MoveCardsDown(std::string_view cardFile, int32_t deleted, int32_t last) {
    host::File f = host::File::Open(cardFile, host::File::ReadWrite);
    int64_t stop = MoveBlocks(f, store::kSlotSize, store::kRecordSize, int64_t{deleted} + 1, last);
    if (stop <= last) host::Fail(host::kDiskReadError, "Read " + f.Name());
    uint8_t empty[store::kSlotSize] = {};
    f.WriteAt(int64_t{last} * store::kSlotSize, empty, sizeof empty);
    f.Close();
}

void MoveMarksDown(std::string_view markFile, int32_t deleted, int32_t last) {
    // Only a mark file that is not there is left alone; one that fails to
    // open is an error, or the marks would stay where the cards moved away.
    if (!host::EntryExists(markFile) || host::IsDirectory(markFile)) return;
    host::File f = host::File::Open(markFile, host::File::ReadWrite);
    const int64_t size = f.Size();
    // The last record a single ReadMark could read.
    const int64_t have = size >= 2 ? (size - 2) / store::kMarkRecordSize : -1;
    if (have >= deleted) {
        MoveBlocks(f, store::kMarkRecordSize, 2, int64_t{deleted} + 1,
                   std::min<int64_t>(have, last));
        // The record of the old last card, or the last one the file has when
        // the card behind it had none: unmarked.
        uint8_t empty[store::kMarkRecordSize] = {};
        f.WriteAt(std::min<int64_t>(have, last) * store::kMarkRecordSize, empty, sizeof empty);
    }
    f.Close();
}

}  // namespace kt
