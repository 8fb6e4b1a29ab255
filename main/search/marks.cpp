// The Markieren menu's commands on marks: mark and unmark the current card,
// mark by a word, clear all marks, and visit the next or previous marked card.
//
// The scans read and write in large blocks within one command, but leave on
// disk exactly the bytes a record-at-a-time WriteMark loop would leave: whole
// 128-byte records, the word in the first two bytes and zero filler.
#include "main/search/marks.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "dialogs/boxes.h"
#include "host/host.h"
#include "main/search/search.h"
#include "main/shell/commands.h"
#include "screen/terminal.h"
#include "store/store.h"

namespace kt {

namespace {

constexpr int kRec = store::kMarkRecordSize;
// Records per block: 1 MiB of the mark file.
constexpr int32_t kBlockRecords = (1 << 20) / kRec;

void Message(const App& app, std::string_view text) {
    dlg::SetMessageColors(app.MsgwFore, app.MsgwBack);
    dlg::ShowMessage(text);
}

void PutRecord(uint8_t* rec, int16_t word) {
    std::memset(rec, 0, kRec);
    rec[0] = static_cast<uint8_t>(word & 0xFF);
    rec[1] = static_cast<uint8_t>((word >> 8) & 0xFF);
}

// Sets or clears the mark of the current card; a card that already has the
// wanted mark only beeps.
void SetCurrentMark(App& app, int16_t word) {
    if (app.WorkFile.empty()) {
        Message(app, "Keine Datei definiert.");
        return;
    }
    // No card to mark: an empty database, or the step before the first card
    // left by the card view. A beep, as for a card that is marked already.
    if (app.CurrentCard < 0 || app.CurrentCard > store::ReadLastCard(app.WorkFile)) {
        scr::Beep();
        return;
    }
    // A record the mark file lacks is unmarked; marking the card writes it,
    // and the file grows with zero records up to it.
    int16_t now = store::ReadMarkOrZero(app.WorkFile, app.CurrentCard);
    if (word == 1 ? now == 1 : now == 0) {
        scr::Beep();
        return;
    }
    store::WriteMark(app.WorkFile, app.CurrentCard, word, false);
    ShowCard(app);
}

// Writes zero records 0 ... count - 1 of a file created anew.
void CreateZeroRecords(const std::string& markFile, int64_t count) {
    host::File f = host::File::Open(markFile, host::File::Create);
    std::vector<uint8_t> zeros(static_cast<std::size_t>(kBlockRecords) * kRec, 0);
    for (int64_t first = 0; first < count; first += kBlockRecords) {
        int64_t n = std::min<int64_t>(kBlockRecords, count - first);
        f.WriteAt(first * kRec, zeros.data(), static_cast<std::size_t>(n) * kRec);
        scr::Tick();
    }
    f.Close();
}

}  // namespace

MarkSetter::MarkSetter(std::string markFile) : markFile_(std::move(markFile)) {}

void MarkSetter::Add(int32_t n) {
    if (!pending_.empty() && static_cast<int64_t>(n) - pending_.front() >= kBlockRecords) Flush();
    pending_.push_back(n);
}

void MarkSetter::Flush() {
    if (pending_.empty()) return;
    if (!file_.IsOpen()) file_ = host::File::Open(markFile_, host::File::ReadWrite);
    int64_t first = pending_.front();
    std::size_t bytes = static_cast<std::size_t>(pending_.back() - first + 1) * kRec;
    // The records between the marked ones keep their bytes; past the end of
    // the file they are the zeros a single write beyond the end leaves.
    if (buf_.size() < bytes) buf_.resize(bytes);
    std::size_t got = file_.ReadAt(first * kRec, buf_.data(), bytes);
    std::memset(buf_.data() + got, 0, bytes - got);
    for (int32_t n : pending_) PutRecord(buf_.data() + (n - first) * kRec, 1);
    file_.WriteAt(first * kRec, buf_.data(), bytes);
    pending_.clear();
}

void MarkSetter::Close() {
    Flush();
    if (file_.IsOpen()) file_.Close();
}

void MarkCurrentCard(App& app) {
    SetCurrentMark(app, 1);
}

void UnmarkCurrentCard(App& app) {
    SetCurrentMark(app, 0);
}

void MarkByField(App& app, int number) {
    if (app.WorkFile.empty()) {
        Message(app, "Keine Datei definiert.");
        return;
    }
    store::Field field;
    if (number > 4 || !SearchFieldOf(number, field)) return;
    dlg::EditResult r = AskForWord(app, WordTitle::Markieren);
    if (r.text.empty() || r.text == " " || r.key == scr::kEsc) return;
    const std::string& w = r.text;

    int32_t last = store::ReadLastCard(app.WorkFile);
    std::string markFile = store::MarkFileName(app.WorkFile);
    // A missing mark file is made with an unmarked record for every card, so
    // that each card can be shown afterwards, not only the marked ones. Only a
    // file that is not there at all: one that fails to open must not be
    // emptied, it holds the marks.
    if (!host::EntryExists(markFile)) CreateZeroRecords(markFile, static_cast<int64_t>(last) + 1);

    MarkSetter marks(markFile);
    std::optional<store::BlockReader> cards;
    try {
        for (int64_t n = 0; n <= last; ++n) {
            int32_t i = static_cast<int32_t>(n);
            if (!cards) cards.emplace(app.WorkFile, store::kSlotSize, store::kRecordSize);
            if (FieldContains(cards->Get(i), field, w)) marks.Add(i);
            if ((i & 0xFF) == 0) scr::Tick();
        }
    } catch (...) {
        // What was found before a read error is marked, as card by card.
        marks.Close();
        throw;
    }
    marks.Close();
    cards.reset();
    ShowCard(app);
}

void UnmarkAll(App& app) {
    if (app.WorkFile.empty()) return;  // the main loop has told the user
    int32_t last = store::ReadLastCard(app.WorkFile);
    if (last < 0) return;
    int64_t total = (static_cast<int64_t>(last) + 1) * kRec;
    host::File f = host::File::Open(store::MarkFileName(app.WorkFile), host::File::ReadWrite);
    const std::size_t block = static_cast<std::size_t>(kBlockRecords) * kRec;
    std::vector<uint8_t> zeros(block, 0), old(block);
    // Every record up to the last card becomes zero bytes; a block that holds
    // nothing else already is left as it is.
    for (int64_t off = 0; off < total; off += static_cast<int64_t>(block)) {
        std::size_t len = static_cast<std::size_t>(std::min<int64_t>(block, total - off));
        std::size_t got = f.ReadAt(off, old.data(), len);
        if (got < len || std::memcmp(old.data(), zeros.data(), len) != 0)
            f.WriteAt(off, zeros.data(), len);
        scr::Tick();
    }
    f.Close();
}

void NextMarkedCard(App& app) {
    if (app.WorkFile.empty()) {
        Message(app, "Keine Datei definiert.");
        return;
    }
    int32_t last = store::ReadLastCard(app.WorkFile);
    std::string markFile = store::MarkFileName(app.WorkFile);
    if (!FileExists(markFile)) {
        Message(app, "Keine Karte gefunden.");
        return;
    }
    std::optional<store::BlockReader> marks;
    for (int64_t n = static_cast<int64_t>(app.CurrentCard) + 1; n <= last; ++n) {
        int32_t i = static_cast<int32_t>(n);
        if (!marks) marks.emplace(markFile, kRec, 2);
        if (store::DecodeMark(marks->Get(i)) == 1) {
            marks.reset();
            app.CurrentCard = i;
            ShowCard(app);
            return;
        }
        if ((i & 0xFFF) == 0) scr::Tick();
    }
    Message(app, "Keine Karte gefunden.");
}

void PreviousMarkedCard(App& app) {
    if (app.WorkFile.empty()) {
        Message(app, "Keine Datei definiert.");
        return;
    }
    if (app.CurrentCard == 0) {
        Message(app, "Anfang der Datei erreicht.");
        return;
    }
    std::string markFile = store::MarkFileName(app.WorkFile);
    if (!FileExists(markFile)) {
        Message(app, "Keine Karte gefunden.");
        return;
    }
    int64_t hi = static_cast<int64_t>(app.CurrentCard) - 1;
    if (hi >= 0) {
        // Blocks are read backwards, each ending at the next record to look at.
        host::File f = host::File::Open(markFile, host::File::Read);
        std::vector<uint8_t> buf(static_cast<std::size_t>(kBlockRecords) * kRec);
        for (; hi >= 0; hi -= kBlockRecords) {
            int64_t lo = std::max<int64_t>(0, hi - kBlockRecords + 1);
            std::size_t need = static_cast<std::size_t>(hi - lo) * kRec + 2;
            if (f.ReadAt(lo * kRec, buf.data(), need) < need)
                host::Fail(host::kDiskReadError, "ReadMark");
            for (int64_t n = hi; n >= lo; --n) {
                if (store::DecodeMark(buf.data() + (n - lo) * kRec) == 1) {
                    f.Close();
                    app.CurrentCard = static_cast<int32_t>(n);
                    ShowCard(app);
                    return;
                }
            }
            scr::Tick();
        }
    }
    Message(app, "Keine Karte gefunden.");
}

}  // namespace kt
