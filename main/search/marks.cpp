// The Markieren menu's commands on marks: mark and unmark the current card,
// mark by a word, clear all marks, and visit the next or previous marked card.
#include "dialogs/boxes.h"
#include "host/host.h"
#include "main/cards/commands.h"
#include "main/core/access.h"
#include "main/core/messages.h"
#include "main/search/commands.h"
#include "main/search/search.h"
#include "screen/terminal.h"
#include "store/database.h"
#include "store/field_match.h"

namespace kt {

namespace {

// Marking writes the mark file (made anew when it is missing) beside the
// count file; says why it cannot before anything is asked or changed.
bool MarksWritable(const App& app) {
    const store::DatabaseFiles f = store::FilesOf(app.WorkFile);
    FileProblem problem = CheckFiles({f.count}, Need::Write);
    if (!problem && host::EntryExists(f.mark)) problem = CheckFiles({f.mark}, Need::Write);
    TellProblem(app, problem, "Datei konnte nicht gefunden werden.");
    return !problem;
}

// Sets or clears the mark of the current card; a card that already has the
// wanted mark only beeps.
void SetCurrentMark(App& app, int16_t word) {
    if (!DatabaseOpen(app) || !MarksWritable(app)) return;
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
    store::SetMark(app.WorkFile, app.CurrentCard, word);
    ShowCard(app);
}

}  // namespace

void MarkCurrentCard(App& app) {
    SetCurrentMark(app, 1);
}

void UnmarkCurrentCard(App& app) {
    SetCurrentMark(app, 0);
}

void MarkByField(App& app, int number) {
    if (!DatabaseOpen(app)) return;
    store::Field field;
    if (number > 4 || !SearchFieldOf(number, field)) return;
    dlg::EditResult r = AskForWord(app, WordTitle::Markieren);
    if (r.text.empty() || r.text == " " || r.key == scr::kEsc) return;
    if (!MarksWritable(app)) return;
    const std::string& w = r.text;

    int32_t last = store::ReadLastCard(app.WorkFile);
    store::MarkWhere(
        app.WorkFile, last,
        [&](const uint8_t* record) { return store::FieldContains(record, field, w); }, scr::Tick);
    ShowCard(app);
}

void UnmarkAll(App& app) {
    if (app.WorkFile.empty()) return;  // the main loop has told the user
    if (!MarksWritable(app)) return;
    int32_t last = store::ReadLastCard(app.WorkFile);
    store::ClearMarks(app.WorkFile, last, scr::Tick);
}

void NextMarkedCard(App& app) {
    if (!DatabaseOpen(app)) return;
    int32_t last = store::ReadLastCard(app.WorkFile);
    if (!FileExists(store::FilesOf(app.WorkFile).mark)) {
        Tell(app, "Keine Karte gefunden.");
        return;
    }
    int32_t n = store::NextMarked(app.WorkFile, app.CurrentCard, last, scr::Tick);
    if (n < 0) {
        Tell(app, "Keine Karte gefunden.");
        return;
    }
    app.CurrentCard = n;
    ShowCard(app);
}

void PreviousMarkedCard(App& app) {
    if (!DatabaseOpen(app)) return;
    if (app.CurrentCard == 0) {
        Tell(app, "Anfang der Datei erreicht.");
        return;
    }
    if (!FileExists(store::FilesOf(app.WorkFile).mark)) {
        Tell(app, "Keine Karte gefunden.");
        return;
    }
    int32_t n = store::PreviousMarked(app.WorkFile, app.CurrentCard, scr::Tick);
    if (n < 0) {
        Tell(app, "Keine Karte gefunden.");
        return;
    }
    app.CurrentCard = n;
    ShowCard(app);
}

}  // namespace kt
