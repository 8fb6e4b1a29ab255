// A database as a whole: its three files, reading its cards and marks in
// large blocks, and every command that changes it. Programs above the store
// speak only in card numbers, card records and mark words; the files' names,
// record sizes and the order of writes are known here alone.
//
// The three files of the database whose card file is AUTOS.KTD:
//   AUTOS.KTD  the card file: slot n (1024 bytes) holds card n's record
//   AUTOS.MAR  the mark file: record n (128 bytes) holds card n's mark word
//   AUTOS.DAT  the count file: the number of the last card, as text
// Every command that changes a database is one journal (store/journal.h),
// and its commit point is the journal's rename into place (journal::Commit):
// before it the database is the old one, after it the new one, wherever a
// program stopped (the next start runs the steps again). Among the steps the
// count file comes after everything it counts, so that a database read as it
// stands, beside a journal no program here may finish, still has every
// counted card.
//
// Reading:
//   int32_t last = store::ReadLastCard(db);          // -1: no card
//   store::CardRecord c = store::ReadCardSlot(db, n); // one card
//   int16_t m = store::ReadMark(db, n);               // 1 marked, 0 not
//   store::CardScan cards(db);                        // many cards, in order
//   for (int32_t n = 0; n <= last; ++n) use(cards.Record(n));
//   store::ForEachCard(db, [](int32_t n, const uint8_t* rec, int16_t mark)
//       { ...; return true; }, progress);             // cards with marks
// Writing a whole new database (import, repair):
//   store::DatabaseWriter w(target);
//   w.Add(card, mark); ...; w.Commit();               // the journal puts it in place
// Unfinished work: store::Recover(db) before the first read of a program.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "store/journal.h"
#include "store/store.h"

namespace store {

// The three files of a database, in the order a rename moves them.
struct DatabaseFiles {
    std::string card, mark, count;
};
DatabaseFiles FilesOf(std::string_view workFile);

// True when a file of one database is a file of the other: the same name
// without regard to case, or the same file on disk (A.B.KTD and A.KTD share
// A.DAT and A.MAR).
bool SharesAFile(std::string_view a, std::string_view b);

// Finishes or undoes what a program that ended part-way through a command
// left beside the database (and its directory): call it once before the
// first read of a database. Afterwards the database is as it was before that
// command or as the command leaves it. A journal that cannot be finished is
// an error (the caller is about to write).
// The caller must hold the folder's write lock (store/lock.h): the files a
// running command builds beside the database look just like the leftovers of
// one that was killed.
void Recover(std::string_view workFile);
// Recover for a program that only reads, beside a writer that may be at work
// (ktmain holds the write lock while it runs a command). With the lock free,
// Recover runs under it. With the lock held elsewhere nothing is touched:
// without a journal the database is read as it is; with one (a write under
// way) this waits, up to `patience`, for the journal to go or the lock to come
// free. False when the journal is still there: the reader must not read.
// A journal that cannot be finished (a file it names this program may not
// change) never stops the reader: the database is read as it stands, and
// `left` (if given) names the journal, for a notice.
bool RecoverBeforeReading(std::string_view workFile,
                          std::chrono::milliseconds patience = std::chrono::seconds(5),
                          journal::Unfinished* left = nullptr);

// Called now and then during long work, so that the screen keeps up; it
// must not touch the database. An empty one is never called.
using Progress = std::function<void()>;

// Cards read in order within one command: the card file is opened at the
// first card asked for, then read in blocks of 1 MiB. Record(n) gives the
// kRecordSize bytes of card n, valid until the next call; a card the file
// lacks (or a number beyond any card) raises read error 100, as a single
// read would.
class CardScan {
  public:
    explicit CardScan(std::string_view workFile);
    const uint8_t* Record(int64_t n);
    void Close();

  private:
    std::string file_;
    std::optional<BlockReader> reader_;
};

// Mark words read in order within one command, as CardScan does for cards.
class MarkScan {
  public:
    explicit MarkScan(std::string_view workFile);
    int16_t Word(int64_t n);
    void Close();

  private:
    std::string file_;
    std::optional<BlockReader> reader_;
};

// Cards 0 ... last with their mark words, read in blocks; fn returns false
// to stop. A card or mark the files lack raises read error 100.
void ForEachCard(std::string_view workFile,
                 const std::function<bool(int32_t n, const uint8_t* record, int16_t mark)>& fn,
                 const Progress& progress = {});

// Long scans read in parts side by side. Cards first ... last are split into
// parts of a few MiB of the card file; up to four threads each read a part
// of their own ahead of the caller, who takes the parts in card order on its
// own thread. A short run is read on the caller's thread alone, in one part.
struct CardPart {
    int32_t first = 0, last = -1;  // the cards of this part
    std::vector<int32_t> found;    // cards the part's work picked, in order
    std::string bytes;             // what the part's work wrote
    int64_t count = 0;             // what the part's work counted
    // A read error ended the part at card failedAt: the cards before it were
    // worked on, that card and the ones after it were not.
    std::exception_ptr error;
    int32_t failedAt = -1;
};

// A part's cards, as its thread reads them: the card file (and with marks
// the mark file) opened at the first card asked for, then read in blocks.
// A card or mark the files lack raises read error 100.
class PartCards {
  public:
    PartCards(std::string_view workFile, bool marks);
    const uint8_t* Record(int32_t n);
    int16_t Mark(int32_t n);

