// Copies the marked cards of the open database into a new database whose
// name the user types. The cards keep their order, are numbered anew from 0
// and are all marked there; the open database is only read.
#include "main/search/export.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "dialogs/boxes.h"
#include "dialogs/editors.h"
#include "host/host.h"
#include "main/database/names.h"
#include "main/shell/commands.h"
#include "screen/cp437.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/store.h"

namespace kt {

namespace {

constexpr std::size_t kBlock = 1 << 20;

void Message(const App& app, std::string_view text) {
    dlg::SetMessageColors(app.MsgwFore, app.MsgwBack);
    dlg::ShowMessage(text);
}

std::array<std::string, 3> FilesOf(std::string_view cardFile) {
    return {std::string(cardFile), store::CountFileName(cardFile), store::MarkFileName(cardFile)};
}

}  // namespace

bool SharesAFile(std::string_view source, std::string_view target) {
    for (const std::string& s : FilesOf(source))
        for (const std::string& t : FilesOf(target))
            if (host::SameFileOrName(s, t)) return true;
    return false;
}

int32_t CopyMarkedCards(std::string_view source, std::string_view target) {
    int32_t last = store::ReadLastCard(source);
    // An old database of the target's name is emptied below; its count must
    // not outlive its cards. Until the new count is written last, it holds none.
    if (host::EntryExists(store::CountFileName(target))) store::WriteLastCard(target, -1);
    host::File out = host::File::Open(target, host::File::Create);
    std::vector<uint8_t> slots;
    slots.reserve(kBlock);
    int64_t written = 0;
    auto writeSlots = [&] {
        if (slots.empty()) return;
        out.WriteAt(written, slots.data(), slots.size());
        written += static_cast<int64_t>(slots.size());
        slots.clear();
    };

    int32_t k = 0;
    try {
        std::optional<store::BlockReader> marks, cards;
        for (int64_t n = 0; n <= last; ++n) {
            int32_t j = static_cast<int32_t>(n);
            if (!marks) marks.emplace(store::MarkFileName(source), store::kMarkRecordSize, 2);
            if (store::DecodeMark(marks->Get(j)) == 1) {
                if (!cards) cards.emplace(source, store::kSlotSize, store::kRecordSize);
                const uint8_t* record = cards->Get(j);
                // A whole slot: the record and zero filler, as a single slot write leaves it.
                slots.insert(slots.end(), record, record + store::kRecordSize);
                slots.resize(slots.size() + (store::kSlotSize - store::kRecordSize), 0);
                ++k;
                if (slots.size() >= kBlock) writeSlots();
            }
            if ((j & 0xFF) == 0) scr::Tick();
        }
    } catch (...) {
        // The cards copied before a read error stay written.
        writeSlots();
        throw;
    }
    writeSlots();
    out.Close();

    host::File markFile = host::File::Open(store::MarkFileName(target), host::File::Create);
    std::vector<uint8_t> records(kBlock, 0);
    for (std::size_t r = 0; r < records.size(); r += store::kMarkRecordSize) records[r] = 1;
    const int64_t perBlock = kBlock / store::kMarkRecordSize;
    for (int64_t first = 0; first < k; first += perBlock) {
        int64_t count = std::min<int64_t>(perBlock, k - first);
        markFile.WriteAt(first * store::kMarkRecordSize, records.data(),
                         static_cast<std::size_t>(count) * store::kMarkRecordSize);
    }
    markFile.Close();

    // The count file last: until it is written the target is not complete.
    store::WriteLastCard(target, k - 1);
    return k;
}

void ExportMarkedCards(App& app) {
    if (app.WorkFile.empty()) {
        Message(app, "Keine Datei definiert.");
        return;
    }
    scr::RectBuffer screen;
    scr::SaveRect(1, 1, 80, 25, screen);
    dlg::EditResult r = AskForName(app, 29, "Name der neuen Datei", "");
    scr::RestoreRect(1, 1, 80, 25, screen);

    if (r.key == scr::kEsc) return;
    // Empty, a blank, or a name that would reach beyond a plain file of the
    // current directory (path signs, "..", wildcards).
    if (!IsSafeTypedName(r.text)) {
        Message(app, "Ungültiger Name"_cp);
        return;
    }
    std::string target = TypedCardFileName(r.text);
    // Creating the target empties its files before the source is read, so
    // the open database (or one sharing a file with it) is never the target.
    if (SharesAFile(app.WorkFile, target)) {
        Message(app, "Die aktuelle Datei kann nicht überschrieben werden !"_cp);
        return;
    }
    // Asked whenever the card file is there, also when it fails to open: the
    // copy empties it.
    if (host::EntryExists(target) && !host::IsDirectory(target)) {
        dlg::SetConfirmColors(app.MsgwFore, app.MsgwBack);
        int answer = 0;
        dlg::AskYesNo(answer, " Die Datei existiert bereits ! Überschreiben ? "_cp, dlg::Layout::A);
        if (answer != 1) return;
    }

    scr::SaveRect(1, 1, 80, 25, screen);
    dlg::SetMessageColors(app.MsgwFore, app.MsgwBack);
    dlg::ShowNotice("Datei wird erzeugt...");
    CopyMarkedCards(app.WorkFile, target);
    scr::RestoreRect(1, 1, 80, 25, screen);
    scr::WriteAt(78, 25, 0, 7, "   ");
}

}  // namespace kt
