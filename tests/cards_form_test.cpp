// The card form editor: the order of the fields, the moves by the ending key,
// the " " rule for visited fields, and what is shown after each field.
#include <gtest/gtest.h>

#include <vector>

#include "dialogs/editors.h"
#include "harness.h"
#include "main/cards/cardform.h"
#include "main/shell/mainscreen.h"

namespace {

using scr::Attr;
using scr::Key;
using namespace store;

// Runs the card form editor on scripted key presses and checks the resulting record, screen cells
// and cursor. A test builds a key list, usually with Enters and operator+, and passes it to Run,
// which edits the CardRecord in place on a main screen already drawn by SetUp. The insert mode
// outlives a form run, so it is switched off both before and after a test; otherwise one test's
// typing rules would leak into the next.
class CardsForm : public kttest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dlg::SetInsertMode(false);
        app = kttest::ColourApp();
        kt::DrawMainScreen(app);
    }
    void TearDown() override {
        dlg::SetInsertMode(false);
        ScreenTest::TearDown();
    }
    // Runs the form on card with the keys; the script must be used up exactly.
    void Run(CardRecord& card, const std::vector<int>& keys) {
        // A script that is too short also fails: the terminal throws ScriptExhausted when a key is
        // read and none is left. The Pending check catches the opposite case, keys left over after
        // the form ended.
        term.Keys(keys);
        kt::EditCard(app, card);
        EXPECT_EQ(term.Pending(), 0u) << "the form ended before the script did";
    }
    kt::App app;
};

std::vector<int> Enters(int n) {
    // Starting on field 0, n Enters reach the field with index n, so Enters(11) lands on
    // TechnischeDaten1; 20 pass the last field and end the form. The parentheses matter: braces
    // would make a vector of two elements.
    return std::vector<int>(n, Key::kEnter);
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(CardsForm, EscOnTheFirstFieldOfAnEmptyCard) {
    CardRecord card;
    Run(card, {Key::kEsc});
    // A visited empty field holds one blank, while the fields never reached stay "".
    EXPECT_EQ(card.Get(ModellNr), " ");
    for (int f = 1; f < kFieldCount; ++f) EXPECT_EQ(card.Get(Field(f)), "") << f;
    EXPECT_EQ(scr::GetCursor(), scr::CursorShape::Hidden);
}

TEST_F(CardsForm, EnterThroughAllFieldsLeavesEachABlank) {
    CardRecord card;
    Run(card, Enters(20));
    for (int f = 0; f < kFieldCount; ++f) EXPECT_EQ(card.Get(Field(f)), " ") << f;
}

TEST_F(CardsForm, FieldsAreVisitedInFormOrderAtTheirPlaces) {
    // One letter per field, Enter and cursor down alternating; the number
    // fields get digits.
    const char letters[] = "abc1defg23hijklmnopq";
    std::vector<int> keys;
    for (int f = 0; f < kFieldCount; ++f) {
        keys.push_back(letters[f]);
        // Even indexes leave by Enter, odd ones by cursor down, so index 19, the last field, ends
        // the form with cursor down.
        keys.push_back(f % 2 ? Key::kDown : Key::kEnter);
    }
    CardRecord card;
    Run(card, keys);
    struct Place {
        Field f;
        int col, row;
    } places[] = {{ModellNr, 16, 10},
                  {Kennung, 38, 10},
                  {Bezeichnung, 16, 11},
                  {Baujahr, 16, 12},
                  {Antrieb, 16, 14},
                  {Motorleistung, 16, 15},
                  {Getriebe, 16, 17},
                  {Massstab, 16, 18},
                  {Laenge, 16, 19},
                  {Breite, 16, 20},
                  {Farbe, 16, 21},
                  {TechnischeDaten1, 45, 12},
                  {TechnischeDaten2, 45, 13},
                  {TechnischeDaten3, 45, 14},
                  {TechnischeDaten4, 45, 15},
                  {TechnischeDaten5, 45, 16},
                  {TechnischeDaten6, 45, 17},
                  {Hersteller, 57, 19},
                  {KatalogNr, 57, 20},
                  {Ersatzteile, 57, 21}};
    // The table is in visiting order, so entry i must hold letters[i]; a swapped pair of fields
    // would fail both in the record and on the screen.
    for (int i = 0; i < kFieldCount; ++i) {
        const Place& p = places[i];
        EXPECT_EQ(card.Get(p.f), std::string(1, letters[i])) << i;
        // Shown where the card view shows it, in the frame colours.
        EXPECT_EQ(Text(p.col, p.row, 2), std::string(1, letters[i]) + " ") << i;
        EXPECT_EQ(AttrAt(p.col, p.row), Attr(1, 7)) << i;
    }
}

TEST_F(CardsForm, BlanksAfterEditingCoverTheEditorAndOneColumnMore) {
    // Fills columns 2 to 79 with a mark in foreign colours, so that any cell the form leaves alone
    // still shows "#".
    for (int r = 10; r <= 21; ++r) scr::WriteAt(2, r, 14, 4, std::string(78, '#'));
    CardRecord card;
    Run(card, Enters(20));
    // The blanks are the field's length plus one: Baujahr takes 4 characters, so columns 16 to 20
    // are cleared and the "#" in column 21 must survive.
    struct Case {
        int col, row, blanks;
    } cases[] = {{16, 10, 13}, {38, 10, 13}, {16, 11, 28}, {16, 12, 5},  {16, 14, 28},
                 {16, 15, 28}, {16, 17, 28}, {16, 18, 28}, {16, 19, 5},  {16, 20, 5},
                 {16, 21, 28}, {45, 12, 33}, {45, 17, 33}, {57, 19, 22}, {57, 21, 22}};
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.col, c.row, c.blanks + 1), std::string(c.blanks, ' ') + "#")
            << c.col << "," << c.row;
        EXPECT_EQ(AttrAt(c.col + c.blanks - 1, c.row), Attr(1, 7)) << c.col << "," << c.row;
    }
}