  private:
    friend void ForEachCardPart(std::string_view, int32_t, int32_t, bool,
                                const std::function<void(CardPart&, PartCards&)>&,
                                const std::function<bool(CardPart&)>&);
    std::string cardFile_, markFile_;
    bool withMarks_;
    std::optional<BlockReader> cards_, marks_;
    int32_t at_ = 0;  // the card being read
};

// Runs `work` on the parts of cards first ... last (on the threads; it must
// touch nothing but its part and what it reads), and `take` on each part in
// card order (on this thread). `take` returns false to stop: no part after
// it is taken and the threads stop. After `take` has had a part that a read
// error ended, that error is raised here.
void ForEachCardPart(std::string_view workFile, int32_t first, int32_t last, bool marks,
                     const std::function<void(CardPart&, PartCards&)>& work,
                     const std::function<bool(CardPart&)>& take);

// The bytes of a file a part holds at most; 0 for the usual 4 MiB (tests
// make it small, to reach the parallel reading with a few cards).
void SetScanPartBytes(std::size_t bytes);

// The nearest card after `after` (up to last) or before `before` whose mark
// word is 1, or -1 when there is none. The mark file must be there.
int32_t NextMarked(std::string_view workFile, int32_t after, int32_t last,
                   const Progress& progress = {});
int32_t PreviousMarked(std::string_view workFile, int32_t before, const Progress& progress = {});

// ---------------------------------------------------------------- writing
// Each of these either finishes, or (killed, or the power gone) leaves what
// the next Recover puts back to the state before it or finishes.

// Card `number` = last + 1 with an unmarked record, then the count. The
// first card of a database (number 0) creates the card and mark files anew.
void AddCard(std::string_view workFile, int32_t number, const CardRecord& card);
// Overwrites card n's slot.
void ReplaceCard(std::string_view workFile, int32_t n, const CardRecord& card);
// Sets card n's mark word (the mark file grows with zero records up to it).
void SetMark(std::string_view workFile, int32_t n, int16_t word);
// A delete moving at most this many cards keeps them in its journal; one
// moving more builds the card and mark files anew beside the old ones.
constexpr int32_t kJournalledMoveLimit = 1024;
// Deletes card `deleted` of 0 ... last: every card behind it moves one
// number down with its mark, the old last slot and mark record are emptied
// and the count lowered. The card file keeps its length; a mark file shorter
// than the count is moved as far as it reaches, a missing one is left alone.
void DeleteCard(std::string_view workFile, int32_t deleted, int32_t last,
                const Progress& progress = {});
// Marks (word 1) every card of 0 ... last for which `matches` is true. A
// missing mark file is first made with an unmarked record for every card.
// `matches` runs on several threads at once (ForEachCardPart).
void MarkWhere(std::string_view workFile, int32_t last,
               const std::function<bool(const uint8_t* record)>& matches,
               const Progress& progress = {});
// Mark word 0 for cards 0 ... last.
void ClearMarks(std::string_view workFile, int32_t last, const Progress& progress = {});
// A new database `target` holding the source's cards whose mark word is 1,
// numbered from 0 and all marked. Gives the number of cards copied. The
// target must share no file with the source (SharesAFile).
int32_t CopyMarked(std::string_view source, std::string_view target, const Progress& progress = {});
// An empty database: its count file says -1 (no card); card and mark files
// as they are until the first card creates them anew.
void CreateEmpty(std::string_view workFile);
// Deletes all three files, which must be there.
void DeleteDatabase(std::string_view workFile);
// Renames all three files; the new names must be free or be the files' own
// names in another case.
void RenameDatabase(std::string_view from, std::string_view to);

// Writes a whole new database, card after card, under a name that may hold
// an old one: the old database stays as it was until Commit, whose journal
// puts the new one in its place (card file, mark file, then the count). A
// writer dropped without Commit leaves the old database.
class DatabaseWriter {
  public:
    explicit DatabaseWriter(std::string_view workFile);
    ~DatabaseWriter();
    DatabaseWriter(const DatabaseWriter&) = delete;
    DatabaseWriter& operator=(const DatabaseWriter&) = delete;
    void Add(const CardRecord& card, int16_t mark);
    void AddRecord(const uint8_t* record, int16_t mark);
    int32_t Count() const { return count_; }
    // Gives the number of cards written.
    int32_t Commit();

  private:
    void FlushBlocks();
    void Discard();
    std::string workFile_;
    host::File cards_, marks_;
    std::string cardBuf_, markBuf_;
    int64_t cardsWritten_ = 0, marksWritten_ = 0;
    int32_t count_ = 0;
    bool committed_ = false;
};

}  // namespace store
