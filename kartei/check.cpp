#include "kartei/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "host/host.h"
#include "kartei/db.h"
#include "kartei/fields.h"
#include "kartei/report.h"
#include "store/database.h"
#include "store/store.h"

namespace kartei {

namespace {

// Small enough that a block just read is still in the cache when its
// records are looked at byte for byte.
constexpr std::size_t kBlock = 256 << 10;

// Each thread's read buffers, kept for all the parts it reads.
thread_local std::string t_cardBlock, t_markBlock;

// The card file's slots (filler included) and the mark file's records, as
// the files stand: a missing file reads as empty, a slot cut short as far
// as it is there.
constexpr store::ShortFile kAsItIs = store::ShortFile::AsItIs;

// Records of `size` bytes holding at least `need` bytes from their start.
int64_t Whole(int64_t bytes, int size, int need) {
    return bytes < need ? 0 : (bytes - need) / size + 1;
}

// What the count file says.
struct Count {
    bool exists = false;
    bool number = false;  // a whole number could be read
    int32_t value = -1;
};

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
    TailMasks() {
        for (int f = 0; f < store::kFieldCount; ++f)
            for (int len = 0; len <= store::kLayout[f].maxLength; ++len)
                for (int j = len; j < store::kLayout[f].maxLength; ++j)
                    mask[f][len][j / 8] |= uint64_t{0xFF} << (8 * (j % 8));
    }
};
const TailMasks kTails;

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

struct ScanTotals {
    Scan cards, marks;
};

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

// Why a file of the database cannot be read: it is not there, or something
// else (a folder) stands in its place.
std::string Missing(const std::string& name) {
    if (!host::EntryExists(name)) return " fehlt";
    return host::IsDirectory(name) ? " ist ein Ordner" : " ist keine gewöhnliche Datei";
}

void RequireSomeFile(std::string_view workFile, const Facts& f) {
    if (!f.cardFile && !f.markFile && !f.count.exists) FailFile("Kartei", Shown(workFile), ENOENT);
}

}  // namespace

