/*
 * Checks a database by comparing what the count file promises with what the card and mark files
 * hold, then looking into each record. Gather takes the sizes and the count once, and the later
 * steps share those facts, so ScanAll and the rereading scans cover the same ranges. Damage goes
 * line by line to the caller's callback and is counted, while harmless leftover bytes are
 * collected as notes in the result. CheckSummary turns the finished result into one closing
 * sentence.
 */
#include "kartei/check/check.h"

#include <algorithm>
#include <cerrno>

#include "host/host.h"
#include "kartei/check/scan.h"
#include "kartei/common/database_arg.h"
#include "kartei/common/report.h"
#include "store/database.h"
#include "store/store.h"

namespace kartei {

using namespace scan;

namespace {

// Why a file of the database cannot be read: it is not there, or something
// else (a folder) stands in its place.
std::string Missing(const std::string& name) {
    // The leading space joins each phrase to the file name that callers put before it.
    if (!host::EntryExists(name)) return " fehlt";
    return host::IsDirectory(name) ? " ist ein Ordner" : " ist keine gewöhnliche Datei";
}

// Fails only when all three files are absent. With one of them left the check goes on and reports
// the others as problems.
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
    // Every problem passes through here, so r.problems equals the number of lines handed out. A
    // caller that only wants the number can pass an empty callback.
    auto say = [&](const std::string& line) {
        ++r.problems;
        problem(line);
    };
    const std::string countName = DiskName(names.count);
    // At most one line for the count file. A value of -1 is accepted: it is the count of a
    // database without cards.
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
    // Card numbers start at 0. With three whole slots and a piece of a fourth, cardSlots is 3 and
    // the line names Karte 4, but only if the count reaches that card; otherwise the piece lies
    // behind the last card.
    if (f.cutBytes > 0 && counted >= f.cardSlots) {
        say("Kartendatei " + DiskName(names.card) + " zu kurz: von " +
            CardRange(f.cardSlots, f.cardSlots) + " sind nur " + Num(f.cutBytes) + " von " +
            Num(store::kRecordSize) + " Bytes da");
    }
    // The cut card counts as present, or it would be reported twice. With cardSlots 3, a cut slot
    // and counted 5, present is 4 and Karten 5 bis 6 are missing.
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
    // The two limits can differ: with counted 9, five cards and ten mark records, f.last is 4 and
    // lastMark is 9, and the marks of the five missing cards are still checked.
    const ScanTotals found = ScanAll(names, f.last, lastMark, bar);
    // A damaged database is read once more, in order, for its lines: the
    // parallel pass only counts, so that no worker has to hold lines.
    if (found.cards.problems > 0) ScanCards(names.card, 0, f.last, say);
    // The totals in found only decide whether to reread; r.problems grows through say. Both passes
    // must therefore cover the same range.
    if (found.marks.problems > 0) ScanMarks(names.mark, 0, lastMark, say);
    r.marked = static_cast<int32_t>(found.marks.marked);
    const Leftover& cardFiller = found.cards.filler;
    const Leftover& markFiller = found.marks.filler;
    bar.Done();
    r.cards = static_cast<int32_t>(std::max<int64_t>(0, counted + 1));

    const std::string lost =
        " – ohne Bedeutung für die Karten; export und import übernehmen sie nicht.";
    // Notes leave r.problems alone, so a database with nothing but notes is not rewritten by
    // RepairDatabase.
    auto note = [&](const std::string& line) { r.notes.push_back(line + lost); };
    auto beyond = [&](const store::BlockReader& file, const std::string& what, int size) {
        if (!file.Exists() || counted < -1) return;
        // The size the file has when every slot up to the last card is full. More is a leftover.
        // Less is noted only if the last record itself is whole and just its filler is short;
        // anything shorter was already reported above as cut or missing.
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
    // Without a usable count, counted comes from the card file's own size and gives no independent
    // measure of what lies behind the last card.
    if (r.countUsable) {
        beyond(cards, "Kartendatei " + DiskName(names.card), store::kSlotSize);
        beyond(marks, "Markierungsdatei " + DiskName(names.mark), store::kMarkRecordSize);
        // The value is the one just read, so a difference here can only be in how the number is
        // written.
        if (host::ReadSmallFile(names.count, 64) != store::FormatCount(f.count.value))
            note("Zähldatei " + countName + " ist anders geschrieben als »" + Num(f.count.value) +
                 "« und CR LF");
    }
    // Leftover::first is -1 while nothing was found, so callers test count before using this.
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

// Looks at problems only: a database with notes still ends in "in Ordnung.", and the notes are not
// mentioned here.
std::string CheckSummary(std::string_view workFile, const CheckResult& r) {
    std::string s = DiskName(std::string(workFile)) + ": " + Num(r.cards) +
                    (r.cards == 1 ? " Karte, " : " Karten, ") + Num(r.marked) + " markiert – ";
    if (r.problems == 0) return s + "in Ordnung.";
    return s + Num(r.problems) + (r.problems == 1 ? " Problem gefunden." : " Probleme gefunden.");
}

}  // namespace kartei
