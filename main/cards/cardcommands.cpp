// The card commands of the Karteikarte menu: new card, edit, delete and
// duplicate. A card is always added at LastCard + 1. Each command is one
// change of the store (store/database.h), committed by its journal: an
// interrupted command leaves the database as it was or as the command
// leaves it, and either opens.
#include <climits>
#include <string>

#include "dialogs/boxes.h"
#include "host/host.h"
#include "main/cards/cardform.h"
#include "main/cards/cardview.h"
#include "main/cards/commands.h"
#include "main/core/access.h"
#include "main/core/legend.h"
#include "main/core/messages.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/database.h"
#include "text/cp437.h"

namespace kt {

namespace {

// Titles and key legend of the entry screens (new card and edit).
void DrawEntryScreen(const App& app, std::string_view title) {
    int ff = app.Frame().fore, fb = app.Frame().back;
    scr::WriteAt(35, 1, app.Tit, "ERFASSEN  ");
    scr::WriteAt(34, 8, app.Tit, title);
    scr::WriteAt(1, 25, app.Tit, kArrowKeys);
    scr::WriteAt(5, 25, ff, fb, "=Bewegen");
    scr::WriteAt(16, 25, app.Tit, kEnterKey);
    scr::WriteAt(21, 25, ff, fb, "=Nächstes Feld"_cp);
    scr::WriteAt(38, 25, app.Tit, " Esc ");
    scr::WriteAt(43, 25, ff, fb, "=Beenden");
}

// Edit, delete and duplicate work on an existing card: the files must be
// there and writable, and CurrentCard within 0 ... LastCard. Gives LastCard,
// or says why not and gives nothing.
bool CurrentCardExists(const App& app, int32_t& last) {
    const store::DatabaseFiles files = store::FilesOf(app.WorkFile);
    FileProblem problem = CheckFiles({files.count}, Need::Write);
    if (!problem) {
        last = store::ReadLastCard(app.WorkFile);
        if (last < 0 || app.CurrentCard < 0 || app.CurrentCard > last) {
            Tell(app, "Keine Karte vorhanden.");
            return false;
        }
        // A missing mark file is left alone (the view reads it as unmarked).
        problem = CheckFiles({files.card}, Need::Write);
        if (!problem && host::EntryExists(files.mark))
            problem = CheckFiles({files.mark}, Need::Write);
    }
    TellProblem(app, problem, "Datei konnte nicht gefunden werden.");
    return !problem;
}

}  // namespace

void NewCard(App& app) {
    if (!DatabaseOpen(app, NoDatabase::DefiniertRuf)) return;
    // Whatever could stop the save is found before anything is typed.
    const store::DatabaseFiles files = store::FilesOf(app.WorkFile);
    FileProblem problem = CheckFiles({files.count}, Need::Write);
    int32_t last = problem ? -1 : store::ReadLastCard(app.WorkFile);
    // The first card creates the card and mark files anew.
    if (!problem && last >= 0) problem = CheckFiles({files.card, files.mark}, Need::Write);
    if (problem) {
        TellProblem(app, problem, "Datei konnte nicht gefunden werden.");
        return;
    }
    if (int64_t{last} + 1 > store::kMaxCardNumber) {
        Tell(app, "Dateikapazität erreicht !"_cp);
        return;
    }
    scr::PushScreen(1, 1, 80, 25);
    DrawEntryScreen(app, " Neue Karte ");
    DrawMarkState(app, false);  // hides a " GEMERKT " left on the form's edge
    DrawPositionBar(app, 17);
    DrawCardCounter(app, int64_t{last} + 2);
    ClearCardFields(app);
    store::CardRecord card;
    card.Clear();
    EditCard(app, card);  // whatever key ended the form, Esc included, the card is kept
    // Behind the last card as the files count now: a card another program
    // added while the form was open stays.
    const int32_t number = store::ReadLastCard(app.WorkFile) + 1;
    store::AddCard(app.WorkFile, number, card);
    scr::PopScreen();
    app.CurrentCard = number;
    ShowCard(app);
}

void EditCurrentCard(App& app) {
    if (!DatabaseOpen(app)) return;
    int32_t last = 0;
    if (!CurrentCardExists(app, last)) return;
    // The form starts from the card as the view shows it: a card the card
    // file falls short of is empty, and saving it writes its slot.
    store::CardRecord card = store::ReadCardSlotOrEmpty(app.WorkFile, app.CurrentCard);
    scr::PushScreen(1, 1, 80, 25);
    DrawEntryScreen(app, " Editieren ");
    EditCard(app, card);
    scr::ClearRect(1, 25, 80, 25, 0, 7);
    int answer = 0;
    dlg::AskYesNo(app.Msgw, answer, " Datensatz überschreiben ? "_cp, dlg::Layout::A);
    if (answer != 1) {
        scr::PopScreen();
        return;
    }
    // A card another program took away while the form was open is not
    // written into the void: the text becomes a new card at the end.
    last = store::ReadLastCard(app.WorkFile);
    if (app.CurrentCard > last) {
        const int32_t number = last + 1;
        store::AddCard(app.WorkFile, number, card);
        scr::PopScreen();
        Tell(app, "Karte " + std::to_string(int64_t{app.CurrentCard} + 1) +
                      " gibt es nicht mehr: als neue Karte " + std::to_string(int64_t{number} + 1) +
                      " gespeichert.");
        app.CurrentCard = number;
        ShowCard(app);
        return;
    }
    store::ReplaceCard(app.WorkFile, app.CurrentCard, card);
    scr::PopScreen();
    ShowCard(app);
}

void DeleteCurrentCard(App& app) {
    if (!DatabaseOpen(app)) return;
    int32_t last = 0;
    if (!CurrentCardExists(app, last)) return;
    int answer = 0;
    dlg::AskYesNo(app.Msgw, answer, " Aktuelle Karte löschen ? "_cp, dlg::Layout::B);
    if (answer != 1) return;

    scr::RectBuffer saved;
    scr::SaveRect(1, 1, 80, 25, saved);
    dlg::ShowNotice(app.Msgw, "Datensatz wird gelöscht..."_cp);
    // Every card behind the deleted one moves one number down, its mark with it.
    store::DeleteCard(app.WorkFile, app.CurrentCard, last, scr::Tick);
    scr::RestoreRect(1, 1, 80, 25, saved);
    scr::WriteAt(78, 25, 0, 7, "   ");

    if (last - 1 < 0) {
        ClearCardFields(app);
        return;
    }
    if (app.CurrentCard > 0) --app.CurrentCard;
    ShowCard(app);
}

void DuplicateCurrentCard(App& app) {
    if (!DatabaseOpen(app, NoDatabase::InBearbeitung)) return;
    int32_t last = 0;
    if (!CurrentCardExists(app, last)) return;
    if (last == INT32_MAX) {  // no number left for a copy
        Tell(app, "Dateikapazität erreicht !"_cp);
        return;
    }
    const int32_t number = last + 1;
    // The copy is never marked.
    store::AddCard(app.WorkFile, number, store::ReadCardSlot(app.WorkFile, app.CurrentCard));
    app.CurrentCard = number;
    ShowCard(app);
}

}  // namespace kt