CheckResult CheckDatabase(std::string_view workFile, const Lines& problem) {
    ReadyToRead(workFile);
    const store::DatabaseFiles names = store::FilesOf(workFile);
    const store::BlockReader cards(names.card, store::kSlotSize, store::kSlotSize, kBlock, nullptr,
                                   kAsItIs);
    const store::BlockReader marks(names.mark, store::kMarkRecordSize, 2, kBlock, nullptr, kAsItIs);
    Facts f = Gather(workFile, cards, marks);
    RequireSomeFile(workFile, f);
    CheckResult r;
    auto say = [&](const std::string& line) {
        ++r.problems;
        problem(line);
    };
    const std::string countName = DiskName(names.count);
    if (!f.count.exists) {
        say("Zähldatei " + countName + Missing(names.count));
    } else if (!f.count.number) {
        say("Zähldatei " + countName + ": keine ganze Zahl am Anfang");
    } else if (f.count.value < -1 || f.count.value > store::kMaxCardNumber) {
        say("Zähldatei " + countName + ": " + Num(f.count.value) +
            " liegt außerhalb von -1 bis 200000 (letzte Karte)");
    }
    r.countUsable = f.count.number && f.count.value >= -1 && f.count.value <= store::kMaxCardNumber;
    // What the count names beyond the files.
    const int64_t counted = r.countUsable ? f.count.value : f.last;
    if (f.cutBytes > 0 && counted >= f.cardSlots) {
        say("Kartendatei " + DiskName(names.card) + " zu kurz: von " +
            CardRange(f.cardSlots, f.cardSlots) + " sind nur " + Num(f.cutBytes) + " von " +
            Num(store::kRecordSize) + " Bytes da");
    }
    const int64_t present = f.cardSlots + (f.cutBytes > 0);
    if (counted >= present) {
        say("Kartendatei " + DiskName(names.card) +
            (f.cardFile ? " zu kurz" : Missing(names.card)) + ": " + CardRange(present, counted) +
            " fehlen");
    }
    if (counted >= f.markRecords) {
        say("Markierungsdatei " + DiskName(names.mark) +
            (f.markFile ? " zu kurz" : Missing(names.mark)) + ": " + "Markierung für " +
            CardRange(f.markRecords, counted) + " fehlt");
    }
    const int64_t total = std::max<int64_t>(0, static_cast<int64_t>(f.last) + 1);
    Progress bar("Prüfen", total);
    // Bytes without meaning that an export cannot carry: they are named in
    // notes, not counted as problems.
    const int64_t lastMark = std::min<int64_t>(counted, f.markRecords - 1);
    const ScanTotals found = ScanAll(names, f.last, lastMark, bar);
    // A damaged database is read once more, in order, for its lines: the
    // parallel pass only counts, so that no worker has to hold lines.
    if (found.cards.problems > 0) ScanCards(names.card, 0, f.last, say);
    if (found.marks.problems > 0) ScanMarks(names.mark, 0, lastMark, say);
    r.marked = static_cast<int32_t>(found.marks.marked);
    const Leftover& cardFiller = found.cards.filler;
    const Leftover& markFiller = found.marks.filler;
    bar.Done();
    r.cards = static_cast<int32_t>(std::max<int64_t>(0, counted + 1));

    const std::string lost =
        " – ohne Bedeutung für die Karten; export und import übernehmen sie nicht.";
    auto note = [&](const std::string& line) { r.notes.push_back(line + lost); };
    auto beyond = [&](const store::BlockReader& file, const std::string& what, int size) {
        if (!file.Exists() || counted < -1) return;
        const int64_t whole = (counted + 1) * size;
        if (file.Bytes() > whole) {
            note(what + ": " + Num(file.Bytes() - whole) +
                 " Bytes hinter der letzten Karte (etwa Reste gelöschter Karten)");
        } else if (file.Bytes() < whole && counted >= 0 &&
                   file.Bytes() >=
                       counted * size + (size == store::kSlotSize ? store::kRecordSize : 2)) {
            note(what + ": der Platz der letzten Karte ist " + Num(file.Bytes() - counted * size) +
                 " statt " + Num(size) + " Bytes lang");
        }
    };
    if (r.countUsable) {
        beyond(cards, "Kartendatei " + DiskName(names.card), store::kSlotSize);
        beyond(marks, "Markierungsdatei " + DiskName(names.mark), store::kMarkRecordSize);
        if (host::ReadSmallFile(names.count, 64) != store::FormatCount(f.count.value))
            note("Zähldatei " + countName + " ist anders geschrieben als »" + Num(f.count.value) +
                 "« und CR LF");
    }
    auto cardsWith = [](const Leftover& l) {
        return Num(l.count) + (l.count == 1 ? " Karte" : " Karten") + " (zuerst Karte " +
               Num(l.first + 1) + ")";
    };
    if (cardFiller.count > 0)
        note("Füllbytes ungleich 0 hinter dem Text eines Feldes oder hinter Byte 465 in " +
             cardsWith(cardFiller));
    if (markFiller.count > 0)
        note("Füllbytes ungleich 0 hinter dem Markierungswort bei " + cardsWith(markFiller));
    return r;
}

std::string CheckSummary(std::string_view workFile, const CheckResult& r) {
    std::string s = DiskName(std::string(workFile)) + ": " + Num(r.cards) +
                    (r.cards == 1 ? " Karte, " : " Karten, ") + Num(r.marked) + " markiert – ";
    if (r.problems == 0) return s + "in Ordnung.";
    return s + Num(r.problems) + (r.problems == 1 ? " Problem gefunden." : " Probleme gefunden.");
}

std::string BackupFolderName(std::string_view workFile, int64_t epochSeconds) {
    std::string base = Shown(workFile);
    auto dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
    host::DateTime t = host::LocalDateTime(epochSeconds);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return base + "-Sicherung-" + stamp;
}

namespace {

// A new folder beside the database for its backup; never one that exists.
std::string MakeBackupFolder(std::string_view workFile) {
    const std::string stem = BackupFolderName(workFile, static_cast<int64_t>(std::time(nullptr)));
    for (int i = 1; i < 1000; ++i) {
        std::string name = i == 1 ? stem : stem + "-" + Num(i);
        std::error_code ec;
        if (std::filesystem::create_directory(name, ec)) return name;
        if (ec) FailFile("Anlegen des Sicherungsordners", name, ec.value());
    }
    FailFile("Anlegen des Sicherungsordners", stem, EEXIST);
}

void CopyInto(const std::string& dosName, const std::string& folder) {
    if (!host::EntryExists(dosName) || host::IsDirectory(dosName)) return;
    const std::string from = host::HostPath(dosName);
    const std::string to = folder + "/" + std::filesystem::path(from).filename().string();
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec);
    if (ec) FailFile("Sichern von", from, ec.value());
}

}  // namespace

