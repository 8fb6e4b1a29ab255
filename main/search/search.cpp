// Search by field: asks for a word, runs through all cards from the first,
// shows its progress in the right-hand box and stops at every card whose
// field holds the word.
#include "main/search/search.h"

#include <cstring>
#include <optional>

#include "dialogs/boxes.h"
#include "main/cards/cardview.h"
#include "main/cards/commands.h"
#include "main/cards/position_marker.h"
#include "main/core/messages.h"
#include "main/search/commands.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/database.h"
#include "store/field_match.h"
#include "text/cp437.h"

namespace kt {

bool SearchFieldOf(int number, store::Field& field) {
    static constexpr store::Field kFields[] = {store::ModellNr, store::Kennung, store::Bezeichnung,
                                               store::Hersteller, store::KatalogNr};
    if (number < 1 || number > 5) return false;
    field = kFields[number - 1];
    return true;
}

dlg::EditResult AskForWord(const App& app, WordTitle title) {
    scr::RectBuffer saved;
    scr::SaveRect(1, 1, 80, 25, saved);
    if (title == WordTitle::Suchen) {
        scr::WriteAt(35, 1, app.Tit, " SUCHEN  ");
    } else {
        scr::WriteAt(35, 1, app.Tit, std::string(11, ' '));
        scr::WriteAt(35, 1, app.Tit, "MARKIEREN");
    }
    scr::DrawBox(20, 10, 61, 14, 0, 7, scr::kSingle);
    scr::DrawShadow(20, 10, 42, 5);
    scr::WriteAt(34, 11, 0, 7, "Suchbegriff:");
    scr::SetCursor(scr::CursorShape::Underline);
    dlg::EditResult r = dlg::EditText(22, 13, 38, "");
    scr::SetCursor(scr::CursorShape::Hidden);
    scr::RestoreRect(1, 1, 80, 25, saved);
    return r;
}

namespace {

BarCells CellsOf(int m, int32_t last) {
    if (last > 17) return {59 + m, 59 + m};
    return {60, 59 + m};
}

void DrawBar(const App& app, BarCells cells) {
    for (int c = cells.from; c <= cells.to; ++c) DrawBarBlock(app, c);
}

void DrawSearchCounter(const App& app, int32_t i) {
    DrawCounter(app, 69, static_cast<int64_t>(i) + 1);
}

}  // namespace

BarCells SearchBarCells(int32_t i, int32_t last) {
    return CellsOf(MarkerOffset(i, last), last);
}

void DrawSearchProgress(const App& app, int32_t i, int32_t last) {
    DrawBar(app, SearchBarCells(i, last));
    DrawSearchCounter(app, i);
}

SearchProgress::SearchProgress(const App& app, int32_t last) : app_(app), last_(last) {}

int SearchProgress::MarkerOffsetOf(int32_t i) {
    if (i >= from_ && i <= until_) return m_;
    m_ = MarkerOffset(i, last_);
    from_ = i;
    // The last card with the same m: m never falls, so a binary search finds it.
    int64_t lo = i, hi = last_;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo + 1) / 2;
        if (MarkerOffset(static_cast<int32_t>(mid), last_) == m_)
            lo = mid;
        else
            hi = mid - 1;
    }
    until_ = lo;
    return m_;
}

void SearchProgress::Draw(int32_t i) {
    DrawBar(app_, CellsOf(MarkerOffsetOf(i), last_));
    DrawSearchCounter(app_, i);
}

void SearchProgress::Advance(int32_t i) {
    // The bar only changes where m does; cells written again with the same
    // content would change nothing on the screen.
    int m = MarkerOffsetOf(i);
    if (m != drawnM_) {
        DrawBar(app_, CellsOf(m, last_));
        drawnM_ = m;
    }
    pending_ = i;
}

void SearchProgress::Commit() {
    if (pending_ >= 0) DrawSearchCounter(app_, pending_);
}

void ResetSearchDisplays(const App& app) {
    // Column 59 too: a search over more than 34 cards fills that cell, left of
    // the bar, for its first cards.
    scr::WriteAt(59, 5, app.Frame(), " ");
    DrawBarShade(app, 60);
    scr::WriteAt(69, 6, app.Frame(), "     0");
    scr::WriteAt(3, 6, app.Frame(), std::string(30, ' '));
}

void SearchByField(App& app, int number) {
    if (!DatabaseOpen(app)) return;
    store::Field field;
    if (!SearchFieldOf(number, field)) return;
    dlg::EditResult r = AskForWord(app, WordTitle::Suchen);
    if (r.key == scr::kEsc || r.text.empty()) return;
    const std::string& w = r.text;

    scr::WriteAt(3, 6, app.Frame(), std::string_view(w).substr(0, 30));
    int32_t last = store::ReadLastCard(app.WorkFile);
    // A large card file is read in parts by several threads ahead of this
    // one, which walks the cards in order: every card moves the display as
    // a card-by-card run would, and each card found stops the run here.
    SearchProgress progress(app, last);
    bool stopped = false;
    // The counter is written when the screen can be seen: before a flush, a
    // stop, the end or an error, so what shows is what a card-by-card
    // display would show at that moment.
    try {
        store::ForEachCardPart(
            app.WorkFile, 0, last, false,
            [&](store::CardPart& part, store::PartCards& cards) {
                for (int32_t i = part.first; i <= part.last; ++i)
                    if (store::FieldContains(cards.Record(i), field, w)) part.found.push_back(i);
            },
            [&](store::CardPart& part) {
                const int32_t end = part.error ? part.failedAt - 1 : part.last;
                auto hit = part.found.begin();
                for (int32_t i = part.first; i <= end; ++i) {
                    progress.Advance(i);
                    if (hit != part.found.end() && *hit == i) {
                        ++hit;
                        progress.Commit();
                        app.CurrentCard = i;
                        ShowCard(app);
                        int answer = 0;
                        dlg::AskYesNo(app.Msgw, answer, " Wollen Sie die Suche fortsetzen ? ",
                                      dlg::Layout::A);
                        if (answer != 1) {
                            stopped = true;
                            return false;
                        }
                    }
                    if ((i & 0xFF) == 0) {
                        progress.Commit();
                        scr::Tick();
                    }
                }
                // The card that could not be read was shown as examined.
                if (part.error) progress.Advance(part.failedAt);
                return true;
            });
    } catch (...) {
        progress.Commit();
        throw;
    }
    if (stopped) {
        ResetSearchDisplays(app);
        return;
    }
    progress.Commit();
    Tell(app, "Begriff nicht (mehr) gefunden !");
    ResetSearchDisplays(app);
}

}  // namespace kt
