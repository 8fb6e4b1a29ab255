// The card commands of the Karteikarte menu: new card, edit, delete and
// duplicate. A card is always added at LastCard + 1. The count file is the
// commit point: it is rewritten only after the slot and mark record it
// counts, so an interrupted command leaves a database that still opens.
#include <climits>
#include <string>

#include "dialogs/boxes.h"
#include "main/cards/cardform.h"
#include "main/cards/cardview.h"
#include "main/cards/commands.h"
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

// Edit, delete and duplicate work on an existing card: the count file must be
// there and CurrentCard within 0 ... LastCard. Gives LastCard, or says why
// not and gives nothing.
bool CurrentCardExists(const App& app, int32_t& last) {
    if (!FileExists(store::FilesOf(app.WorkFile).count)) {
        Tell(app, "Datei konnte nicht gefunden werden.");
        return false;
    }
    last = store::ReadLastCard(app.WorkFile);
    if (last < 0 || app.CurrentCard < 0 || app.CurrentCard > last) {
        Tell(app, "Keine Karte vorhanden.");
        return false;
    }
    return true;
}

}  // namespace

void NewCard(App& app) {
    if (!DatabaseOpen(app, NoDatabase::DefiniertRuf)) return;
    int32_t last = store::ReadLastCard(app.WorkFile);
    if (int64_t{last} + 1 > store::kMaxCardNumber) {
        Tell(app, "Dateikapazität erreicht !"_cp);
        return;
    }
    const int32_t number = last + 1;
    scr::PushScreen(1, 1, 80, 25);
    DrawEntryScreen(app, " Neue Karte ");
    DrawMarkState(app, false);  // hides a " GEMERKT " left on the form's edge
    DrawPositionBar(app, 17);
    DrawCardCounter(app, int64_t{number} + 1);
    ClearCardFields(app);
    store::CardRecord card;
    card.Clear();
    EditCard(app, card);  // whatever key ended the form, Esc included, the card is kept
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