RepairResult RepairDatabase(std::string_view workFile, const Lines& change) {
    // The caller holds the write lock: a journal here is a killed writer's.
    store::Recover(workFile);
    RepairResult r;
    CheckResult before = CheckDatabase(workFile, [](const std::string&) {});
    if (before.problems == 0) return r;

    const store::DatabaseFiles names = store::FilesOf(workFile);
    r.backupDir = MakeBackupFolder(workFile);
    for (const std::string* n : {&names.card, &names.mark, &names.count}) CopyInto(*n, r.backupDir);

    store::BlockReader cards(names.card, store::kSlotSize, store::kRecordSize, kBlock, nullptr,
                             kAsItIs);
    store::BlockReader marks(names.mark, store::kMarkRecordSize, 2, kBlock, nullptr, kAsItIs);
    Facts f = Gather(workFile, cards, marks);
    auto say = [&](const std::string& line) {
        ++r.changes;
        change(line);
    };
    const std::string countName = DiskName(names.count);
    if (!f.count.exists || !f.count.number || f.count.value != f.last) {
        std::string was = !f.count.exists   ? "fehlte"
                          : !f.count.number ? "ohne Zahl"
                                            : Num(f.count.value);
        say("Zähldatei " + countName + ": " + was + " → " + Num(f.last) +
            " (letzte vorhandene Karte; " + Num(static_cast<int64_t>(f.last) + 1) + " Karten)");
    }
    if (f.cardSlots > static_cast<int64_t>(f.last) + 1 ||
        cards.Bytes() > (static_cast<int64_t>(f.last) + 1) * store::kSlotSize) {
        say("Kartendatei " + DiskName(names.card) +
            ": die Plätze hinter der letzten Karte (gelöschte Karten) "
            "werden nicht übernommen; sie bleiben in der Sicherung");
    }
    if (f.cutBytes > 0 && f.last >= f.cardSlots)
        say("Kartendatei " + DiskName(names.card) + ": " + CardRange(f.cardSlots, f.cardSlots) +
            " ist nur " + Num(f.cutBytes) + " von " + Num(store::kRecordSize) +
            " Bytes lang; sie bleibt mit dem, was sie enthält, der Rest wird mit 0 ergänzt");
    if (static_cast<int64_t>(f.last) >= f.markRecords)
        say("Markierungsdatei " + DiskName(names.mark) + ": " + CardRange(f.markRecords, f.last) +
            " erhalten die Markierung 0");

    store::DatabaseWriter out(workFile);
    Progress bar("Reparieren", static_cast<int64_t>(f.last) + 1);
    uint8_t rec[store::kRecordSize];
    for (int64_t n = 0; n <= f.last; ++n) {
        // A slot cut short keeps what it holds, the rest zero.
        const auto at = static_cast<int32_t>(n);
        const int held = cards.Held(at);
        if (held < store::kRecordSize) std::memset(rec, 0, sizeof rec);
        std::memcpy(rec, cards.Get(at), static_cast<std::size_t>(held));
        for (int i = 0; i < store::kFieldCount; ++i) {
            const store::FieldLayout& l = store::kLayout[i];
            const int len = rec[l.offset];
            if (len <= l.maxLength) continue;
            // The maximum, less the zero bytes at its end: filler no editor can type.
            int cut = l.maxLength;
            while (cut > 0 && rec[l.offset + cut] == 0) --cut;
            rec[l.offset] = static_cast<uint8_t>(cut);
            say("Karte " + Num(n + 1) + ", Feld " + FieldName(i) + ": Längenbyte " + Num(len) +
                " → " + Num(cut));
        }
        int16_t mark = 0;
        if (n < f.markRecords) {
            mark = store::DecodeMark(marks.Get(static_cast<int32_t>(n)));
            if (mark != 0 && mark != 1) {
                say("Karte " + Num(n + 1) + ": Markierungswort " + Num(mark) + " → 0");
                mark = 0;
            }
        }
        out.AddRecord(rec, mark);
        if ((n & 0x3FF) == 0) bar.Step(n);
    }
    bar.Done();
    out.Commit();
    return r;
}

}  // namespace kartei
