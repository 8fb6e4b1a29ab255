// The main screen with a database open, where most command tests start: a
// fresh temporary folder, a small database made through the store, an App
// with colour defaults that has it open on a card, the headless terminal
// keeping the screens it shows, and the main screen drawn with that card.
#pragma once

#include <string>
#include <vector>

#include "dialogs/editors.h"
#include "main/cards/commands.h"
#include "main/core/app.h"
#include "main/shell/mainscreen.h"
#include "store/database.h"
#include "tests/harness.h"

namespace kttest {

inline constexpr const char* kWorkFile = "AUTOS.KTD";

// A new database written through the store: the cards in order, each with
// its mark word (0 where marks runs short).
inline void StoreDatabase(const std::string& workFile, const std::vector<store::CardRecord>& cards,
                          const std::vector<int>& marks = {}) {
    store::DatabaseWriter writer(workFile);
    for (std::size_t i = 0; i < cards.size(); ++i)
        writer.Add(cards[i], static_cast<int16_t>(i < marks.size() ? marks[i] : 0));
    writer.Commit();
}

class MainScreenTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        term.record = true;
        dlg::SetInsertMode(false);
        app = ColourApp();
    }
    void TearDown() override {
        dlg::SetInsertMode(false);
        ScreenTest::TearDown();
    }
    // Opens the database workFile on card `current` (none shown when
    // negative): the main screen drawn anew, the kept screens cleared.
    void Open(const std::string& workFile, int32_t current) {
        scr::ResetVideo();
        app.WorkFile = workFile;
        app.CurrentCard = current;
        kt::DrawMainScreen(app);
        if (current >= 0) kt::ShowCard(app);
        term.shown.clear();
        term.presented.clear();
    }
    // AUTOS.KTD made anew through the store with these cards and marks, then
    // opened on card `current`.
    void OpenNew(const std::vector<store::CardRecord>& cards, int32_t current,
                 const std::vector<int>& marks = {}) {
        StoreDatabase(kWorkFile, cards, marks);
        Open(kWorkFile, current);
    }

    kt::App app;
};

}  // namespace kttest
