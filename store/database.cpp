// The database as a whole. Scans and bulk commands read and write in large
// blocks within one command, but leave on disk exactly the bytes that
// reading and writing one slot or record at a time leaves: whole 1024-byte
// slots and 128-byte mark records, the payload followed by zero filler.
#include "store/database.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "store/journal.h"
#include "store/lock.h"

namespace store {

namespace {

constexpr std::size_t kBlockBytes = 1 << 20;
// Mark records per block: 1 MiB of the mark file.
constexpr int32_t kBlockRecords = static_cast<int32_t>(kBlockBytes / kMarkRecordSize);

void Tick(const Progress& progress) {
    if (progress) progress();
}

bool IsPlainFile(std::string_view name) {
    return host::EntryExists(name) && !host::IsDirectory(name);
}

}  // namespace

DatabaseFiles FilesOf(std::string_view workFile) {
    return {std::string(workFile), MarkFileName(workFile), CountFileName(workFile)};
}

bool SharesAFile(std::string_view a, std::string_view b) {
    DatabaseFiles fa = FilesOf(a), fb = FilesOf(b);
    for (const std::string* s : {&fa.card, &fa.mark, &fa.count})
        for (const std::string* t : {&fb.card, &fb.mark, &fb.count})
            if (host::SameFileOrName(*s, *t)) return true;
    return false;
}

// ------------------------------------------------------------------ reading

CardScan::CardScan(std::string_view workFile) : file_(workFile) {}

const uint8_t* CardScan::Record(int64_t n) {
    if (!reader_) reader_.emplace(file_, kSlotSize, kRecordSize);
    if (n > INT32_MAX) host::Fail(host::kDiskReadError, "Read " + file_);
    return reader_->Get(static_cast<int32_t>(n));
}

void CardScan::Close() {
    if (reader_) reader_->Close();
    reader_.reset();
}

MarkScan::MarkScan(std::string_view workFile) : file_(MarkFileName(workFile)) {}

int16_t MarkScan::Word(int64_t n) {
    if (!reader_) reader_.emplace(file_, kMarkRecordSize, 2);
    if (n > INT32_MAX) host::Fail(host::kDiskReadError, "Read " + file_);
    return DecodeMark(reader_->Get(static_cast<int32_t>(n)));
}

void MarkScan::Close() {
    if (reader_) reader_->Close();
    reader_.reset();
}

void ForEachCard(std::string_view workFile,
                 const std::function<bool(int32_t, const uint8_t*, int16_t)>& fn,
                 const Progress& progress) {
    int32_t last = ReadLastCard(workFile);
    CardScan cards(workFile);
    MarkScan marks(workFile);
    for (int64_t n = 0; n <= last; ++n) {
        int32_t i = static_cast<int32_t>(n);
        const uint8_t* rec = cards.Record(i);
        if (!fn(i, rec, marks.Word(i))) return;
        if ((i & 0xFF) == 0) Tick(progress);
    }
}

// ------------------------------------------------------- reading in parts

namespace {

constexpr std::size_t kPartBytes = 4u << 20;
std::atomic<std::size_t> g_partBytes{kPartBytes};
constexpr int kMaxPartThreads = 4;

// Records first ... last in parts of perPart: `work` on up to four threads,
// a few parts ahead of `take`, which has them in order on this thread. A run
// of one part is worked on here.
template <typename Part>
void RunParts(int64_t first, int64_t last, int64_t perPart, const std::function<void(Part&)>& work,
              const std::function<bool(Part&)>& take, bool downwards = false) {
    if (last < first) return;
    const int64_t parts = (last - first) / perPart + 1;
    // Downwards the parts are taken from the last record towards the first.
    auto range = [&](int64_t p, Part& part) {
        if (downwards) {
            part.last = static_cast<int32_t>(last - p * perPart);
            part.first = static_cast<int32_t>(std::max(first, last - (p + 1) * perPart + 1));
            return;
        }
        part.first = static_cast<int32_t>(first + p * perPart);
        part.last = static_cast<int32_t>(std::min(last, first + (p + 1) * perPart - 1));
    };
    // One part is worked on here, without asking the system for its cores.
    const int cores =
        parts == 1 ? 1 : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = static_cast<int>(std::min<int64_t>({kMaxPartThreads, cores, parts}));
    if (parts == 1 || threads < 2) {
        for (int64_t p = 0; p < parts; ++p) {
            Part part;
            range(p, part);
            work(part);
            const bool go = take(part);
            if (part.error) std::rethrow_exception(part.error);
            if (!go) return;
        }
        return;
    }
    // A ring of parts: a thread starts part p only once part p - window is
    // taken, so memory holds a few parts whatever the size of the file.
    const int64_t window = threads + 2;
    std::vector<Part> ring(static_cast<std::size_t>(window));
    std::vector<char> ready(static_cast<std::size_t>(window), 0);
    std::mutex m;
    std::condition_variable changed;
    int64_t next = 0, taken = 0;
    bool stop = false;
    auto worker = [&] {
        for (;;) {
            int64_t p;
            {
                std::unique_lock<std::mutex> hold(m);
                changed.wait(hold, [&] { return stop || next >= parts || next < taken + window; });
                if (stop || next >= parts) return;
                p = next++;
            }
            Part& part = ring[static_cast<std::size_t>(p % window)];
            part = Part{};
            range(p, part);
            work(part);
            {
                std::lock_guard<std::mutex> hold(m);
                ready[static_cast<std::size_t>(p % window)] = 1;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    struct Join {
        std::vector<std::thread>& pool;
        std::mutex& m;
        std::condition_variable& changed;
        bool& stop;
        ~Join() {
            {
                std::lock_guard<std::mutex> hold(m);
                stop = true;
            }
            changed.notify_all();
            for (std::thread& t : pool) t.join();
        }
    } join{pool, m, changed, stop};
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (int64_t p = 0; p < parts; ++p) {
        const std::size_t slot = static_cast<std::size_t>(p % window);
        {
            std::unique_lock<std::mutex> hold(m);
            changed.wait(hold, [&] { return ready[slot] != 0; });
        }
        Part& part = ring[slot];
        const bool go = take(part);
        if (part.error) std::rethrow_exception(part.error);
        if (!go) return;
        {
            std::lock_guard<std::mutex> hold(m);
            ready[slot] = 0;
            taken = p + 1;
        }
        changed.notify_all();
    }
}

struct MarkPart {
    int32_t first = 0, last = -1;
    int32_t found = -1;  // the first marked card of the part
    std::exception_ptr error;
};

}  // namespace

void SetScanPartBytes(std::size_t bytes) {
    g_partBytes = bytes == 0 ? kPartBytes : std::max<std::size_t>(bytes, kSlotSize);
}

PartCards::PartCards(std::string_view workFile, bool marks)
    : cardFile_(workFile), markFile_(MarkFileName(workFile)), withMarks_(marks) {}

namespace {

// Blocks small enough that a block just read is still in the core's cache
// when its records are looked at, into buffers each thread keeps for all the
// parts it reads.
constexpr std::size_t kPartBlock = 256 << 10;
thread_local std::string t_cardBlock, t_markBlock;

}  // namespace

const uint8_t* PartCards::Record(int32_t n) {
    at_ = n;
    if (!cards_) cards_.emplace(cardFile_, kSlotSize, kRecordSize, kPartBlock, &t_cardBlock);
    return cards_->Get(n);
}

int16_t PartCards::Mark(int32_t n) {
    at_ = n;
    if (!marks_) marks_.emplace(markFile_, kMarkRecordSize, 2, kPartBlock, &t_markBlock);
    return DecodeMark(marks_->Get(n));
}

void ForEachCardPart(std::string_view workFile, int32_t first, int32_t last, bool marks,
                     const std::function<void(CardPart&, PartCards&)>& work,
                     const std::function<bool(CardPart&)>& take) {
    const std::string file(workFile);
    std::function<void(CardPart&)> one = [&](CardPart& part) {
        PartCards cards(file, marks);
        cards.at_ = part.first;
        try {
            work(part, cards);
        } catch (...) {
            part.error = std::current_exception();
            part.failedAt = cards.at_;
        }
    };
    const int64_t perPart = static_cast<int64_t>(g_partBytes / kSlotSize);
    RunParts<CardPart>(first, last, perPart, one, take);
}

namespace {

// The first marked card the parts give, taken in order (from the last card
// towards the first when downwards), with a progress tick for each; `search`
// looks through one part and sets its found card.
int32_t FirstMarkedOfParts(int64_t first, int64_t last, bool downwards, const Progress& progress,
                           const std::function<void(MarkPart&)>& search) {
    std::function<void(MarkPart&)> work = [&](MarkPart& part) {
        try {
            search(part);
        } catch (...) {
            part.error = std::current_exception();
        }
    };
    int32_t found = -1;
    std::function<bool(MarkPart&)> take = [&](MarkPart& part) {
        Tick(progress);
        if (part.found < 0) return true;
        found = part.found;
        return false;
    };
    const int64_t perPart = static_cast<int64_t>(g_partBytes / kMarkRecordSize);
    RunParts<MarkPart>(first, last, perPart, work, take, downwards);
    return found;
}

}  // namespace

int32_t NextMarked(std::string_view workFile, int32_t after, int32_t last,
                   const Progress& progress) {
    const std::string file = MarkFileName(workFile);
    return FirstMarkedOfParts(
        static_cast<int64_t>(after) + 1, last, false, progress, [&](MarkPart& part) {
            BlockReader marks(file, kMarkRecordSize, 2, kPartBlock, &t_markBlock);
            for (int64_t n = part.first; n <= part.last; ++n) {
                if (DecodeMark(marks.Get(static_cast<int32_t>(n))) == 1) {
                    part.found = static_cast<int32_t>(n);
                    return;
                }
            }
        });
}

int32_t PreviousMarked(std::string_view workFile, int32_t before, const Progress& progress) {
    const int64_t hi = static_cast<int64_t>(before) - 1;
    if (hi < 0) return -1;
    const std::string file = MarkFileName(workFile);
    // Parts from the card before `before` down to card 0, each read in
    // blocks backwards, each block ending at the next record to look at.
    return FirstMarkedOfParts(0, hi, true, progress, [&](MarkPart& part) {
        host::File f = host::File::Open(file, host::File::Read);
        thread_local std::vector<uint8_t> buf;
        for (int64_t top = part.last; top >= part.first; top -= kBlockRecords) {
            const int64_t lo = std::max<int64_t>(part.first, top - kBlockRecords + 1);
            const std::size_t need = static_cast<std::size_t>(top - lo) * kMarkRecordSize + 2;
            if (buf.size() < need) buf.resize(need);
            if (f.ReadAt(lo * kMarkRecordSize, buf.data(), need) < need)
                host::Fail(host::kDiskReadError, "ReadMark");
            for (int64_t n = top; n >= lo; --n) {
                if (DecodeMark(buf.data() + (n - lo) * kMarkRecordSize) == 1) {
                    part.found = static_cast<int32_t>(n);
                    f.Close();
                    return;
                }
            }
        }
        f.Close();
    });
}

// ------------------------------------------------------------------ writing

namespace {

// Opens and closes a file the way a single write of the old commands did,
// so that a file that cannot be written stops a command before its commit,
// with the same error.
void CheckWritable(const std::string& name) {
    host::File f = host::File::Open(name, host::File::ReadWrite);
    f.Close();
}

std::string Slot(const uint8_t* record) {
    std::string slot(kSlotSize, '\0');
    std::memcpy(slot.data(), record, kRecordSize);
    return slot;
}

std::string MarkRecord(int16_t word) {
    std::string rec(kMarkRecordSize, '\0');
    EncodeMark(reinterpret_cast<uint8_t*>(rec.data()), word);
    return rec;
}

// Files built beside the database, removed again unless the command came
// to its commit.
class Beside {
  public:
    explicit Beside(std::vector<std::string> names) : names_(std::move(names)) {}
    ~Beside() {
        if (kept_) return;
        // What cannot be removed is left for the next start, which removes it.
        for (const std::string& name : names_) host::DiscardFile(name);
    }
    void Keep() { kept_ = true; }

  private:
    std::vector<std::string> names_;
    bool kept_ = false;
};

// Writes into `out` what moving records first+1 ... last of `in` one record
// down leaves (each `size` bytes, of which the first `payload` count, then
// zero filler), with record last empty: the records before `first` and the
// bytes behind record last are copied as they are. A record too short to
// hold its payload raises read error 100.
void CopyMovedDown(host::File& in, host::File& out, int size, int payload, int64_t first,
                   int64_t last, const Progress& progress) {
    std::vector<uint8_t> buf(kBlockBytes);
    auto copy = [&](int64_t from, int64_t to) {  // to < 0: up to the end of the file
        for (int64_t off = from; to < 0 || off < to;) {
            std::size_t want =
                to < 0 ? kBlockBytes
                       : static_cast<std::size_t>(std::min<int64_t>(kBlockBytes, to - off));
            std::size_t got = in.ReadAt(off, buf.data(), want);
            if (got == 0) break;
            out.WriteAt(off, buf.data(), got);
            off += static_cast<int64_t>(got);
            Tick(progress);
            if (got < want) break;
        }
    };
    copy(0, first * size);
    const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes) / size);
    for (int64_t n = first + 1; n <= last; n += perBlock) {
        int64_t count = std::min(perBlock, last - n + 1);
        std::size_t got = in.ReadAt(n * size, buf.data(), static_cast<std::size_t>(count * size));
        for (int64_t k = 0; k < count; ++k) {
            if (k * size + payload > static_cast<int64_t>(got))
                host::Fail(host::kDiskReadError, "Read " + in.Name());
            std::memset(buf.data() + k * size + payload, 0, size - payload);
        }
        out.WriteAt((n - 1) * size, buf.data(), static_cast<std::size_t>(count * size));
        Tick(progress);
    }
    std::vector<uint8_t> empty(static_cast<std::size_t>(size), 0);
    out.WriteAt(last * size, empty.data(), empty.size());
    copy((last + 1) * size, -1);
}

// The same, as the bytes of records first ... last (for a short move kept in
// the journal instead of a copy of the file).
std::string MovedDown(host::File& in, int size, int payload, int64_t first, int64_t last) {
    std::string bytes(static_cast<std::size_t>((last - first + 1) * size), '\0');
    if (last > first) {
        std::size_t want = static_cast<std::size_t>((last - first) * size);
        std::size_t got = in.ReadAt((first + 1) * size, bytes.data(), want);
        for (int64_t k = 0; k < last - first; ++k) {
            if (k * size + payload > static_cast<int64_t>(got))
                host::Fail(host::kDiskReadError, "Read " + in.Name());
            std::memset(bytes.data() + k * size + payload, 0, size - payload);
        }
    }
    std::memset(bytes.data() + (last - first) * size, 0, size);
    return bytes;
}

}  // namespace

void AddCard(std::string_view workFile, int32_t number, const CardRecord& card) {
    if (number < 0) host::Fail(host::kDiskWriteError, "WriteCardSlot");
    const DatabaseFiles f = FilesOf(workFile);
    journal::Plan plan;
    if (number == 0) {
        // The first card of a database creates the card and mark files anew.
        plan.Empty(f.card);
        plan.Empty(f.mark);
    } else {
        CheckWritable(f.card);
        CheckWritable(f.mark);
    }
    // The slot and mark record first, then the count that takes them in.
    plan.Write(f.card, int64_t{number} * kSlotSize, Slot(card.raw.data()));
    plan.Write(f.mark, int64_t{number} * kMarkRecordSize, MarkRecord(0));
    plan.Replace(f.count, FormatCount(number));
    journal::Commit(workFile, plan);
}

void ReplaceCard(std::string_view workFile, int32_t n, const CardRecord& card) {
    if (n < 0) host::Fail(host::kDiskWriteError, "WriteCardSlot");
    CheckWritable(std::string(workFile));
    journal::Plan plan;
    plan.Write(workFile, int64_t{n} * kSlotSize, Slot(card.raw.data()));
    journal::Commit(workFile, plan);
}

void SetMark(std::string_view workFile, int32_t n, int16_t word) {
    if (n < 0) host::Fail(host::kDiskWriteError, "WriteMark");
    const DatabaseFiles f = FilesOf(workFile);
    CheckWritable(f.mark);
    journal::Plan plan;
    plan.Write(f.mark, int64_t{n} * kMarkRecordSize, MarkRecord(word));
    journal::Commit(workFile, plan);
}

void DeleteCard(std::string_view workFile, int32_t deleted, int32_t last,
                const Progress& progress) {
    const DatabaseFiles f = FilesOf(workFile);
    const std::string newCards = journal::NewCardName(workFile);
    const std::string newMarks = journal::NewMarkName(workFile);
    Beside beside({newCards, newMarks});
    // A short move goes into the journal; a long one is a copy of the file
    // beside it, put in its place by a rename.
    const bool copy = int64_t{last} - deleted > kJournalledMoveLimit;
    journal::Plan plan;
    {
        host::File in = host::File::Open(f.card, host::File::ReadWrite);
        if (copy) {
            host::File out = host::File::Open(newCards, host::File::Create);
            out.HoldWhileBuilding();
            CopyMovedDown(in, out, kSlotSize, kRecordSize, deleted, last, progress);
            out.Sync();
            out.Close();
            plan.Rename(newCards, f.card);
        } else {
            plan.Write(f.card, int64_t{deleted} * kSlotSize,
                       MovedDown(in, kSlotSize, kRecordSize, deleted, last));
        }
        in.Close();
    }
    // Only a mark file that is not there is left alone; one that fails to
    // open is an error, or the marks would stay where the cards moved away.
    if (IsPlainFile(f.mark)) {
        host::File in = host::File::Open(f.mark, host::File::ReadWrite);
        const int64_t size = in.Size();
        // The last record a single ReadMark could read; the move goes as far
        // as the file reaches.
        const int64_t have = size >= 2 ? (size - 2) / kMarkRecordSize : -1;
        if (have >= deleted) {
            const int64_t end = std::min<int64_t>(have, last);
            if (copy) {
                host::File out = host::File::Open(newMarks, host::File::Create);
                out.HoldWhileBuilding();
                CopyMovedDown(in, out, kMarkRecordSize, 2, deleted, end, progress);
                out.Sync();
                out.Close();
                plan.Rename(newMarks, f.mark);
            } else {
                plan.Write(f.mark, int64_t{deleted} * kMarkRecordSize,
                           MovedDown(in, kMarkRecordSize, 2, deleted, end));
            }
        }
        in.Close();
    }
    plan.Replace(f.count, FormatCount(last - 1));
    // From the journal on, what was built belongs to it: the next start
    // finishes the command, or (no journal) removes it.
    beside.Keep();
    journal::Commit(workFile, plan, progress);
}

void MarkWhere(std::string_view workFile, int32_t last,
               const std::function<bool(const uint8_t*)>& matches, const Progress& progress) {
    const DatabaseFiles f = FilesOf(workFile);
    // A missing mark file is made with an unmarked record for every card, so
    // that each card can be shown afterwards, not only the marked ones. Only
    // a file that is not there at all: one that fails to open must not be
    // emptied, it holds the marks.
    const bool missing = !host::EntryExists(f.mark);
    std::vector<int32_t> found;
    auto commit = [&] {
        journal::Plan plan;
        if (missing) {
            plan.Empty(f.mark);
            plan.Zero(f.mark, 0, (int64_t{last} + 1) * kMarkRecordSize);
        } else if (found.empty()) {
            return;
        } else {
            CheckWritable(f.mark);
        }
        plan.SetMarks(f.mark, std::move(found));
        journal::Commit(workFile, plan, progress);
    };
    try {
        ForEachCardPart(
            workFile, 0, last, false,
            [&](CardPart& part, PartCards& cards) {
                for (int32_t i = part.first; i <= part.last; ++i)
                    if (matches(cards.Record(i))) part.found.push_back(i);
            },
            [&](CardPart& part) {
                found.insert(found.end(), part.found.begin(), part.found.end());
                Tick(progress);
                return true;
            });
    } catch (const host::DosError&) {
        // What was found before a read error is marked, as card by card.
        commit();
        throw;
    }
    commit();
}

void ClearMarks(std::string_view workFile, int32_t last, const Progress& progress) {
    if (last < 0) return;
    const DatabaseFiles f = FilesOf(workFile);
    const int64_t total = (static_cast<int64_t>(last) + 1) * kMarkRecordSize;
    // Nothing is written when every record up to the last card is zero.
    bool clear = true;
    {
        host::File in = host::File::Open(f.mark, host::File::ReadWrite);
        std::vector<uint8_t> zeros(kBlockBytes, 0), old(kBlockBytes);
        for (int64_t off = 0; clear && off < total; off += static_cast<int64_t>(kBlockBytes)) {
            std::size_t len = static_cast<std::size_t>(std::min<int64_t>(kBlockBytes, total - off));
            clear = in.ReadAt(off, old.data(), len) == len &&
                    std::memcmp(old.data(), zeros.data(), len) == 0;
            Tick(progress);
        }
        in.Close();
    }
    if (clear) return;
    journal::Plan plan;
    plan.Zero(f.mark, 0, total);
    journal::Commit(workFile, plan, progress);
}

int32_t CopyMarked(std::string_view source, std::string_view target, const Progress& progress) {
    int32_t last = ReadLastCard(source);
    // An old database of the target's name stays whole until the new one
    // takes its place.
    DatabaseWriter out(target);
    MarkScan marks(source);
    CardScan cards(source);
    for (int64_t n = 0; n <= last; ++n) {
        int32_t j = static_cast<int32_t>(n);
        if (marks.Word(j) == 1) out.AddRecord(cards.Record(j), 1);
        if ((j & 0xFF) == 0) Tick(progress);
    }
    marks.Close();
    cards.Close();
    return out.Commit();
}

void CreateEmpty(std::string_view workFile) {
    host::ReplaceFile(CountFileName(workFile), FormatCount(-1));
}

void DeleteDatabase(std::string_view workFile) {
    const DatabaseFiles f = FilesOf(workFile);
    journal::Plan plan;
    plan.Delete(f.card);
    plan.Delete(f.count);
    plan.Delete(f.mark);
    journal::Commit(workFile, plan);
}

void RenameDatabase(std::string_view from, std::string_view to) {
    const DatabaseFiles a = FilesOf(from), b = FilesOf(to);
    const std::string* src[3] = {&a.card, &a.mark, &a.count};
    const std::string* dst[3] = {&b.card, &b.mark, &b.count};
    journal::Plan forth, back;
    for (int i = 0; i < 3; ++i) forth.Rename(*src[i], *dst[i]);
    for (int i = 2; i >= 0; --i) back.Rename(*dst[i], *src[i]);
    back.AllowMissing();
    try {
        journal::Commit(from, forth);
    } catch (const host::DosError&) {
        // Put back what was renamed (the journal now says so), then let the
        // error end the program. Should that fail too, its error ends it, and
        // the next start puts them back.
        journal::Commit(from, back);
        throw;
    }
}

void Recover(std::string_view workFile) {
    if (journal::Unfinished left = journal::RecoverDirectory(host::DirOf(workFile)))
        host::Fail(left.code, "Recover " + left.journal);
}

bool RecoverBeforeReading(std::string_view workFile, std::chrono::milliseconds patience,
                          journal::Unfinished* left) {
    const std::string dir = host::DirOf(workFile);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        {
            host::FolderLock lock = TryLockForWriting(workFile);
            if (lock.Held()) {
                // A journal this program cannot finish leaves the database
                // to be read as it stands.
                journal::Unfinished u = journal::RecoverDirectory(dir);
                if (u && left) *left = u;
                return true;
            }
        }
        if (!journal::JournalIn(dir)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// ------------------------------------------------------------------ a new database

DatabaseWriter::DatabaseWriter(std::string_view workFile) : workFile_(workFile) {
    const std::string cards = journal::NewCardName(workFile),
                      marks = journal::NewMarkName(workFile);
    try {
        cards_ = host::File::Open(cards, host::File::Create);
        cards_.HoldWhileBuilding();
        marks_ = host::File::Open(marks, host::File::Create);
        marks_.HoldWhileBuilding();
    } catch (const host::DosError&) {
        Discard();
        throw;
    }
}

DatabaseWriter::~DatabaseWriter() {
    if (!committed_) Discard();
}

void DatabaseWriter::Discard() {
    // The old database stays, what was built beside it goes.
    cards_ = host::File();
    marks_ = host::File();
    // What cannot be removed is left for the next start, which removes it.
    for (const std::string& name :
         {journal::NewCardName(workFile_), journal::NewMarkName(workFile_)})
        host::DiscardFile(name);
}

void DatabaseWriter::AddRecord(const uint8_t* record, int16_t mark) {
    if (count_ == kMaxCardNumber + 1) host::Fail(host::kDiskWriteError, "Write " + workFile_);
    std::size_t at = cardBuf_.size();
    cardBuf_.resize(at + kSlotSize, '\0');
    std::memcpy(cardBuf_.data() + at, record, kRecordSize);
    at = markBuf_.size();
    markBuf_.resize(at + kMarkRecordSize, '\0');
    EncodeMark(reinterpret_cast<uint8_t*>(markBuf_.data() + at), mark);
    ++count_;
    if (cardBuf_.size() >= kBlockBytes) FlushBlocks();
}

void DatabaseWriter::Add(const CardRecord& card, int16_t mark) {
    AddRecord(card.raw.data(), mark);
}

void DatabaseWriter::FlushBlocks() {
    cards_.WriteAt(cardsWritten_, cardBuf_.data(), cardBuf_.size());
    cardsWritten_ += static_cast<int64_t>(cardBuf_.size());
    cardBuf_.clear();
    marks_.WriteAt(marksWritten_, markBuf_.data(), markBuf_.size());
    marksWritten_ += static_cast<int64_t>(markBuf_.size());
    markBuf_.clear();
}

int32_t DatabaseWriter::Commit() {
    FlushBlocks();
    // Both files on the disk before the journal that puts them in place.
    cards_.Sync();
    cards_.Close();
    marks_.Sync();
    marks_.Close();
    const DatabaseFiles f = FilesOf(workFile_);
    journal::Plan plan;
    plan.Rename(journal::NewCardName(workFile_), f.card);
    plan.Rename(journal::NewMarkName(workFile_), f.mark);
    plan.Replace(f.count, FormatCount(count_ - 1));
    // From the journal on, what was built belongs to it: the next start
    // finishes the commit, or (no journal) removes it.
    committed_ = true;
    try {
        journal::Commit(workFile_, plan);
    } catch (const host::DosError&) {
        // A change that never came to its commit, or was dropped at its
        // first step, leaves nothing beside the old database.
        if (!host::EntryExists(journal::JournalName(workFile_))) Discard();
        throw;
    }
    return count_;
}

}  // namespace store
