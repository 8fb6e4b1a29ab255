#include "kartei/import/importer.h"

#include <optional>

#include "host/host.h"
#include "kartei/common/report.h"
#include "store/database.h"
#include "store/lock.h"

namespace kartei {

namespace {

// More refusals than this are counted, not each shown.
constexpr int64_t kShownRefusals = 100;

bool AnyFileOf(std::string_view workFile) {
    const store::DatabaseFiles f = store::FilesOf(workFile);
    for (const std::string* n : {&f.card, &f.mark, &f.count})
        if (host::EntryExists(*n)) return true;
    return false;
}

}  // namespace

ImportOutcome ImportFile(const std::string& path, std::string_view shown, Format format,
                         std::string_view workFile, bool force, const Lines& refusal) {
    ImportOutcome r;
    Source in(path);
    // The folder's write lock for the whole run, a new name too: another
    // import of that name, or a reader's recovery, would take the files
    // being built for leftovers.
    host::FolderLock lock = store::TryLockForWriting(workFile);
    if (!lock.Held()) {
        r.status = ImportOutcome::Locked;
        return r;
    }
    store::Recover(workFile);
    if (AnyFileOf(workFile) && !force) {
        r.status = ImportOutcome::Exists;
        return r;
    }
    // The new files are written beside the old ones and put in their place
    // only at the commit; refused rows drop them.
    std::optional<store::DatabaseWriter> out;
    out.emplace(workFile);
    Progress bar("Importieren", 0);
    r.refusals = ReadCards(
        in, format, [&](const store::CardRecord& card, int16_t mark) { out->Add(card, mark); },
        [&](const std::string& msg) {
            if (r.refusals < kShownRefusals) refusal(std::string(shown) + ": " + msg);
            ++r.refusals;
        });
    if (r.refusals > kShownRefusals)
        refusal(std::string(shown) + ": … und " + std::to_string(r.refusals - kShownRefusals) +
                " weitere Abweisungen");
    if (r.refusals > 0) {
        out.reset();
        r.status = ImportOutcome::Refused;
        return r;
    }
    r.cards = out->Commit();
    r.status = ImportOutcome::Done;
    return r;
}

}  // namespace kartei
