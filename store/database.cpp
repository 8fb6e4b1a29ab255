// The database as a whole. Scans and bulk commands read and write in large
// blocks within one command, but leave on disk exactly the bytes that
// reading and writing one slot or record at a time leaves: whole 1024-byte
// slots and 128-byte mark records, the payload followed by zero filler.
#include "store/database.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace store {

namespace {

constexpr std::size_t kBlockBytes = 1 << 20;
// Mark records per block: 1 MiB of the mark file.
constexpr int32_t kBlockRecords = static_cast<int32_t>(kBlockBytes / kMarkRecordSize);

void Tick(const Progress& progress) {
    if (progress) progress();
}

void PutMark(uint8_t* rec, int16_t word) {
    std::memset(rec, 0, kMarkRecordSize);
    rec[0] = static_cast<uint8_t>(word & 0xFF);
    rec[1] = static_cast<uint8_t>((word >> 8) & 0xFF);
}

bool IsPlainFile(std::string_view name) {
    return host::EntryExists(name) && !host::IsDirectory(name);
}

// Moves records first ... last (each `size` bytes, of which the first
// `payload` count) one record down. Gives the number of the first record that
// could not be read whole, or last + 1 when all were moved.
int64_t MoveBlocks(host::File& f, int size, int payload, int64_t first, int64_t last,
                   const Progress& progress) {
    const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes) / size);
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
        Tick(progress);
    }
    return last + 1;
}

// Sets mark word 1 on records given in rising order, in spans of at most
// 1 MiB. The file is opened at the first write.
class MarkSetter {
  public:
    explicit MarkSetter(std::string markFile) : markFile_(std::move(markFile)) {}
    void Add(int32_t n) {
        if (!pending_.empty() && static_cast<int64_t>(n) - pending_.front() >= kBlockRecords)
            Flush();
        pending_.push_back(n);
    }
    void Flush() {
        if (pending_.empty()) return;
        if (!file_.IsOpen()) file_ = host::File::Open(markFile_, host::File::ReadWrite);
        int64_t first = pending_.front();
        std::size_t bytes = static_cast<std::size_t>(pending_.back() - first + 1) * kMarkRecordSize;
        // The records between the marked ones keep their bytes; past the end
        // of the file they are the zeros a single write beyond the end leaves.
        if (buf_.size() < bytes) buf_.resize(bytes);
        std::size_t got = file_.ReadAt(first * kMarkRecordSize, buf_.data(), bytes);
        std::memset(buf_.data() + got, 0, bytes - got);
        for (int32_t n : pending_) PutMark(buf_.data() + (n - first) * kMarkRecordSize, 1);
        file_.WriteAt(first * kMarkRecordSize, buf_.data(), bytes);
        pending_.clear();
    }
    void Close() {
        Flush();
        if (file_.IsOpen()) file_.Close();
    }

  private:
    std::string markFile_;
    host::File file_;
    std::vector<int32_t> pending_;
    std::vector<uint8_t> buf_;
};

