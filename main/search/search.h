// Pieces shared by the search, the mark commands and the export: the field
// numbers of the two menus, the word dialog and the search progress in the
// right-hand information box. Whether a field holds the word is
// store::FieldContains (store/field_match.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/editors.h"
#include "main/core/app.h"
#include "store/store.h"

namespace kt {

// Field of the Suchen menu's choices 1-5 (ModellNr, Kennung, Bezeichnung,
// Hersteller, KatalogNr); the Markieren menu uses the first four. False for
// any other number.
bool SearchFieldOf(int number, store::Field& field);

// The word dialog of the search and the mark-by-word command, over a saved
// screen that comes back before it returns: the title at (35, 1), the box
// with "Suchbegriff:" and the 38-wide editor.
enum class WordTitle { Suchen, Markieren };
dlg::EditResult AskForWord(const App& app, WordTitle title);

// Columns of row 5 that the progress of card i (from 0) of a database whose
// last card is `last` fills: one cell at 59 + m when last > 17, else the
// cells 60 ... 59 + m. from > to means none.
struct BarCells {
    int from, to;
};
BarCells SearchBarCells(int32_t i, int32_t last);

// Progress of card i: the bar cells and the counter i + 1 at (69, 6).
void DrawSearchProgress(const App& app, int32_t i, int32_t last);

// The same drawing for a run over the cards 0, 1, 2, ... in one command.
// The marker offset m never falls as the card number grows, so it is worked
// out afresh only at the cards where it changes; the screen is what
// DrawSearchProgress card by card would leave.
class SearchProgress {
  public:
    SearchProgress(const App& app, int32_t last);
    void Draw(int32_t i);
    // The same, leaving the counter to Commit: for a scan that shows the
    // screen only now and then.
    void Advance(int32_t i);
    void Commit();
    // m of card i, from the cache.
    int MarkerOffsetOf(int32_t i);

  private:
    const App& app_;
    int32_t last_;
    int m_ = 0;
    int64_t from_ = 1, until_ = 0;  // m_ holds for the cards from_ ... until_
    int drawnM_ = -1;
    int32_t pending_ = -1;
};
// The bar, the counter and the word display back at rest.
void ResetSearchDisplays(const App& app);

}  // namespace kt
