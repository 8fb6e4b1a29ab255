/*
 * Mends a database by reading its old files and writing all records anew through a DatabaseWriter.
 * A silent run of CheckDatabase decides whether there is anything to do; if so, the files are
 * copied to a fresh folder before the writer is opened. Gather then settles the last card to keep,
 * and the loop corrects length bytes and mark words on the way to the writer. Each correction is
 * told to the caller as it is made, and Commit comes last.
 */
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/host.h"
#include "kartei/check/check.h"
#include "kartei/check/scan.h"
#include "kartei/common/database_arg.h"
#include "kartei/common/report.h"
#include "store/database.h"

namespace kartei {

using namespace scan;

// Cuts the name at its first dot, so AUTOS.KTD gives AUTOS. The disk is not looked at here:
// MakeBackupFolder adds the -2 or -3 when the name is taken.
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
    // The time is taken once, so all numbered attempts share one stamp.
    const std::string stem = BackupFolderName(workFile, static_cast<int64_t>(std::time(nullptr)));
    for (int i = 1; i < 1000; ++i) {
        std::string name = i == 1 ? stem : stem + "-" + Num(i);
        std::error_code ec;
        // Creating is also the test for a free name: an existing folder gives false without an
        // error, and the next number is tried. A real error, such as a lack of rights, ends the
        // search at once.
        if (std::filesystem::create_directory(name, ec)) return name;
        if (ec) FailFile("Anlegen des Sicherungsordners", name, ec.value());
    }
    FailFile("Anlegen des Sicherungsordners", stem, EEXIST);
}

void CopyInto(const std::string& dosName, const std::string& folder) {
    // A missing file is no obstacle, since it may be the very thing to mend.
    if (!host::EntryExists(dosName) || host::IsDirectory(dosName)) return;
    const std::string from = host::HostPath(dosName);
    const std::string to = folder + "/" + std::filesystem::path(from).filename().string();
    std::error_code ec;
    // With copy_options::none an existing target is an error and is not overwritten. A failed copy
    // stops the repair before the writer is opened.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec);
    if (ec) FailFile("Sichern von", from, ec.value());
}

}  // namespace

RepairResult RepairDatabase(std::string_view workFile, const Lines& change) {
    // The caller holds the write lock: a journal here is a killed writer's.
    store::Recover(workFile);
    RepairResult r;
    // Only the number of problems matters here, so the lines are dropped. If none of the files
    // exists, this call fails before a backup folder is made.
    CheckResult before = CheckDatabase(workFile, [](const std::string&) {});
    if (before.problems == 0) return r;

    const store::DatabaseFiles names = store::FilesOf(workFile);
    r.backupDir = MakeBackupFolder(workFile);
    for (const std::string* n : {&names.card, &names.mark, &names.count}) CopyInto(*n, r.backupDir);

    store::BlockReader cards(names.card, store::kSlotSize, store::kRecordSize, kBlock, nullptr,
                             kAsItIs);
    store::BlockReader marks(names.mark, store::kMarkRecordSize, 2, kBlock, nullptr, kAsItIs);
    // f.last is the last card kept: the count, lowered to the cards present. A count of 9 with
    // five cards in the file gives 4.
    Facts f = Gather(workFile, cards, marks);
    auto say = [&](const std::string& line) {
        ++r.changes;
        change(line);
    };
    const std::string countName = DiskName(names.count);
    // In that example the line reads 9 → 4, with 5 Karten, because the count file holds the last
    // card's number from 0.
    if (!f.count.exists || !f.count.number || f.count.value != f.last) {
        std::string was = !f.count.exists   ? "fehlte"
                          : !f.count.number ? "ohne Zahl"
                                            : Num(f.count.value);
        say("Zähldatei " + countName + ": " + was + " → " + Num(f.last) +
            " (letzte vorhandene Karte; " + Num(static_cast<int64_t>(f.last) + 1) + " Karten)");
    }
    // The second test catches a tail too short to be a whole record. Such surplus alone is just a
    // note in the check, so this line appears only beside some other problem.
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

    // The loop goes on reading the old files through cards and marks while it fills out, so Commit
    // must wait until the last record is added.
    store::DatabaseWriter out(workFile);
    Progress bar("Reparieren", static_cast<int64_t>(f.last) + 1);
    uint8_t rec[store::kRecordSize];
    for (int64_t n = 0; n <= f.last; ++n) {
        // A slot cut short keeps what it holds, the rest zero.
        const auto at = static_cast<int32_t>(n);
        const int held = cards.Held(at);
        // rec still holds the previous card, whose bytes would otherwise show up in the missing
        // part. The copy relies on held being no more than kRecordSize.
        if (held < store::kRecordSize) std::memset(rec, 0, sizeof rec);
        std::memcpy(rec, cards.Get(at), static_cast<std::size_t>(held));
        for (int i = 0; i < store::kFieldCount; ++i) {
            const store::FieldLayout& l = store::kLayout[i];
            const int len = rec[l.offset];
            if (len <= l.maxLength) continue;
            // The maximum, less the zero bytes at its end: filler no editor can type.
            int cut = l.maxLength;
            while (cut > 0 && rec[l.offset + cut] == 0) --cut;
            // With a maximum of 20, a length byte of 200 and 12 characters followed by zeros, cut
            // becomes 12. A field of nothing but zeros becomes empty. The text bytes stay as they
            // are.
            rec[l.offset] = static_cast<uint8_t>(cut);
            say("Karte " + Num(n + 1) + ", Feld " + FieldName(i) + ": Längenbyte " + Num(len) +
                " → " + Num(cut));
        }
        // Stays 0 for cards beyond the mark file, which the range line above has already
        // announced.
        int16_t mark = 0;
        if (n < f.markRecords) {
            mark = store::DecodeMark(marks.Get(static_cast<int32_t>(n)));
            if (mark != 0 && mark != 1) {
                say("Karte " + Num(n + 1) + ": Markierungswort " + Num(mark) + " → 0");
                mark = 0;
            }
        }
        // One call for each card from 0 to f.last, in order, keeps every mark with its card.
        out.AddRecord(rec, mark);
        if ((n & 0x3FF) == 0) bar.Step(n);
    }
    bar.Done();
    out.Commit();
    return r;
}

}  // namespace kartei