TEST_F(CardsForm, CursorUpAndDownMoves) {
    struct Case {
        const char* name;
        std::vector<int> keys;  // ends with typing 'x' and Esc on the field reached
        Field reached;
    } cases[] = {
        {"up on ModellNr stays on ModellNr", {Key::kUp, 'x', Key::kEsc}, ModellNr},
        {"up on TechnischeDaten line 1 goes back to Farbe",
         Enters(11) + std::vector<int>{Key::kUp, 'x', Key::kEsc}, Farbe},
        {"up on Hersteller goes to TechnischeDaten line 6",
         Enters(17) + std::vector<int>{Key::kUp, 'x', Key::kEsc}, TechnischeDaten6},
        {"down on Farbe goes to TechnischeDaten line 1",
         Enters(10) + std::vector<int>{Key::kDown, 'x', Key::kEsc}, TechnischeDaten1},
        {"up on Ersatzteile goes to KatalogNr",
         Enters(19) + std::vector<int>{Key::kUp, 'x', Key::kEsc}, KatalogNr},
        {"down on Ersatzteile ends the form", Enters(19) + std::vector<int>{'x', Key::kDown},
         Ersatzteile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardRecord card;
        Run(card, c.keys);
        // Some of these fields were passed before and hold " "; the typed letter has to replace
        // that blank, not stand in front of it.
        EXPECT_EQ(card.Get(c.reached), "x");
    }
}

TEST_F(CardsForm, OtherEndKeysEditTheSameFieldAgainFromItsFirstCell) {
    for (int key : {Key::kF1, Key::kPgUp, Key::kPgDn, Key::kF10, Key::kShiftF1, Key::kAltF1}) {
        SCOPED_TRACE(key);
        CardRecord card;
        card.Set(Kennung, "alt");
        // Run can't be used here: the last key does not end the form, so the field is edited again
        // and the next read finds the script empty.
        term.Keys({Key::kEnter, 'a', 'b', key});
        // What was typed is stored and shown before the field is edited again.
        EXPECT_THROW(kt::EditCard(app, card), scr::ScriptExhausted);
        // Overwriting is on, so "ab" replaces the first two characters of "alt" and the "t" stays.
        EXPECT_EQ(card.Get(Kennung), "abt");
        EXPECT_EQ(Text(38, 10, 4), "abt ");
        EXPECT_EQ(scr::WhereX(), 38) << "again from the first cell";
        term.Keys({'X', Key::kEsc});
        kt::EditCard(app, card);  // a new run: starts on ModellNr
        EXPECT_EQ(card.Get(ModellNr), "X");
    }
}

TEST_F(CardsForm, FieldLimitsFollowTheRecord) {
    CardRecord card;
    // Massstab takes 10 characters; Baujahr only digits, "," and ".".
    Run(card, std::vector<int>{Key::kEnter, Key::kEnter, Key::kEnter, 'x', '1', '9', '.', '5', '7',
                               Key::kEnter} +
                  Enters(3) +
                  std::vector<int>{'1', ':', '8', '7', '-', 'H', '0', '-', 'X', 'Y', 'Z', 'W',
                                   Key::kEsc});
    // The "x" is refused and "19.5" fills the four places, so the final "7" is dropped.
    EXPECT_EQ(card.Get(Baujahr), "19.5");
    // Twelve characters were typed after three more Enters led from Antrieb to Massstab; "Z" and
    // "W" no longer fit.
    EXPECT_EQ(card.Get(Massstab), "1:87-H0-XY");
}

TEST_F(CardsForm, ClearedFieldIsStoredEmptyUntilVisitedAgain) {
    CardRecord card;
    card.Set(Kennung, "K-1");
    Run(card, {Key::kEnter, Key::kCtrlY, Key::kEnter, Key::kEsc});
    // The blank is put in when an empty field is entered, not when it is left. Kennung held "K-1"
    // on entry, so clearing it stores "".
    EXPECT_EQ(card.Get(Kennung), "");
    EXPECT_EQ(Text(38, 10, 3), "   ");

    // The first visit clears the field again; cursor up then enters it while empty, which brings
    // the blank back.
    Run(card, {Key::kEnter, Key::kCtrlY, Key::kEnter, Key::kUp, Key::kEsc});
    EXPECT_EQ(card.Get(Kennung), " ");
}

TEST_F(CardsForm, EscMidWayKeepsWhatWasTypedAndLeavesTheRestAlone) {
    CardRecord card = kttest::NumberedCard(7);  // ModellNr "M7", Bezeichnung "Karte 7"
    card.Set(Farbe, "rot");
    card.Set(Hersteller, "");
    std::vector<int> keys = {Key::kEnd,   '!',         Key::kEnter,               // ModellNr "M7!"
                             'K',         Key::kEnter,                            // Kennung "K"
                             Key::kEnter, Key::kEnter, Key::kEnter, Key::kEnter,  // up to Getriebe
                             'g',         'e',         Key::kEsc};
    Run(card, keys);
    EXPECT_EQ(card.Get(ModellNr), "M7!");
    EXPECT_EQ(card.Get(Kennung), "K");
    EXPECT_EQ(card.Get(Bezeichnung), "Karte 7");
    EXPECT_EQ(card.Get(Baujahr), " ");
    // Esc does not cancel: the text typed in the field it is pressed on is stored too.
    EXPECT_EQ(card.Get(Getriebe), "ge");
    EXPECT_EQ(card.Get(Massstab), "") << "never reached: stays empty";
    EXPECT_EQ(card.Get(Farbe), "rot");
    // Empty and behind the field where Esc was pressed, so it must not get the blank of a visited
    // field.
    EXPECT_EQ(card.Get(Hersteller), "");
}

TEST_F(CardsForm, InsertModeCarriesFromFieldToField) {
    CardRecord card;
    card.Set(Kennung, "BC");
    Run(card, {Key::kIns, Key::kEnter, 'A', Key::kEsc});
    // Insert mode was switched on in ModellNr; had it not carried over, "A" would replace the "B"
    // and give "AC".
    EXPECT_EQ(card.Get(Kennung), "ABC");
    EXPECT_TRUE(dlg::GetInsertMode());
}

}  // namespace
