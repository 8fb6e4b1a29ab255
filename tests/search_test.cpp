// Search by field: the progress arithmetic, the byte match, the word dialog,
// the stops with their question, and the block-read scan against a plain
// card-by-card run of the same search.
#include "main/search/search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "dialogs/boxes.h"
#include "dialogs/editors.h"
#include "main/cards/cardview.h"
#include "main/cards/commands.h"
#include "main/cards/position_marker.h"
#include "main/search/commands.h"
#include "main/shell/mainscreen.h"
#include "store/field_match.h"
#include "support/main_screen.h"

namespace {

// Scans read in parts of the given bytes while this lives: 0 the programs'
// own size, 3 KiB parts of three cards each, so that a small database is
// read by several threads.
struct ScanParts {
    // The part size is kept in the store and outlives this object, so the destructor also resets
    // it when an ASSERT leaves the test early or a read error is thrown. It goes back to 0 and not
    // to the former value: two of these must not be nested.
    explicit ScanParts(std::size_t bytes) { store::SetScanPartBytes(bytes); }
    ~ScanParts() { store::SetScanPartBytes(0); }
};
constexpr std::size_t kPartSizes[] = {0, 3 * 1024};

using kt::App;
using scr::Attr;
using namespace std::string_literals;

class Search : public kttest::MainScreenTest {
  protected:
    // Nothing is read before SearchByField runs. Answers to the questions have to be queued after
    // this call, since the terminal hands the keys out in order.
    void Word(std::string_view cp437Word, int endKey = scr::kEnter) {
        rec.Type(cp437Word);
        rec.Keys({endKey});
    }
    // Screens that show the continue question.
    std::vector<std::size_t> Stops() const {
        // Holds indices into rec.shown in the order of the stops, so a test can look at the whole
        // frame behind each question.
        std::vector<std::size_t> v;
        for (std::size_t i = 0; i < rec.shown.size(); ++i)
            if (scr::ScreenRow(rec.shown[i], 11).find("Wollen Sie die Suche fortsetzen ?") !=
                std::string::npos)
                v.push_back(i);
        return v;
    }
    // A second name for the fixture's terminal, not a copy: keys queued here are the ones the
    // search reads.
    scr::HeadlessTerminal& rec = term;
};

// Cards 0..n-1 with the given Bezeichnung texts at chosen numbers.
std::vector<store::CardRecord> Cards(int n, std::vector<std::pair<int, std::string>> bez) {
    // The numbers are used as indices unchecked, so they must lie in 0..n-1; of two texts for one
    // number the later stays.
    auto cards = kttest::NumberedCards(n);
    for (auto& [i, text] : bez) cards[i].Set(store::Bezeichnung, text);
    return cards;
}

// The 17 bar cells with no search running, in UTF-8 as Text returns them; in code page 437 the
// cell is the byte 0xB2.
const std::string kRestBar = "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓";

// With x = 17 * (i + 1) / (last + 1), rounded to two decimals and then half up to m, the bar ends
// at column 59 + m. Up to last = 17 it is filled from column 60, above that one cell is drawn per
// card. Card 4 of 10: x = 8.50, m = 9, columns 60 to 68.
TEST(SearchProgress, BarCellsFollowTheTwoDecimalMarkerRule) {
    struct Case {
        int32_t i, last;
        int from, to;
    } cases[] = {
        // 10 cards: the bar fills from column 60 up to 59 + m.
        {0, 9, 60, 61},  // 1.70 -> 2
        {1, 9, 60, 62},  // 3.40 -> 3
        {2, 9, 60, 64},  // 5.10 -> 5
        {3, 9, 60, 66},  // 6.80 -> 7
        {4, 9, 60, 68},  // 8.50 -> 9
        {9, 9, 60, 76},  // 17.00
        // 18 cards (last = 17) still fill; the first card is 0.94 -> 1.
        {0, 17, 60, 60},
        {17, 17, 60, 76},
        // 19 cards: one cell per card.
        {0, 18, 60, 60},
        // 1000 cards: one cell per card, column 59 while m is 0.
        {0, 999, 59, 59},    // 0.02
        {28, 999, 59, 59},   // 0.49
        {29, 999, 60, 60},   // 0.51
        {499, 999, 68, 68},  // 8.50 -> 9
        {998, 999, 76, 76},  // 16.98 -> 17
        {999, 999, 76, 76},
        // Two decimals are rounded first: 2.496 -> 2.50 -> 3 (x = 17 * 1469 / 10005).
        {1468, 10004, 62, 62},
    };
    // The last case tells the two roundings apart: 2.496 rounded at once would be 2 and end at
    // column 61, but by way of 2.50 it becomes 3 and ends at 62.
    for (const Case& c : cases) {
        kt::BarCells b = kt::SearchBarCells(c.i, c.last);
        EXPECT_EQ(b.from, c.from) << c.i << " of " << c.last;
        EXPECT_EQ(b.to, c.to) << c.i << " of " << c.last;
    }
}

TEST(SearchProgress, CachedMarkerAgreesWithTheRuleAtEveryCard) {
    kt::App app;
    for (int32_t last : {0, 1, 9, 16, 17, 18, 33, 34, 99, 999, 10004, 65535, 200000}) {
        kt::SearchProgress progress(app, last);
        // Holds the first card that differs, -1 for none. The inner loop ends there, so a wrong
        // marker gives one message per last and not one per card.
        int32_t bad = -1;
        for (int32_t i = 0; i <= last && bad < 0; ++i)
            if (progress.MarkerOffsetOf(i) != kt::MarkerOffset(i, last)) bad = i;
        EXPECT_EQ(bad, -1) << "first wrong card of " << last;
    }
    // Asked out of order, as after a stop.
    kt::SearchProgress progress(app, 999);
    // The order jumps back as well as forward and asks for 500 twice, so a marker kept from the
    // card before must not leak into the next answer.
    for (int32_t i : {500, 0, 999, 28, 29, 500, 971})
        EXPECT_EQ(progress.MarkerOffsetOf(i), kt::MarkerOffset(i, 999)) << i;
}

TEST(SearchProgress, SixColumnCounter) {
    // The values lie around the places where a digit is added; 999999 is the largest number that
    // fits six columns.
    for (int64_t n : {0, 1, 9, 10, 12345, 99999, 100000, 200001, 999999}) {
        // There is no room for a closing zero, so the string below is built with its length given.
        char out[6];
        kt::SixColumnsInto(n, out);
        EXPECT_EQ(std::string(out, 6), kt::SixColumns(n)) << n;
        EXPECT_EQ(kt::SixColumns(n).size(), 6u);
    }
    EXPECT_EQ(kt::SixColumns(3), "     3");
}

TEST_F(Search, ProgressFillsTheBarAndCountsCards) {
    kt::DrawMainScreen(app);
    // Four calls as a search makes them, one per card. Card 3 of 10 gives 6.80, so m = 7: columns
    // 60 to 66 are full and 67 still has its resting look in frame colours. The counter shows i +
    // 1.
    for (int i = 0; i <= 3; ++i) kt::DrawSearchProgress(app, i, 9);
    EXPECT_EQ(Text(58, 5, 20), "│ ███████▓▓▓▓▓▓▓▓▓▓ ");
    EXPECT_EQ(AttrAt(60, 5), Attr(14, 0));
    EXPECT_EQ(AttrAt(67, 5), Attr(1, 7));
    EXPECT_EQ(Text(60, 6, 17), "alle von      4  ");

    kt::DrawMainScreen(app);
    // One card of 1000 is 0.02, so m = 0 and the full cell lands in column 59, the blank between
    // frame and bar.
    kt::DrawSearchProgress(app, 0, 999);
    EXPECT_EQ(Text(58, 5, 4), "│█▓▓");
    EXPECT_EQ(AttrAt(59, 5), Attr(14, 0));
    kt::DrawSearchProgress(app, 199999, 200000);
    EXPECT_EQ(Text(69, 6, 6), "200000");

    app.Monochrome = true;
    kt::DrawMainScreen(app);
    // In monochrome the full cells are blanks in 7 on 0 instead of blocks: card 1 of 10 gives
    // 3.40, so columns 60 to 62 are blank and 63 keeps its shade.
    kt::DrawSearchProgress(app, 1, 9);
    EXPECT_EQ(Text(60, 5, 4), "   ▓");
    EXPECT_EQ(AttrAt(60, 5), Attr(7, 0));
}

// Words and fields are code page 437 bytes, compared without folding case or umlauts; a blank at
// either end of the word counts like any other byte. The umlaut texts are joined from pieces
// because "\x84fer" would draw the f and the e into the hex escape.
TEST(SearchMatch, ComparesBytesExactly) {
    struct Case {
        std::string field, word;
        bool found;
    } cases[] = {
        {"Bus", "bus", false},
        {"Omnibus", "Bus", false},
        {"OmniBus", "Bus", true},
        {"Bus", "Bus", true},
        {"Der Bus", " Bus", true},
        {"Bus", " Bus", false},
        {"Bus ", "Bus ", true},
        {"Bus", "Bus ", false},
        {"K"s + "\x84"s + "fer", "\x84", true},   // ä finds ä
        {"K"s + "\x8E"s + "FER", "\x84", false},  // ... not Ä
        {"Kafer", "\x84", false},                 // ... nor a
        {"Bu", "Bus", false},                     // a field shorter than the word
        {"Feuerwehr  LF", "  ", true},
        {"Bus", "", true},  // the empty word is in every field, an empty one too
        {"", "", true},
    };
    for (const Case& c : cases) {
        store::CardRecord card;
        card.Set(store::Bezeichnung, c.field);
        EXPECT_EQ(store::FieldContains(card.raw.data(), store::Bezeichnung, c.word), c.found)
            << "'" << c.field << "' / '" << c.word << "'";
    }
    // Only the counted characters of a field count, whatever lies behind them.
    store::CardRecord card;
    card.Set(store::Kennung, "ABCDEF");
    // The first byte of a field is its length. Setting it to 3 leaves "ABC" counted and "DEF"
    // behind it, so "CD", which runs over the counted end, must not be found.
    card.raw[store::kLayout[store::Kennung].offset] = 3;
    EXPECT_TRUE(store::FieldContains(card.raw.data(), store::Kennung, "ABC"));
    EXPECT_FALSE(store::FieldContains(card.raw.data(), store::Kennung, "CD"));
}

TEST(SearchMatch, FieldNumbersOfTheMenus) {
    store::Field expected[] = {store::ModellNr, store::Kennung, store::Bezeichnung,
                               store::Hersteller, store::KatalogNr};
    for (int n = 1; n <= 5; ++n) {
        store::Field f;
        // An ASSERT, because f has no value when the number is refused and the next line would
        // read it.
        ASSERT_TRUE(kt::SearchFieldOf(n, f));
        EXPECT_EQ(f, expected[n - 1]) << n;
    }
    store::Field f;
    EXPECT_FALSE(kt::SearchFieldOf(0, f));
    EXPECT_FALSE(kt::SearchFieldOf(6, f));
}

TEST_F(Search, DialogShowsTitleBoxAndEditor) {
    OpenNew(kttest::NumberedCards(3), 0);
    // Taken after the card is drawn and before the search, so the comparison at the end shows that
    // title, box and editor are all taken away again.
    auto before = scr::Vid().cells;
    rec.Keys({scr::kEsc});
    kt::SearchByField(app, 3);
    ASSERT_EQ(rec.shown.size(), 1u);
    const auto& f = rec.shown[0];
    EXPECT_EQ(scr::ScreenRow(f, 1).substr(34, 9), " SUCHEN  ");
    EXPECT_EQ(f.cells[34].attr, Attr(app.Tit));
    // Cells count from 0, columns and rows from 1: column 20 in row 10 is (10 - 1) * 80 + 19. 0xDA
    // and 0xD9 are the upper left and lower right corners of a single frame.
    EXPECT_EQ(f.cells[(10 - 1) * 80 + 19].ch, 0xDA) << "box corner at (20, 10)";
    EXPECT_EQ(f.cells[(14 - 1) * 80 + 60].ch, 0xD9) << "box corner at (61, 14)";
    std::string row11 = scr::ScreenRow(f, 11);
    EXPECT_NE(row11.find("│             Suchbegriff:"), std::string::npos);
    EXPECT_EQ(f.cells[(13 - 1) * 80 + 21].attr, Attr(0, 3)) << "editor field at (22, 13)";
    EXPECT_EQ(f.cells[(13 - 1) * 80 + 21 + 37].attr, Attr(0, 3)) << "38 cells wide";
    EXPECT_EQ(f.cells[(13 - 1) * 80 + 21 + 38].attr, Attr(0, 7));
    // Esc: the screen comes back as it was, nothing else happens.
    EXPECT_TRUE(scr::Vid().cells == before);
}

TEST_F(Search, MatchesAtTwoAndSevenWithYesYes) {
    // The current card is 5 at the start, yet the first stop is card 2: the search begins at card
    // 0, not at the current card.
    OpenNew(Cards(10, {{2, "OmniBus 2"}, {7, "Bus 7"}}), 5);
    Word("Bus");
    // Two answers for the two matches, then Enter for the message at the end.
    rec.Keys({'j', 'j', scr::kEnter});
    kt::SearchByField(app, 3);

    auto stops = Stops();
    ASSERT_EQ(stops.size(), 2u);
    const auto& first = rec.shown[stops[0]];
    EXPECT_EQ(scr::ScreenRow(first, 6),
              "│ Bus                            │ │       3 von allen │ │ alle von      3   │  ");
    EXPECT_EQ(scr::ScreenRow(first, 5).substr(0, 3), "│");
    // Card 2 gives 17 * 3 / 10 = 5.10, so five cells are full when the question comes.
    EXPECT_NE(scr::ScreenRow(first, 5).find("│ █████▓▓▓▓▓▓▓▓▓▓▓▓ │"), std::string::npos);
    // substr counts bytes: 3 for the frame character in UTF-8, 14 for the label with its blanks, 2
    // for "M2".
    EXPECT_EQ(scr::ScreenRow(first, 10).substr(0, 3 + 14 + 2), "║ Modell-Nr..: M2")
        << "card 2 shown";
    const auto& second = rec.shown[stops[1]];
    EXPECT_NE(scr::ScreenRow(second, 6).find("│       8 von allen │ │ alle von      8   │"),
              std::string::npos);
    EXPECT_EQ(scr::ScreenRow(second, 10).substr(0, 3 + 14 + 2), "║ Modell-Nr..: M7");
    // The end: the message, then the displays at rest; card 7 stays.
    ASSERT_FALSE(rec.shown.empty());
    EXPECT_NE(scr::ScreenRow(rec.shown.back(), 12).find("Begriff nicht (mehr) gefunden !"),
              std::string::npos);
    // The bar is still full while the message stands; the reset follows once it is closed.
    EXPECT_NE(scr::ScreenRow(rec.shown.back(), 5).find("█████████████████"), std::string::npos);
    EXPECT_EQ(app.CurrentCard, 7);
    EXPECT_EQ(Text(3, 6, 30), std::string(30, ' '));
    EXPECT_EQ(Text(60, 5, 17), kRestBar);
    EXPECT_EQ(Text(69, 6, 6), "     0");
    // The card number display is not part of the reset: it keeps card 7, counted from 1.
    EXPECT_EQ(Text(39, 6, 6), "     8");
    EXPECT_EQ(rec.Pending(), 0u);
}

TEST_F(Search, TheResetBlanksTheCellLeftOfTheBar) {
    // 40 cards: the first cards fill column 59, left of the bar (m = 0); the
    // reset after the search takes that cell back too, in frame colours.
    OpenNew(Cards(40, {}), 0);
    Word("nirgends");
    rec.Keys({scr::kEnter});
    // Card 0 gives 17 * 1 / 40 = 0.425, so m = 0; card 1 with 0.85 is already at m = 1 and leaves
    // column 59 full until the reset.
    kt::SearchByField(app, 3);
    ASSERT_FALSE(rec.shown.empty());
    EXPECT_NE(scr::ScreenRow(rec.shown.back(), 12).find("Begriff nicht (mehr) gefunden !"),
              std::string::npos);
    EXPECT_EQ(Text(58, 5, 21), "│ " + kRestBar + " │");
    EXPECT_EQ(AttrAt(59, 5), Attr(1, 7));
}

TEST_F(Search, NoAtTheFirstMatchKeepsThatCardAndResets) {
    OpenNew(Cards(10, {{2, "Bus 2"}, {7, "Bus 7"}}), 9);
    Word("Bus");
    // One key for two matches: 'n' ends the search at card 2, so card 7 is not reached and no
    // message waits for Enter.
    rec.Keys({'n'});
    kt::SearchByField(app, 3);
    EXPECT_EQ(Stops().size(), 1u);
    EXPECT_EQ(rec.Pending(), 0u) << "no message after no";
    EXPECT_EQ(app.CurrentCard, 2);
    EXPECT_EQ(Text(16, 11, 5), "Bus 2");
    EXPECT_EQ(Text(3, 6, 30), std::string(30, ' '));
    EXPECT_EQ(Text(60, 5, 17), kRestBar);
    EXPECT_EQ(Text(69, 6, 6), "     0");
    EXPECT_EQ(AttrAt(60, 5), Attr(1, 7));
}

TEST_F(Search, EscOrAnEmptyWordReturnsAtOnce) {
    // No count file, no card file: any scan would fail at once.
    app.WorkFile = "FEHLT.KTD";
    kt::DrawMainScreen(app);
    auto before = scr::Vid().cells;
    // The count must be the same after the three calls: not one file operation may come in
    // between.
    long ops = host::sys::OperationCount();
    rec.Type("Bus");
    rec.Keys({scr::kEsc});
    kt::SearchByField(app, 1);
    rec.Keys({scr::kEnter});
    kt::SearchByField(app, 1);
    rec.Type("X");
    // Ctrl-Y clears the typed X and Down ends the editor, so what counts is the word left at the
    // end and not what was typed before.
    rec.Keys({scr::kCtrlY, scr::kDown});
    kt::SearchByField(app, 1);
    EXPECT_EQ(host::sys::OperationCount(), ops);
    EXPECT_TRUE(scr::Vid().cells == before);
    EXPECT_EQ(rec.Pending(), 0u);
}

TEST_F(Search, AnyOtherEndKeyStartsTheSearch) {
    OpenNew(kttest::NumberedCards(3), 0);
    // F2 ends the editor here in place of Enter; "M1" is then sought in the Modell-Nr, and 'n'
    // leaves card 1 current.
    Word("M1", scr::kF2);
    rec.Keys({'n'});
    kt::SearchByField(app, 1);
    EXPECT_EQ(app.CurrentCard, 1);
}

TEST_F(Search, ThirtyEightCharactersAreSearchedWhole) {
    const std::string word = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkl";  // 38
    ASSERT_EQ(word.size(), 38u);
    // The field holds the first 27 characters of the word: not a match.
    OpenNew(Cards(4, {{1, word.substr(0, 27)}}), 0);
    // A word cut down to the 27 characters in the field would find card 1, so a run without stops
    // shows that all 38 are compared. The display row takes the first 30.
    Word(word);
    rec.Keys({scr::kEnter});
    kt::SearchByField(app, 3);
    EXPECT_EQ(Stops().size(), 0u);
    const auto& msg = rec.shown.back();
    EXPECT_NE(scr::ScreenRow(msg, 12).find("Begriff nicht (mehr) gefunden !"), std::string::npos);
    std::string shown = "│ " + word.substr(0, 30) + " │";
    EXPECT_EQ(scr::ScreenRow(msg, 6).substr(0, shown.size()), shown);
    EXPECT_EQ(app.CurrentCard, 0);
}

TEST_F(Search, CaseAndUmlautsAsTyped) {
    kttest::MakeDatabase("AUTOS.KTD", Cards(7, {{1, "Bus"},
                                                {2, "Omnibus"},
                                                {3,
                                                 "K\x84"
                                                 "fer"},
                                                {4, "OmniBus"},
                                                {5,
                                                 "K\x8E"
                                                 "FER"},
                                                {6, "Bus "}}));
    struct Case {
        std::string word;
        std::vector<int> stops;
    } cases[] = {
        {"bus", {2}},
        {"Bus", {1, 4, 6}},
        {"Bus ", {6}},
        {" Bus", {}},
        {"K\x84"
         "fer",
         {3}},
        {"\x84", {3}},
        {"\x8E", {5}},
        {"KAFER", {}},
    };
    for (const Case& c : cases) {
        Open("AUTOS.KTD", 0);
        Word(c.word);
        // One 'j' per expected match, then Enter for the message. A match too many or too few
        // shows in seen or in the keys left over.
        for (std::size_t k = 0; k < c.stops.size(); ++k) rec.Keys({'j'});
        rec.Keys({scr::kEnter});
        kt::SearchByField(app, 3);
        std::vector<int> seen;
        for (std::size_t f : Stops()) {
            std::string counter;
            // Columns 39 to 44 hold the card number counted from 1. atoi skips the blanks in
            // front, and taking off 1 gives the card's index.
            for (int col = 39; col <= 44; ++col)
                counter += static_cast<char>(rec.shown[f].At(col, 6).ch);
            seen.push_back(std::atoi(counter.c_str()) - 1);
        }
        EXPECT_EQ(seen, c.stops) << c.word;
        EXPECT_EQ(rec.Pending(), 0u) << c.word;
    }
}

TEST_F(Search, NoDatabaseAndEmptyDatabase) {
    app.WorkFile.clear();
    kt::DrawMainScreen(app);
    // This Enter closes the message; no word is asked for, which the single recorded frame shows.
    rec.Keys({scr::kEnter});
    kt::SearchByField(app, 1);
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_NE(scr::ScreenRow(rec.shown[0], 12).find("Keine Datei definiert."), std::string::npos);

    // A database without cards has no card file to read.
    kttest::WriteFile("LEER.DAT", "-1\r\n");
    app.WorkFile = "LEER.KTD";
    app.CurrentCard = -1;
    // Drops the frames of the first half, so that back() belongs to this search.
    rec.shown.clear();
    Word("X");
    rec.Keys({scr::kEnter});
    kt::SearchByField(app, 1);
    EXPECT_NE(scr::ScreenRow(rec.shown.back(), 12).find("Begriff nicht (mehr) gefunden !"),
              std::string::npos);
    EXPECT_EQ(app.CurrentCard, -1);
}

TEST_F(Search, FlushesAtABoundedRateNotPerCard) {
    kttest::MakeDatabase("VIELE.KTD", kttest::NumberedCards(5000));
    Open("VIELE.KTD", 0);
    // Counting starts after the database is open. A flush for each card would give at least 5000;
    // the limit of 200 also has to cover the dialog, the typing and the message.
    rec.presents = 0;
    Word("nirgends");
    rec.Keys({scr::kEnter});
    kt::SearchByField(app, 3);
    EXPECT_LT(rec.presents, 200);
    EXPECT_EQ(Text(69, 6, 6), "     0");
}

// The search as a card-by-card run does it: each card read on its own, the
// bar and counter drawn from printf's two-decimal text.
void CardByCardSearch(App& app, store::Field f) {
    dlg::EditResult r = kt::AskForWord(app, kt::WordTitle::Suchen);
    if (r.key == 27 || r.text.empty()) return;
    int fore = app.Frame().fore, back = app.Frame().back;
    scr::WriteAt(3, 6, fore, back, r.text.substr(0, 30));
    int32_t last = store::ReadLastCard(app.WorkFile);
    auto reset = [&] {
        scr::WriteAt(59, 5, fore, back, " " + std::string(17, '\xB2'));
        scr::WriteAt(69, 6, fore, back, "     0");
        scr::WriteAt(3, 6, fore, back, std::string(30, ' '));
    };
    for (int32_t i = 0; i <= last; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", 17.0 * (i + 1) / (last + 1));
        const char* dot = std::strchr(buf, '.');
        // The first decimal of the rounded text decides: "2.50" gives 2 + 1, "8.49" stays 8.
        int m = std::atoi(buf) + (dot[1] >= '5' ? 1 : 0);
        // Up to 18 cards each call fills from column 60. With 19 or more a card adds less than one
        // cell to x, so the marker moves by at most one column and a single cell leaves no gap.
        for (int c = last > 17 ? 59 + m : 60; c <= 59 + m; ++c) scr::WriteAt(c, 5, 14, 0, "\xDB");
        std::snprintf(buf, sizeof buf, "%6d", i + 1);
        scr::WriteAt(69, 6, fore, back, buf);
        // Bar and counter are drawn before the slot is read, so a read error leaves the number of
        // the failing card on the screen.
        store::CardRecord card = store::ReadCardSlot(app.WorkFile, i);
        if (card.Get(f).find(r.text) != std::string_view::npos) {
            app.CurrentCard = i;
            kt::ShowCard(app);
            int answer = 0;
            dlg::AskYesNo(app.Msgw, answer, " Wollen Sie die Suche fortsetzen ? ", dlg::Layout::A);
            // Any answer but 1, so Esc as well as no, ends the search without the message.
            if (answer != 1) {
                reset();
                return;
            }
        }
    }
    dlg::ShowMessage(app.Msgw, "Begriff nicht (mehr) gefunden !");
    reset();
}

TEST_F(Search, EveryStopAsTheCardByCardRunShowsIt) {
    // 3000 cards: more than one block of the card file; matches on both
    // sides of the block edge (1024 cards a block) and at the last card.
    std::vector<std::pair<int, std::string>> hits;
    for (int i : {0, 1, 28, 29, 1023, 1024, 2047, 2999})
        hits.push_back({i, "Bus " + std::to_string(i)});
    kttest::MakeDatabase("GROSS.KTD", Cards(3000, hits));
    kttest::MakeDatabase("KLEIN.KTD", Cards(10, {{0, "Bus"}, {4, "Bus"}, {9, "Bus"}}));

    struct Case {
        std::string file;
        std::vector<int> answers;
    } cases[] = {
        {"GROSS.KTD", {'j', 'j', 'j', 'j', 'j', 'j', 'j', 'j', scr::kEnter}},
        {"GROSS.KTD", {'j', 'j', 'j', 'j', 'n'}},
        {"KLEIN.KTD", {'j', 'j', 'j', scr::kEnter}},
        {"KLEIN.KTD", {'j', scr::kEsc}},
    };
    // The second GROSS case says no at the fifth match, card 1023, the last one of the first
    // block; the second KLEIN case ends with Esc at card 4.
    for (std::size_t part : kPartSizes)
        for (const Case& c : cases) {
            ScanParts parts(part);
            // Index 0 is the card-by-card run, index 1 the run of SearchByField.
            std::vector<scr::Video> frames[2];
            std::array<scr::Cell, 2000> end[2];
            int32_t current[2];
            for (int run = 0; run < 2; ++run) {
                Open(c.file, 5);
                Word("Bus");
                rec.Keys(c.answers);
                if (run == 0)
                    CardByCardSearch(app, store::Bezeichnung);
                else
                    kt::SearchByField(app, 3);
                EXPECT_EQ(rec.Pending(), 0u);
                frames[run] = rec.shown;
                end[run] = scr::Vid().cells;
                current[run] = app.CurrentCard;
            }
            // The loops below index both lists with the same k, so they may run only when the
            // sizes agree.
            ASSERT_EQ(frames[0].size(), frames[1].size()) << c.file;
            for (std::size_t k = 0; k < frames[0].size(); ++k)
                for (int row = 1; row <= 25; ++row)
                    ASSERT_EQ(scr::ScreenRow(frames[1][k], row), scr::ScreenRow(frames[0][k], row))
                        << c.file << " frame " << k << " row " << row;
            // The rows above name a difference in text by frame and row; this comparison of whole
            // cells adds the colours.
            for (std::size_t k = 0; k < frames[0].size(); ++k)
                EXPECT_TRUE(frames[0][k].cells == frames[1][k].cells)
                    << "attributes of " << c.file << " frame " << k;
            EXPECT_TRUE(end[0] == end[1]) << c.file;
            EXPECT_EQ(current[0], current[1]);
        }
}

TEST_F(Search, ACardFileTooShortEndsWhereTheCardByCardRunEnds) {
    kttest::MakeDatabase("KURZ.KTD", Cards(3000, {{5, "Bus"}}));
    // The count says 3000 cards, the card file holds 2500 and half a slot.
    std::filesystem::resize_file("KURZ.KTD", 2500 * 1024 + 300);
    for (int run = 0; run < 3; ++run) {
        // Run 0 is the card-by-card run, run 1 the search with its own part size, run 2 the search
        // in parts of three cards.
        ScanParts parts(run == 2 ? 3 * 1024 : 0);
        Open("KURZ.KTD", 0);
        Word("Bus");
        // Answers the match on card 5, after which the search runs on into the missing cards.
        rec.Keys({'j'});
        try {
            if (run == 0)
                CardByCardSearch(app, store::Bezeichnung);
            else
                kt::SearchByField(app, 3);
            ADD_FAILURE() << "no read error";
        } catch (const host::DosError& e) {
            EXPECT_EQ(e.code(), 100);
        }
        // 2501 is card 2500 counted from 1. A scan that reads ahead may meet the short end sooner,
        // but the error must not come out before the cards in front of it have been counted on the
        // screen.
        EXPECT_EQ(Text(69, 6, 6), "  2501") << run;
    }
}

}  // namespace
