#include "kartei/check/scan.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

#include "host/host.h"
#include "kartei/common/database_arg.h"
#include "kartei/exchange/fields.h"

namespace kartei::scan {

namespace {

// Each thread's read buffers, kept for all the parts it reads.
thread_local std::string t_cardBlock, t_markBlock;

// Records of `size` bytes holding at least `need` bytes from their start.
int64_t Whole(int64_t bytes, int size, int need) {
    return bytes < need ? 0 : (bytes - need) / size + 1;
}

Count ReadCount(std::string_view workFile) {
    Count c;
    const std::string name = store::CountFileName(workFile);
    c.exists = host::EntryExists(name) && !host::IsDirectory(name);
    if (!c.exists) return c;
    try {
        c.value = store::ReadLastCard(workFile);
        c.number = true;
    } catch (const host::DosError& e) {
        if (e.code() != host::kInvalidNumericFormat) throw;
    }
    return c;
}

// The card count a repair settles on, and check looks at: the count when it
// can be used, lowered to the cards present; else every card present.
// A slot cut short still holds a card (its missing bytes read as zero).
int32_t UsableLast(const Facts& f) {
    const int64_t present =
        std::min<int64_t>(f.cardSlots + (f.cutBytes > 0), store::kMaxCardNumber + 1);
    if (f.count.number && f.count.value >= -1)
        return static_cast<int32_t>(std::min<int64_t>(f.count.value, present - 1));
    return static_cast<int32_t>(present - 1);
}

// Zero bytes to compare filler with.
const uint8_t kZeros[store::kSlotSize] = {};

bool Zero(const uint8_t* p, std::size_t n) {
    return n == 0 || std::memcmp(p, kZeros, n) == 0;
}

// The bytes after each field's text up to the next field: zero in every
// record the program writes. This runs for every card, so each field is
// read as five words and masked by a table (by field and length) instead of
// looping over its tail.
constexpr int kMaxText = [] {
    int m = 0;
    for (const store::FieldLayout& l : store::kLayout) m = std::max(m, l.maxLength);
    return m;
}();
constexpr int kTextWords = (kMaxText + 7) / 8;

struct TailMasks {
    // Bytes of the words after the length byte that lie behind a text of
    // that length and within the field.
    uint64_t mask[store::kFieldCount][kMaxText + 1][kTextWords] = {};
    constexpr TailMasks() {
        for (int f = 0; f < store::kFieldCount; ++f)
            for (int len = 0; len <= store::kLayout[f].maxLength; ++len)
                for (int j = len; j < store::kLayout[f].maxLength; ++j)
                    mask[f][len][j / 8] |= uint64_t{0xFF} << (8 * (j % 8));
    }
};
// Made by the compiler: a table built at start-up would cost every kartei
// command its pages, whether it checks or not.
constexpr TailMasks kTails;

// The record's texts must leave the slot room for the words read.
static_assert(store::kLayout[store::kFieldCount - 1].offset + 1 + 8 * kTextWords <=
              store::kSlotSize);

// One field: only the words its texts can reach, unrolled.
template <int F, int... K>
uint64_t TailBits(const uint8_t* rec, std::integer_sequence<int, K...>) {
    const int offset = store::kLayout[F].offset;
    const int len = std::min<int>(rec[offset], store::kLayout[F].maxLength);
    const uint64_t* m = kTails.mask[F][len];
    uint64_t w[sizeof...(K)];
    ((std::memcpy(&w[K], rec + offset + 1 + 8 * K, 8)), ...);
    return ((w[K] & m[K]) | ...);
}

template <int... F>
bool TailsZero(const uint8_t* rec, std::integer_sequence<int, F...>) {
    return (TailBits<F>(rec,
                        std::make_integer_sequence<int, (store::kLayout[F].maxLength + 7) / 8>{}) |
            ...) == 0;
}

bool TailsZero(const uint8_t* rec) {
    return TailsZero(rec, std::make_integer_sequence<int, store::kFieldCount>{});
}

}  // namespace

// A file's name as it stands on disk (the user may have typed another case).
std::string DiskName(const std::string& dosName) {
    if (!host::EntryExists(dosName)) return Shown(dosName);
    return std::filesystem::path(host::HostPath(dosName)).filename().string();
}

std::string FieldName(int f) {
    return std::string(kFieldColumns[f]);
}

std::string CardRange(int64_t from, int64_t to) {
    return from == to ? "Karte " + Num(from + 1)
                      : "Karten " + Num(from + 1) + " bis " + Num(to + 1);
}

Facts Gather(std::string_view workFile, const store::BlockReader& cards,
             const store::BlockReader& marks) {
    Facts f;
    f.count = ReadCount(workFile);
    f.cardFile = cards.Exists();
    f.markFile = marks.Exists();
    f.cardSlots = Whole(cards.Bytes(), store::kSlotSize, store::kRecordSize);
    f.cutBytes = std::max<int64_t>(0, cards.Bytes() - f.cardSlots * store::kSlotSize);
    if (f.cutBytes >= store::kRecordSize) f.cutBytes = 0;
    f.markRecords = Whole(marks.Bytes(), store::kMarkRecordSize, 2);
    f.last = UsableLast(f);
    return f;
}

// Cards from..to of the card file: length bytes over a field's maximum go
// to `say` (or are only counted without it), non-zero filler is counted.
Scan ScanCards(const std::string& name, int64_t from, int64_t to, const Lines& say) {
    Scan s;
    if (from > to) return s;
    store::BlockReader cards(name, store::kSlotSize, store::kSlotSize, kBlock, &t_cardBlock,
                             kAsItIs);
    for (int64_t n = from; n <= to; ++n) {
        const auto at = static_cast<int32_t>(n);
        int slotBytes = cards.Held(at);
        const uint8_t* rec = cards.Get(at);
        // A slot cut short within its record: the rest as zeros.
        uint8_t whole[store::kSlotSize];
        if (slotBytes < store::kRecordSize) {
            std::memset(whole, 0, sizeof whole);
            std::memcpy(whole, rec, static_cast<std::size_t>(slotBytes));
            rec = whole;
            slotBytes = store::kRecordSize;
        }
        for (int i = 0; i < store::kFieldCount; ++i) {
            const int len = rec[store::kLayout[i].offset];
            if (len <= store::kLayout[i].maxLength) continue;
            ++s.problems;
            if (say)
                say("Karte " + Num(n + 1) + ", Feld " + FieldName(i) + ": Längenbyte " + Num(len) +
                    " über dem Höchstwert " + Num(store::kLayout[i].maxLength));
        }
        if (!TailsZero(rec) || !Zero(rec + store::kRecordSize,
                                     static_cast<std::size_t>(slotBytes - store::kRecordSize)))
            s.filler.Add(n);
    }
    return s;
}

// Mark records from..to: words other than 0 and 1 go to `say` (or are only
// counted), marked cards and non-zero filler are counted.
Scan ScanMarks(const std::string& name, int64_t from, int64_t to, const Lines& say) {
    Scan s;
    if (from > to) return s;
    store::BlockReader marks(name, store::kMarkRecordSize, store::kMarkRecordSize, kBlock,
                             &t_markBlock, kAsItIs);
    for (int64_t n = from; n <= to; ++n) {
        const auto at = static_cast<int32_t>(n);
        const int recBytes = marks.Held(at);
        const uint8_t* rec = marks.Get(at);
        const int16_t w = store::DecodeMark(rec);
        if (w == 1) {
            ++s.marked;
        } else if (w != 0) {
            ++s.problems;
            if (say)
                say("Karte " + Num(n + 1) + ": Markierungswort " + Num(w) + " ist weder 0 noch 1");
        }
        if (!Zero(rec + 2, static_cast<std::size_t>(recBytes - 2))) s.filler.Add(n);
    }
    return s;
}

// Counts what the card and mark files hold: the card file in parts read
// side by side, each part's mark records with it; the bar moves as the parts
// come in.
ScanTotals ScanAll(const store::DatabaseFiles& names, int32_t lastCard, int64_t lastMark,
                   Progress& bar) {
    ScanTotals t;
    std::mutex m;
    store::ForEachCardPart(
        names.card, 0, lastCard, false,
        [&](store::CardPart& part, store::PartCards&) {
            const Scan cards = ScanCards(names.card, part.first, part.last, nullptr);
            const Scan marks =
                ScanMarks(names.mark, part.first, std::min<int64_t>(part.last, lastMark), nullptr);
            std::lock_guard<std::mutex> hold(m);
            t.cards.Add(cards);
            t.marks.Add(marks);
        },
        [&](store::CardPart& part) {
            bar.Step(int64_t{part.last} + 1);
            return true;
        });
    // The mark records of cards the card file lacks.
    t.marks.Add(ScanMarks(names.mark, int64_t{lastCard} + 1, lastMark, nullptr));
    return t;
}

}  // namespace kartei::scan