// Writes zero records 0 ... count - 1 of a file created anew.
void CreateZeroRecords(const std::string& markFile, int64_t count, const Progress& progress) {
    host::File f = host::File::Open(markFile, host::File::Create);
    std::vector<uint8_t> zeros(kBlockBytes, 0);
    for (int64_t first = 0; first < count; first += kBlockRecords) {
        int64_t n = std::min<int64_t>(kBlockRecords, count - first);
        f.WriteAt(first * kMarkRecordSize, zeros.data(),
                  static_cast<std::size_t>(n) * kMarkRecordSize);
        Tick(progress);
    }
    f.Close();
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

int32_t NextMarked(std::string_view workFile, int32_t after, int32_t last,
                   const Progress& progress) {
    MarkScan marks(workFile);
    for (int64_t n = static_cast<int64_t>(after) + 1; n <= last; ++n) {
        int32_t i = static_cast<int32_t>(n);
        if (marks.Word(i) == 1) return i;
        if ((i & 0xFFF) == 0) Tick(progress);
    }
    return -1;
}

int32_t PreviousMarked(std::string_view workFile, int32_t before, const Progress& progress) {
    int64_t hi = static_cast<int64_t>(before) - 1;
    if (hi < 0) return -1;
    // Blocks are read backwards, each ending at the next record to look at.
    host::File f = host::File::Open(MarkFileName(workFile), host::File::Read);
    std::vector<uint8_t> buf(kBlockBytes);
    for (; hi >= 0; hi -= kBlockRecords) {
        int64_t lo = std::max<int64_t>(0, hi - kBlockRecords + 1);
        std::size_t need = static_cast<std::size_t>(hi - lo) * kMarkRecordSize + 2;
        if (f.ReadAt(lo * kMarkRecordSize, buf.data(), need) < need)
            host::Fail(host::kDiskReadError, "ReadMark");
        for (int64_t n = hi; n >= lo; --n) {
            if (DecodeMark(buf.data() + (n - lo) * kMarkRecordSize) == 1) {
                f.Close();
                return static_cast<int32_t>(n);
            }
        }
        Tick(progress);
    }
    return -1;
}

// ------------------------------------------------------------------ writing

void AddCard(std::string_view workFile, int32_t number, const CardRecord& card) {
    // The slot and mark record first, then the count that takes them in.
    WriteCardSlot(workFile, number, card, number == 0);
    WriteMark(workFile, number, 0, number == 0);
    WriteLastCard(workFile, number);
}

void ReplaceCard(std::string_view workFile, int32_t n, const CardRecord& card) {
    WriteCardSlot(workFile, n, card, false);
}

void SetMark(std::string_view workFile, int32_t n, int16_t word) {
    WriteMark(workFile, n, word, false);
}

void DeleteCard(std::string_view workFile, int32_t deleted, int32_t last,
                const Progress& progress) {
    {
        host::File f = host::File::Open(workFile, host::File::ReadWrite);
        int64_t stop = MoveBlocks(f, kSlotSize, kRecordSize, int64_t{deleted} + 1, last, progress);
        if (stop <= last) host::Fail(host::kDiskReadError, "Read " + f.Name());
        uint8_t empty[kSlotSize] = {};
        f.WriteAt(int64_t{last} * kSlotSize, empty, sizeof empty);
        f.Close();
    }
    // Only a mark file that is not there is left alone; one that fails to
    // open is an error, or the marks would stay where the cards moved away.
    const std::string markFile = MarkFileName(workFile);
    if (IsPlainFile(markFile)) {
        host::File f = host::File::Open(markFile, host::File::ReadWrite);
        const int64_t size = f.Size();
        // The last record a single ReadMark could read.
        const int64_t have = size >= 2 ? (size - 2) / kMarkRecordSize : -1;
        if (have >= deleted) {
            MoveBlocks(f, kMarkRecordSize, 2, int64_t{deleted} + 1, std::min<int64_t>(have, last),
                       progress);
            // The record of the old last card, or the last one the file has
            // when the card behind it had none: unmarked.
            uint8_t empty[kMarkRecordSize] = {};
            f.WriteAt(std::min<int64_t>(have, last) * kMarkRecordSize, empty, sizeof empty);
        }
        f.Close();
    }
    WriteLastCard(workFile, last - 1);
}

void MarkWhere(std::string_view workFile, int32_t last,
               const std::function<bool(const uint8_t*)>& matches, const Progress& progress) {
    std::string markFile = MarkFileName(workFile);
    // A missing mark file is made with an unmarked record for every card, so
    // that each card can be shown afterwards, not only the marked ones. Only
    // a file that is not there at all: one that fails to open must not be
    // emptied, it holds the marks.
    if (!host::EntryExists(markFile))
        CreateZeroRecords(markFile, static_cast<int64_t>(last) + 1, progress);

    MarkSetter marks(markFile);
    CardScan cards(workFile);
    try {
        for (int64_t n = 0; n <= last; ++n) {
            int32_t i = static_cast<int32_t>(n);
            if (matches(cards.Record(i))) marks.Add(i);
            if ((i & 0xFF) == 0) Tick(progress);
        }
    } catch (...) {
        // What was found before a read error is marked, as card by card.
        marks.Close();
        throw;
    }
    marks.Close();
}

void ClearMarks(std::string_view workFile, int32_t last, const Progress& progress) {
    if (last < 0) return;
    int64_t total = (static_cast<int64_t>(last) + 1) * kMarkRecordSize;
    host::File f = host::File::Open(MarkFileName(workFile), host::File::ReadWrite);
    std::vector<uint8_t> zeros(kBlockBytes, 0), old(kBlockBytes);
    // Every record up to the last card becomes zero bytes; a block that holds
    // nothing else already is left as it is.
    for (int64_t off = 0; off < total; off += static_cast<int64_t>(kBlockBytes)) {
        std::size_t len = static_cast<std::size_t>(std::min<int64_t>(kBlockBytes, total - off));
        std::size_t got = f.ReadAt(off, old.data(), len);
        if (got < len || std::memcmp(old.data(), zeros.data(), len) != 0)
            f.WriteAt(off, zeros.data(), len);
        Tick(progress);
    }
    f.Close();
}

int32_t CopyMarked(std::string_view source, std::string_view target, const Progress& progress) {
    int32_t last = ReadLastCard(source);
    // An old database of the target's name is emptied below; its count must
    // not outlive its cards. Until the new count is written last, it holds none.
    if (host::EntryExists(CountFileName(target))) WriteLastCard(target, -1);
    host::File out = host::File::Open(target, host::File::Create);
    std::vector<uint8_t> slots;
    slots.reserve(kBlockBytes);
    int64_t written = 0;
    auto writeSlots = [&] {
        if (slots.empty()) return;
        out.WriteAt(written, slots.data(), slots.size());
        written += static_cast<int64_t>(slots.size());
        slots.clear();
    };

    int32_t k = 0;
    try {
        MarkScan marks(source);
        CardScan cards(source);
        for (int64_t n = 0; n <= last; ++n) {
            int32_t j = static_cast<int32_t>(n);
            if (marks.Word(j) == 1) {
                const uint8_t* record = cards.Record(j);
                // A whole slot: the record and zero filler, as a single slot write leaves it.
                slots.insert(slots.end(), record, record + kRecordSize);
                slots.resize(slots.size() + (kSlotSize - kRecordSize), 0);
                ++k;
                if (slots.size() >= kBlockBytes) writeSlots();
            }
            if ((j & 0xFF) == 0) Tick(progress);
        }
    } catch (...) {
        // The cards copied before a read error stay written.
        writeSlots();
        throw;
    }
    writeSlots();
    out.Close();

    host::File markFile = host::File::Open(MarkFileName(target), host::File::Create);
    std::vector<uint8_t> records(kBlockBytes, 0);
    for (std::size_t r = 0; r < records.size(); r += kMarkRecordSize) records[r] = 1;
    for (int64_t first = 0; first < k; first += kBlockRecords) {
        int64_t count = std::min<int64_t>(kBlockRecords, k - first);
        markFile.WriteAt(first * kMarkRecordSize, records.data(),
                         static_cast<std::size_t>(count) * kMarkRecordSize);
    }
    markFile.Close();

    // The count file last: until it is written the target is not complete.
    WriteLastCard(target, k - 1);
    return k;
}

void CreateEmpty(std::string_view workFile) {
    WriteLastCard(workFile, -1);
}

void DeleteDatabase(std::string_view workFile) {
    // Card, count and mark file.
    DatabaseFiles f = FilesOf(workFile);
    for (const std::string* name : {&f.card, &f.count, &f.mark}) host::DeleteFile(*name);
}

void RenameDatabase(std::string_view from, std::string_view to) {
    DatabaseFiles a = FilesOf(from), b = FilesOf(to);
    const std::string* src[3] = {&a.card, &a.mark, &a.count};
    const std::string* dst[3] = {&b.card, &b.mark, &b.count};
    int done = 0;
    try {
        for (; done < 3; ++done) host::RenameFile(*src[done], *dst[done]);
    } catch (const host::DosError&) {
        // Put back what was renamed, then let the error end the program.
        for (int i = done - 1; i >= 0; --i) {
            try {
                host::RenameFile(*dst[i], *src[i]);
            } catch (const host::DosError&) {
            }
        }
        throw;
    }
}

// ------------------------------------------------------------------ a new database

namespace {

// The files a writer builds beside the database it replaces.
std::string NewCardName(std::string_view workFile) {
    return BaseName(workFile) + "KT~";
}
std::string NewMarkName(std::string_view workFile) {
    return BaseName(workFile) + "MA~";
}

}  // namespace

void Recover(std::string_view workFile) {
    // A writer that never came to its commit leaves only files beside the
    // database; the database itself is still the old one.
    for (const std::string& name : {NewCardName(workFile), NewMarkName(workFile)})
        if (IsPlainFile(name)) host::DeleteFile(name);
}

DatabaseWriter::DatabaseWriter(std::string_view workFile)
    : workFile_(workFile),
      cards_(host::File::Open(NewCardName(workFile), host::File::Create)),
      marks_(host::File::Open(NewMarkName(workFile), host::File::Create)) {}

DatabaseWriter::~DatabaseWriter() {
    if (committed_) return;
    // Dropped: the old database stays, what was built beside it goes.
    cards_ = host::File();
    marks_ = host::File();
    try {
        for (const std::string& name : {NewCardName(workFile_), NewMarkName(workFile_)})
            if (host::EntryExists(name)) host::DeleteFile(name);
    } catch (const host::DosError&) {
    }
}

void DatabaseWriter::AddRecord(const uint8_t* record, int16_t mark) {
    if (count_ == kMaxCardNumber + 1) host::Fail(host::kDiskWriteError, "Write " + workFile_);
    std::size_t at = cardBuf_.size();
    cardBuf_.resize(at + kSlotSize, '\0');
    std::memcpy(cardBuf_.data() + at, record, kRecordSize);
    at = markBuf_.size();
    markBuf_.resize(at + kMarkRecordSize, '\0');
    PutMark(reinterpret_cast<uint8_t*>(markBuf_.data() + at), mark);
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
    cards_.Close();
    marks_.Close();
    DatabaseFiles f = FilesOf(workFile_);
    host::MoveOver(NewCardName(workFile_), f.card);
    host::MoveOver(NewMarkName(workFile_), f.mark);
    WriteLastCard(workFile_, count_ - 1);
    committed_ = true;
    return count_;
}

}  // namespace store
