// The card view: the marker rule of the position bar, what ShowCard puts on
// the main screen, and paging at the ends of the database.
#include <gtest/gtest.h>

#include <cstdio>

#include "main/cards/cardview.h"
#include "main/cards/commands.h"
#include "main/cards/position_marker.h"
#include "main/shell/mainscreen.h"
#include "support/main_screen.h"

namespace {

using kttest::MakeDatabase;
using kttest::NumberedCards;
using scr::Attr;

TEST(CardsMarker, OffsetFollowsTheTwoDecimalText) {
    struct Case {
        int32_t current, last;
        int m;  // marker column 37 + m
    } cases[] = {
        {0, 99, 0},                                   // x = 0.17
        {2, 99, 1},                                   // x = 0.51
        {99, 99, 17},                                 // x = 17.00
        {0, 0, 17},                                   // one card
        {49, 99, 9},                                  // x = 8.50
        {28, 999, 0},                                 // x = 0.493: "0.49"
        {29, 999, 1},                                 // x = 0.51
        {0, 200000, 0},                               // a full database
        {200000, 200000, 17}, {9, 9, 17}, {0, 9, 2},  // x = 1.70
    };
    for (const auto& c : cases)
        EXPECT_EQ(kt::MarkerOffset(c.current, c.last), c.m) << c.current << " of " << c.last;

    // Rounding to two decimals comes first: 2.496 is "2.50", so m = 3.
    EXPECT_EQ(kt::TwoDecimals(2.496), "2.50");
    EXPECT_EQ(kt::MarkerOffsetOfValue(2.496), 3);
    EXPECT_EQ(kt::MarkerOffsetOfValue(2.494), 2);
    EXPECT_EQ(kt::MarkerOffsetOfValue(0.499), 1);
    EXPECT_EQ(kt::MarkerOffsetOfText("16.49"), 16);
    EXPECT_EQ(kt::MarkerOffsetOfText("16.50"), 17);
    EXPECT_EQ(kt::MarkerOffsetOfText("0.17"), 0);
}

class CardsView : public kttest::MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        app.WorkFile = kttest::kWorkFile;
    }
    scr::HeadlessTerminal& peek = term;
};

// A card with every field filled, the text telling the field.
store::CardRecord FullCard() {
    store::CardRecord c;
    const std::string_view texts[] = {
        "MN-123456789",  "KENN-12",      "Omnibus O 321 H", "1957",
        "Diesel",        "180 PS",       "5-Gang",          "1:87",
        "12,5",          "2,5",          "elfenbein/rot",   "Technik eins",
        "Technik zwei",  "Technik drei", "Technik vier",    "Technik fünf"_cp,
        "Technik sechs", "Wiking",       "KAT-42",          "Spiegel"};
    for (int f = 0; f < store::kFieldCount; ++f) c.Set(static_cast<store::Field>(f), texts[f]);
    return c;
}

