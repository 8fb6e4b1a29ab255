// What check and repair read of a database's three files: the facts of
// their sizes and count, and the scans of the cards and mark records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kartei/common/report.h"
#include "store/database.h"
#include "store/store.h"

namespace kartei::scan {

// Small enough that a block just read is still in the cache when its
// records are looked at byte for byte.
constexpr std::size_t kBlock = 256 << 10;

// The card file's slots (filler included) and the mark file's records, as
// the files stand: a missing file reads as empty, a slot cut short as far
// as it is there.
constexpr store::ShortFile kAsItIs = store::ShortFile::AsItIs;

// What the count file says.
struct Count {
    bool exists = false;
    bool number = false;  // a whole number could be read
    int32_t value = -1;
};

// The facts check and repair share.
struct Facts {
    Count count;
    int64_t cardSlots = 0;    // slots of the card file holding a whole record
    int64_t cutBytes = 0;     // bytes of the slot after them, when the file ends in its record
    int64_t markRecords = 0;  // records of the mark file holding a whole word
    bool cardFile = false, markFile = false;
    int32_t last = -1;  // the last card to look at
};

// A file's name as it stands on disk (the user may have typed another case).
std::string DiskName(const std::string& dosName);

// A field by its column name.
std::string FieldName(int f);
// "Karte 3" or "Karten 3 bis 7" for the cards numbered from 0.
std::string CardRange(int64_t from, int64_t to);

// The facts of the files as they stand now.
Facts Gather(std::string_view workFile, const store::BlockReader& cards,
             const store::BlockReader& marks);

// Cards (or mark records) with a leftover, counted with the first of them.
struct Leftover {
    int64_t count = 0, first = -1;
    void Add(int64_t n) {
        if (count++ == 0) first = n;
    }
};

// What a scan of a run of cards or mark records found.
struct Scan {
    int64_t problems = 0;
    int64_t marked = 0;
    Leftover filler;
    // Parts come in any order: the first filler is the lowest.
    void Add(const Scan& part) {
        problems += part.problems;
        marked += part.marked;
        if (part.filler.count > 0) {
            filler.first =
                filler.count == 0 ? part.filler.first : std::min(filler.first, part.filler.first);
            filler.count += part.filler.count;
        }
    }
};

// Cards from..to of the card file: length bytes over a field's maximum go
// to `say` (or are only counted without it), non-zero filler is counted.
Scan ScanCards(const std::string& name, int64_t from, int64_t to, const Lines& say);

// Mark records from..to: words other than 0 and 1 go to `say` (or are only
// counted), marked cards and non-zero filler are counted.
Scan ScanMarks(const std::string& name, int64_t from, int64_t to, const Lines& say);

struct ScanTotals {
    Scan cards, marks;
};

// Counts what the card and mark files hold: the card file in parts read
// side by side, each part's mark records with it; the bar moves as the parts
// come in.
ScanTotals ScanAll(const store::DatabaseFiles& names, int32_t lastCard, int64_t lastMark,
                   Progress& bar);

}  // namespace kartei::scan
