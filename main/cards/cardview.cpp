// The card view: fills the card form of the main screen from the card file,
// shows the card's position, number and mark, and pages through the cards.
#include "main/cards/cardview.h"

#include <climits>
#include <cstdio>
#include <string>

#include "dialogs/boxes.h"
#include "main/cards/cardform.h"
#include "main/cards/commands.h"
#include "main/cards/position_marker.h"
#include "main/core/access.h"
#include "main/core/messages.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/database.h"
#include "text/cp437.h"

namespace kt {

namespace {

constexpr char kShade = "▓"_cp[0];
constexpr char kBlock = "█"_cp[0];
constexpr char kDoubleLine = "═"_cp[0];

}  // namespace

std::string SixColumns(int64_t n) {
    std::string digits = std::to_string(n);
    return digits.size() >= 6 ? digits : std::string(6 - digits.size(), ' ') + digits;
}

void SixColumnsInto(int64_t n, char out[6]) {
    int k = 5;
    do {
        out[k--] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && k >= 0);
    while (k >= 0) out[k--] = ' ';
}

void DrawCounter(const App& app, int col, int64_t n) {
    if (n >= 0 && n <= 999999) {
        char text[6];
        SixColumnsInto(n, text);
        scr::WriteAt(col, 6, app.Frame(), std::string_view(text, 6));
    } else {
        scr::WriteAt(col, 6, app.Frame(), SixColumns(n));
    }
}

void DrawBarShade(const App& app, int col) {
    scr::WriteAt(col, 5, app.Frame(), std::string(17, kShade));
}

void DrawBarBlock(const App& app, int col) {
    if (app.Monochrome)
        scr::WriteAt(col, 5, 7, 0, " ");
    else
        scr::WriteAt(col, 5, 14, 0, std::string_view(&kBlock, 1));
}

void DrawPositionBar(const App& app, int markerOffset) {
    // Column 37 too: the marker of card 0 in a large database stands there,
    // left of the bar, and must not stay when the marker moves on.
    scr::WriteAt(37, 5, app.Frame(), " ");
    DrawBarShade(app, 38);
    DrawBarBlock(app, 37 + markerOffset);
}

void DrawCardCounter(const App& app, int64_t number) {
    DrawCounter(app, 39, number);
}

void DrawMarkState(const App& app, bool marked) {
    if (marked)
        scr::WriteAt(35, 9, app.Tit, " GEMERKT ");
    else
        scr::WriteAt(35, 9, app.Frame(), std::string(9, kDoubleLine));
}

void ShowCard(App& app) {
    if (!DatabaseOpen(app)) return;
    // Reading needs no more than reading: a database the user may only read
    // is shown. A file that is there but cannot be read is told as such.
    if (FileProblem problem = CheckDatabase(app.WorkFile, Need::Read)) {
        TellProblem(app, problem, "Datei konnte nicht gefunden werden !");
        if (problem.kind == FileProblem::Missing) app.CurrentCard = 0;
        return;
    }
    int32_t last = store::ReadLastCard(app.WorkFile);
    if (app.CurrentCard > last) {
        // Past the last card: one step back, the screen stays as it was.
        scr::Beep();
        --app.CurrentCard;
        return;
    }
    ClearCardFields(app);
    // A card or mark the files fall short of shows empty and unmarked: the
    // database still opens, and the card can be edited (which writes it) or
    // deleted.
    store::CardRecord card = store::ReadCardSlotOrEmpty(app.WorkFile, app.CurrentCard);
    for (const FieldPlace& f : kFieldPlaces)
        scr::WriteAt(f.col, f.row, app.Frame(), card.Get(f.field));
    DrawPositionBar(app, MarkerOffset(app.CurrentCard, last));
    DrawCardCounter(app, static_cast<int64_t>(app.CurrentCard) + 1);
    int16_t mark = store::ReadMarkOrZero(app.WorkFile, app.CurrentCard);
    DrawMarkState(app, mark == 1);
    app.shown = {true, app.CurrentCard, last, card, mark};
}

void ClearCardFields(App& app) {
    for (const FieldPlace& f : kFieldPlaces)
        scr::ClearRect(f.col, f.row, f.col + f.viewWidth - 1, f.row, 0, 7);
    app.shown.valid = false;
}

void SyncWithFiles(App& app) {
    if (app.WorkFile.empty() || !app.shown.valid || app.CurrentCard != app.shown.number) return;
    int32_t last = 0;
    store::CardRecord card;
    int16_t mark = 0;
    try {
        last = store::ReadLastCard(app.WorkFile);
        if (last >= app.CurrentCard) {
            card = store::ReadCardSlotOrEmpty(app.WorkFile, app.CurrentCard);
            mark = store::ReadMarkOrZero(app.WorkFile, app.CurrentCard);
        }
    } catch (const host::DosError&) {
        return;  // files that cannot be read now: the command itself says so
    }
    if (last < 0) {
        // Emptied: no card to show; the commands answer as for an empty database.
        ClearCardFields(app);
        DrawMarkState(app, false);
        DrawCardCounter(app, 0);
    } else if (app.CurrentCard > last) {
        app.CurrentCard = last;
        ShowCard(app);
    } else if (last != app.shown.last || card != app.shown.card || mark != app.shown.mark) {
        ShowCard(app);
    }
}

void ShowLastCard(App& app) {
    if (!DatabaseOpen(app)) return;
    int32_t last = store::ReadLastCard(app.WorkFile);
    if (app.CurrentCard < last) {
        app.CurrentCard = last;
        ShowCard(app);
    }
}

void NextCard(App& app) {
    // The highest card number has no next one; stepping past it is stepping
    // past the last card: a beep, and the card stays.
    if (app.CurrentCard == INT32_MAX) {
        scr::Beep();
        return;
    }
    ++app.CurrentCard;
    ShowCard(app);
}

void PreviousCard(App& app) {
    if (app.CurrentCard > 0) {
        --app.CurrentCard;
        ShowCard(app);
    }
}

void FirstCard(App& app) {
    if (app.CurrentCard > 0) {
        app.CurrentCard = 0;
        ShowCard(app);
    }
}

}  // namespace kt