TEST_F(CardsView, ShowCardFillsTheFormPositionCounterAndMark) {
    auto cards = NumberedCards(100);
    cards[2] = FullCard();
    OpenNew(cards, 2, {0, 0, 1});

    EXPECT_EQ(Row(10),
              "║ Modell-Nr..: MN-123456789 Kennung: KENN-12                                   ║");
    EXPECT_EQ(Row(11),
              "║ Bezeichnung: Omnibus O 321 H             ┌─Technische Daten:───────────────┐ ║");
    EXPECT_EQ(Row(12),
              "║ Baujahr....: 1957                        │Technik eins                     │ ║");
    EXPECT_EQ(Row(16),
              "║                                          │Technik fünf                     │ ║");
    EXPECT_EQ(Row(17),
              "║ Getriebe...: 5-Gang                      │Technik sechs                    │ ║");
    EXPECT_EQ(Row(18),
              "║ Maßstab....: 1:87                        └─────────────────────────────────┘ ║");
    EXPECT_EQ(Row(19),
              "║ Länge......: 12,5                        Hersteller.: Wiking                 ║");
    EXPECT_EQ(Row(21),
              "║ Farbe......: elfenbein/rot               Ersatzteile: Spiegel                ║");
    // Values in the frame colours, the cleared rest of a value area in 0 on 7.
    EXPECT_EQ(AttrAt(16, 10), Attr(1, 7));
    EXPECT_EQ(AttrAt(57, 21), Attr(1, 7));
    EXPECT_EQ(AttrAt(40, 11), Attr(0, 7));

    // Card 3 of 100: x = 0.51, the marker on column 38 in yellow on black.
    EXPECT_EQ(Text(36, 5, 21), "│ █▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ │");
    EXPECT_EQ(AttrAt(38, 5), Attr(14, 0));
    EXPECT_EQ(AttrAt(39, 5), Attr(1, 7));
    EXPECT_EQ(Text(39, 6, 16), "     3 von allen");
    EXPECT_EQ(AttrAt(44, 6), Attr(1, 7));
    // Marked: " GEMERKT " on the top edge in the title colours.
    EXPECT_EQ(Text(33, 9, 13), "══ GEMERKT ══");
    EXPECT_EQ(AttrAt(35, 9), Attr(app.Tit));

    // The next card is unmarked and shorter: the edge is back, old values are gone.
    kt::NextCard(app);
    EXPECT_EQ(app.CurrentCard, 3);
    EXPECT_EQ(Text(33, 9, 13), "═════════════");
    EXPECT_EQ(AttrAt(35, 9), Attr(1, 7));
    EXPECT_EQ(Row(10),
              "║ Modell-Nr..: M3           Kennung:                                           ║");
    EXPECT_EQ(Row(19),
              "║ Länge......:                             Hersteller.:                        ║");
    EXPECT_EQ(Text(39, 6, 16), "     4 von allen");
    EXPECT_EQ(Text(36, 5, 3), "│ █") << "x = 0.68: still m = 1";

    // The last card puts the marker on the last cell of the bar.
    app.CurrentCard = 99;
    kt::ShowCard(app);
    EXPECT_EQ(Text(36, 5, 21), "│ ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓█ │");
    EXPECT_EQ(Text(39, 6, 16), "   100 von allen");
    EXPECT_EQ(peek.beeps, 0);
}

TEST_F(CardsView, TheMarkerLeftOfTheBarGoesWhenItMovesOn) {
    // 100 cards: card 0 puts the marker on column 37, left of the bar; card 2
    // on column 38. Each redraw of the bar blanks column 37 in frame colours.
    OpenNew(NumberedCards(100), 0);
    EXPECT_EQ(Text(36, 5, 21), "│█▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ │");
    EXPECT_EQ(AttrAt(37, 5), Attr(14, 0));
    app.CurrentCard = 2;
    kt::ShowCard(app);
    EXPECT_EQ(Text(36, 5, 21), "│ █▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ │");
    EXPECT_EQ(AttrAt(37, 5), Attr(1, 7));

    // The same bar, drawn by a new card's entry screen (the marker at the end).
    app.CurrentCard = 0;
    kt::ShowCard(app);
    kt::DrawPositionBar(app, 17);
    EXPECT_EQ(Text(36, 5, 21), "│ ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓█ │");
    EXPECT_EQ(AttrAt(37, 5), Attr(1, 7));
}

TEST_F(CardsView, MonochromeMarkerIsABlankInLightGreyOnBlack) {
    scr::HeadlessTerminal mono(false);
    scr::SetTerminal(&mono);
    kt::SetDefaults(app, 7);
    app.Monochrome = true;
    app.WorkFile = "AUTOS.KTD";
    MakeDatabase(app.WorkFile, NumberedCards(1), {1});
    kt::DrawMainScreen(app);
    kt::ShowCard(app);
    EXPECT_EQ(Text(36, 5, 21), "│ ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓  │");
    EXPECT_EQ(AttrAt(54, 5), Attr(7, 0));
    EXPECT_EQ(AttrAt(16, 10), Attr(0, 7));
    EXPECT_EQ(AttrAt(35, 9), Attr(0, 7)) << "title colours of a monochrome screen";
}

TEST_F(CardsView, PagingStopsAtBothEnds) {
    OpenNew(NumberedCards(3), 2);
    kt::NextCard(app);
    EXPECT_EQ(app.CurrentCard, 2) << "the last card stays";
    EXPECT_EQ(peek.beeps, 1);
    EXPECT_EQ(Text(16, 10, 2), "M2");

    kt::FirstCard(app);
    EXPECT_EQ(app.CurrentCard, 0);
    EXPECT_EQ(Text(16, 10, 2), "M0");
    auto before = scr::Vid().cells;
    kt::PreviousCard(app);
    kt::FirstCard(app);
    EXPECT_EQ(app.CurrentCard, 0);
    EXPECT_EQ(peek.beeps, 1) << "no beep on card 0";
    EXPECT_TRUE(scr::Vid().cells == before);

    kt::NextCard(app);
    EXPECT_EQ(Text(16, 10, 2), "M1");
    kt::ShowLastCard(app);
    EXPECT_EQ(app.CurrentCard, 2);
    EXPECT_EQ(Text(16, 10, 2), "M2");
    // Already on the last card: nothing at all, not even a redraw.
    scr::WriteAt(16, 10, 1, 7, "xx");
    kt::ShowLastCard(app);
    EXPECT_EQ(Text(16, 10, 2), "xx");
    kt::PreviousCard(app);
    EXPECT_EQ(Text(16, 10, 2), "M1");
}

TEST_F(CardsView, DatabaseWithoutCardsBeepsAndStaysBeforeCardZero) {
    MakeDatabase(app.WorkFile, {});
    kt::DrawMainScreen(app);
    auto before = scr::Vid().cells;
    app.CurrentCard = 0;
    kt::ShowCard(app);
    EXPECT_EQ(app.CurrentCard, -1);
    EXPECT_EQ(peek.beeps, 1);
    kt::NextCard(app);
    EXPECT_EQ(app.CurrentCard, -1);
    EXPECT_EQ(peek.beeps, 2);
    kt::PreviousCard(app);
    kt::FirstCard(app);
    kt::ShowLastCard(app);
    EXPECT_EQ(app.CurrentCard, -1);
    EXPECT_EQ(peek.beeps, 2);
    EXPECT_TRUE(scr::Vid().cells == before) << "the form is left as it was";
}

TEST_F(CardsView, MissingFilesAndNoDatabaseAreReported) {
    OpenNew(NumberedCards(5), 1);
    for (std::string missing : {"AUTOS.MAR", "AUTOS.DAT", "AUTOS.KTD"}) {
        SCOPED_TRACE(missing);
        MakeDatabase(app.WorkFile, NumberedCards(5));
        std::remove(missing.c_str());
        app.CurrentCard = 3;
        peek.presented.clear();
        peek.Keys({scr::kEnter});
        auto before = scr::Vid().cells;
        kt::ShowCard(app);
        EXPECT_TRUE(kttest::Saw(peek.presented, "Datei konnte nicht gefunden werden !", 12));
        EXPECT_EQ(app.CurrentCard, 0);
        EXPECT_EQ(app.WorkFile, "AUTOS.KTD");
        EXPECT_TRUE(scr::Vid().cells == before) << "the form keeps what it showed";
    }

    app.WorkFile.clear();
    for (auto command : {kt::ShowCard, kt::ShowLastCard, kt::NextCard}) {
        peek.presented.clear();
        peek.Keys({scr::kEnter});
        command(app);
        EXPECT_TRUE(kttest::Saw(peek.presented, "Keine Datei definiert.", 12));
        EXPECT_EQ(peek.Pending(), 0u);
    }
}

TEST_F(CardsView, ClearCardFieldsBlanksTheValueAreasOnly) {
    kt::DrawMainScreen(app);
    for (int r = 10; r <= 21; ++r) scr::WriteAt(2, r, 14, 4, std::string(78, 'x'));
    kt::ClearCardFields(app);
    // Value areas: blank in 0 on 7; everything else untouched.
    EXPECT_EQ(Text(2, 10, 78), std::string(14, 'x') + std::string(12, ' ') + std::string(10, 'x') +
                                   std::string(12, ' ') + std::string(30, 'x'));
    EXPECT_EQ(Text(2, 11, 78), std::string(14, 'x') + std::string(27, ' ') + std::string(37, 'x'));
    EXPECT_EQ(Text(2, 12, 78),
              std::string(14, 'x') + std::string(27, ' ') + "xx" + std::string(33, ' ') + "xx");
    EXPECT_EQ(Text(2, 16, 78), std::string(43, 'x') + std::string(33, ' ') + "xx");
    EXPECT_EQ(Text(2, 19, 78), std::string(14, 'x') + std::string(27, ' ') + std::string(14, 'x') +
                                   std::string(22, ' ') + "x");
    EXPECT_EQ(AttrAt(16, 10), Attr(0, 7));
    EXPECT_EQ(AttrAt(15, 10), Attr(14, 4));
}

}  // namespace
