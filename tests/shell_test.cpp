// The main program's spine on a headless screen: main screen, menu bar,
// pull-down menus, dispatch, start and end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "frame/program.h"
#include "harness.h"
#include "main/shell/actions.h"
#include "main/shell/config.h"
#include "main/shell/mainloop.h"
#include "main/shell/mainscreen.h"
#include "main/shell/menus.h"
#include "main/shell/profile.h"

using namespace scr;
using kt::App;
using C = kt::Command;

// Adds nothing to ScreenTest but the name these tests are grouped under; term, dir, Row, Text and
// AttrAt come from the base.
class ShellScreen : public kttest::ScreenTest {};

TEST_F(ShellScreen, MainScreenRowsAreExact) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    const char* rows[] = {
        " PX-KARTOTHEK 1.0                                                               ",
        "                                                                                ",
        "┌────────────────────────────────┐ ┌───────────────────┐ ┌───────────────────┐  ",
        "│ Filterwörter                   │ │ Lfd. Karten-Nr.   │ │ Stand der Suche   │  ",
        "│                                │ │ ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ │ │ ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ │  ",
        "│                                │ │       0 von allen │ │ alle von      0   │  ",
        "└────────────────────────────────┘ └───────────────────┘ └───────────────────┘  ",
        "                                                                                ",
        "╔══════════════════════════════════════════════════════════════════════════════╗",
        "║ Modell-Nr..:              Kennung:                                           ║",
        "║ Bezeichnung:                             ┌─Technische Daten:───────────────┐ ║",
        "║ Baujahr....:                             │                                 │ ║",
        "║                                          │                                 │ ║",
        "║ Antrieb....:                             │                                 │ ║",
        "║ Motorleist.:                             │                                 │ ║",
        "║                                          │                                 │ ║",
        "║ Getriebe...:                             │                                 │ ║",
        "║ Maßstab....:                             └─────────────────────────────────┘ ║",
        "║ Länge......:                             Hersteller.:                        ║",
        "║ Breite.....:                             Katalognr..:                        ║",
        "║ Farbe......:                             Ersatzteile:                        ║",
        "╚══════════════════════════════════════════════════════════════════════════════╝",
        "════════════════════════════════════════════════════════════════════════════════",
        "    Datei  Karteikarte  Suchfunktionen  Markieren  Ausdrucken  Config  Ende     ",
        "                                                                                ",
    };
    // Screen rows count from 1, the array from 0. EXPECT lets the loop go on, so one run names
    // every row that differs.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(r), rows[r - 1]) << "row " << r;
    EXPECT_EQ(AttrAt(1, 1), Attr(0, 3)) << "title colours";
    EXPECT_EQ(AttrAt(1, 9), Attr(1, 7)) << "frame colours";
    EXPECT_EQ(AttrAt(1, 2), Attr(0, 7));
    // The columns of the first letters of the seven bar names, D of Datei in 5 to E of Ende in 72;
    // they are the hot letters and stand out in 15 on the bar's 7.
    for (int col : {5, 12, 25, 41, 52, 64, 72}) EXPECT_EQ(AttrAt(col, 24), Attr(15, 7)) << col;
    EXPECT_EQ(AttrAt(6, 24), Attr(1, 7));
}

TEST_F(ShellScreen, MonochromeScreenUsesShadesAndPlainBars) {
    App app = kttest::ColourApp();
    kt::SetDefaults(app, 7);
    app.Monochrome = true;
    kt::DrawMainScreen(app);
    EXPECT_EQ(Text(1, 2, 3), "▒▒▒");
    EXPECT_EQ(AttrAt(1, 2), Attr(7, 0));
    EXPECT_EQ(AttrAt(1, 23), Attr(7, 0));
    EXPECT_EQ(AttrAt(1, 24), Attr(7, 0));
    // The hot letter keeps its foreground 15 and takes the background of the bar, 0 here against 7
    // in colour.
    EXPECT_EQ(AttrAt(5, 24), Attr(15, 0));
    EXPECT_EQ(AttrAt(1, 9), Attr(0, 7));
    EXPECT_EQ(AttrAt(1, 1), Attr(0, 7));
}

TEST_F(ShellScreen, MenuBarMovesWrapsAndAnswersHotKeys) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    struct Case {
        int start;
        std::vector<int> keys;
        kt::Command result;
        int barItem;
    } cases[] = {
        {7, {kRight, kEnter}, C::DateiMenu, 1},
        {1, {kLeft, kEnter}, C::End, 7},
        {1, {kTab, ' ', kMouseRight, kEnter}, C::MarkierenMenu, 4},
        {3, {kCtrlP, kMouseLeft, kEnter}, C::DateiMenu, 1},
        {4, {kHome, kMouseLeftButton}, C::DateiMenu, 1},
        {4, {kEnd, kEnter}, C::End, 7},
        {5, {'d'}, C::DateiMenu, 5},
        {5, {'K'}, C::KarteikarteMenu, 5},
        {1, {kEsc, kMouseUp, kMouseDown, 'x', 'e'}, C::End, 1},
        {2, {kUp}, C::NextCard, 2},
        {2, {kDown}, C::PreviousCard, 2},
        {2, {kF3}, C::SelectDatabase, 2},
        {2, {kF2}, C::EditCard, 2},
        {2, {kIns}, C::NewCard, 2},
        {2, {kF4}, C::NewCard, 2},
        {2, {kDel}, C::DeleteCard, 2},
        {2, {kF8}, C::DeleteCard, 2},
        {2, {'+'}, C::MarkCard, 2},
        {2, {'-'}, C::UnmarkCard, 2},
        {2, {kF10}, C::About, 2},
        {4, {kF1}, C::BarHelp, 4},
    };
    // Arrows, Tab, blank and the sideways mouse codes step the item, with a wrap between 1 and 7:
    // from 1, Tab, blank and kMouseRight go to 2, 3, 4, and Enter gives MarkierenMenu. Hot
    // letters, function keys and Up or Down answer at once and leave the item where it is, as 'd'
    // does on item 5.
    for (const Case& c : cases) {
        app.BarItem = c.start;
        term.Keys(c.keys);
        EXPECT_EQ(kt::MenuBar(app), c.result);
        EXPECT_EQ(app.BarItem, c.barItem);
        // Nothing may be left over: the keys the bar ignores, such as Esc and 'x' in front of 'e',
        // are read as well, and no key is read past the one that answers.
        EXPECT_EQ(term.Pending(), 0u);
    }
    // The bar leaves the screen as it found it, with "HAUPTMENÜ" in the title.
    EXPECT_EQ(Text(35, 1, 9), "HAUPTMENÜ");
    EXPECT_EQ(Row(25), std::string(80, ' '));
    // Column 4 is the blank in front of Datei, the item of the bar's first stop; back in 1 on 7 it
    // shows that no highlight stays behind.
    EXPECT_EQ(AttrAt(4, 24), Attr(1, 7));
}

TEST_F(ShellScreen, MenuBarHighlightsItemAndShowsItsHelpLine) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    app.BarItem = 6;
    term.Keys({kEnter});
    // Look at the screen while the bar waits: the key is read after drawing.
    HeadlessTerminal peek;
    // Without this no frames are kept, and LastShown below would have nothing to return.
    peek.record = true;
    peek.Keys({kEnter});
    // From here the screen code takes its keys from peek and shows its frames there.
    SetTerminal(&peek);
    kt::MenuBar(app);
    const Video& shown = kttest::LastShown(peek);
    // Row 24 is plain ASCII, so byte 62 is column 63. The highlight takes in the blank on each
    // side of the name.
    EXPECT_EQ(ScreenRow(shown, 24).substr(62, 8), " Config ");
    EXPECT_EQ(shown.At(63, 24).attr, Attr(0, 3));
    // The text has 29 columns and 51 blanks fill the row to 80, so nothing of a longer help line
    // can stay behind it.
    EXPECT_EQ(ScreenRow(shown, 25), "Anpassung der Oberfläche etc." + std::string(51, ' '));
    EXPECT_EQ(shown.At(1, 25).attr, Attr(1, 7));
}

TEST_F(ShellScreen, PullDownMenusShowTheirWindowsEntriesAndHotLetters) {
    struct Case {
        int menu;
        int col;                                        // window column
        std::vector<std::pair<int, std::string>> rows;  // row, text from the window's column
        std::vector<std::pair<int, int>> hot;           // hot letters not on entry 1
        int firstRow, highlightCol;
    } cases[] = {
        {1,
         3,
         {{11, "┌────────────────────┐"},
          {12, "│       DATEI        │"},
          {13, "│────────────────────│"},
          {14, "│ Auswählen       F3 │"},
          {20, "│ OS Shell           │"},
          {21, "└────────────────────┘"}},
         {{5, 15}, {5, 20}},
         14,
         4},
        {2,
         25,
         {{15, "│   KARTEIKARTE   │"},
          {16, "│─────────────────│"},
          {17, "│ Editieren    F2 │"},
          {19, "│ Löschen  DEL,F8 │"},
          {21, "└─────────────────┘"}},
         {{27, 18}, {27, 20}},
         17,
         26},
        {3,
         42,
         {{11, "│         SUCHEN          │"},
          {18, "│ Vorwärts blättern     ▲ │"},
          {21, "│ Letzte Karte            │"}},
         {{50, 17}, {45, 19}, {44, 21}},
         13,
         43},
        {4,
         30,
         {{11, "│         MARKIEREN          │"},
          {22, "│ markierte -> datei         │"},
          {23, "└────────────────────────────┘"}},
         {{34, 15}, {38, 16}, {33, 19}},
         13,
         31},
        {5,
         9,
         {{13, "│       AUSDRUCKEN       │"}, {19, "│ Liste der markierten   │"}},
         {{17, 19}, {12, 16}},
         15,
         10},
        {6,
         56,
         {{13, "│     CONFIG       │"}, {19, "│ Menüschatten  √  │"}, {20, "│ Info             │"}},
         {{58, 16}, {58, 20}},
         15,
         57},
    };
    for (const Case& c : cases) {
        // Each menu gets a fresh screen, settings and terminal, so that no window or highlight of
        // the pass before can make a check come out right.
        ResetVideo();
        App app = kttest::ColourApp();
        kt::DrawMainScreen(app);
        HeadlessTerminal peek;
        peek.record = true;
        // Esc leaves the menu without a command; the last recorded frame still has the window
        // open.
        peek.Keys({kEsc});
        SetTerminal(&peek);
        EXPECT_EQ(kt::PullDownMenu(app, c.menu), C::None);
        // An ASSERT, because the checks below need at least one frame to look at.
        ASSERT_FALSE(peek.presented.empty());
        const Video& shown = kttest::LastShown(peek);
        for (auto& [row, text] : c.rows) {
            std::string got = ScreenRow(shown, row);
            // find gives a byte offset, while c.col is a screen column. Frame characters take
            // three bytes in UTF-8, so the column is turned into an offset of the same row first.
            // A text that is missing gives npos and fails too.
            EXPECT_EQ(got.find(text), kttest::Utf8Column(got, c.col))
                << "menu " << c.menu << " row " << row << ": " << got;
        }
        for (auto& [col, row] : c.hot) EXPECT_EQ(shown.At(col, row).attr, Attr(15, 3)) << c.menu;
        // Taken on entry 2, one row below the first: entry 1 holds the highlight and would not
        // show the plain menu colours.
        EXPECT_EQ(shown.At(c.col + 4, c.firstRow + 1).attr, Attr(0, 3))
            << "entry text in menu colours " << c.menu;
        EXPECT_EQ(shown.At(c.highlightCol, c.firstRow).attr, Attr(15, 0)) << "entry 1 highlighted";
        EXPECT_EQ(Text(1, 14, 1), "║") << "closing restores the screen";
        // peek ends with this pass of the loop, so the screen code must be turned back to term
        // before it is gone.
        SetTerminal(&term);
    }
}

TEST_F(ShellScreen, PullDownMenusAnswerKeysLikeTheTablesSay) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    struct Case {
        int menu;
        std::vector<int> keys;
        kt::Command result;
    } cases[] = {
        {4, {kUp, kEnter}, C::ExportMarked},
        {1, {kDown, kDown, kEnter}, C::ViewDirectory},
        {1, {kEnd, kDown, kEnter}, C::SelectDatabase},
        {3, {kEnd, kHome, kEnter}, C::SearchModellNr},
        {3, {'A'}, C::SearchKatalogNr},
        {3, {'u'}, C::PreviousCard},
        {4, {'C'}, C::MarkByModellNr},
        {4, {'e'}, C::MarkByKennung},
        {4, {'L'}, C::UnmarkAll},
        {2, {kF2}, C::EditCard},
        {2, {kIns}, C::NewCard},
        {2, {kF4}, C::NewCard},
        {2, {kDel}, C::DeleteCard},
        {2, {kF8}, C::DeleteCard},
        {6, {kF10, 'i'}, C::About},
        {5, {kMouseDown, kMouseDown, kMouseLeftButton}, C::PrintMarkedCards},
        {5, {kMouseUp, kMouseRightButton}, C::None},
        {6, {'m'}, C::ToggleShadow},
        {1, {kF2, 'x', 'o'}, C::OsShell},
    };
    // Up on the first entry goes to the last and Down on the last to the first: Up and Enter in
    // menu 4 give ExportMarked, End, Down and Enter in menu 1 SelectDatabase. A hot letter,
    // capital or small, chooses without Enter. Menu 2 also answers the card keys such as F2 and
    // Del, while F2 is passed over in menu 1.
    for (const Case& c : cases) {
        term.Keys(c.keys);
        EXPECT_EQ(kt::PullDownMenu(app, c.menu), c.result) << "menu " << c.menu;
        EXPECT_EQ(term.Pending(), 0u);
    }
}

// The mouse with its place on the bar: the pointer highlights the item it is
// over, a left click opens it, the wheel pages the cards.
TEST_F(ShellScreen, MenuBarFollowsThePointer) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    // Each item from the blank before its name to the blank after it.
    const int first[] = {4, 11, 24, 40, 51, 63, 71}, last[] = {10, 23, 39, 50, 62, 70, 76};
    // Three columns for each item: the blank before the name, its first letter and the blank after
    // it, so that both ends of the range are hit.
    for (int i = 0; i < 7; ++i)
        for (int col : {first[i], first[i] + 1, last[i]}) {
            // The bar starts on another item, 7 for Datei and 1 for the rest, so the right BarItem
            // can come from the click alone.
            app.BarItem = i == 0 ? 7 : 1;
            term.Click(col, 24);
            // BarEntries counts from 0, BarItem from 1.
            EXPECT_EQ(kt::MenuBar(app), kt::BarEntries()[i].command) << "click at " << col;
            EXPECT_EQ(app.BarItem, i + 1);
            EXPECT_EQ(term.Pending(), 0u) << "the release is waited for";
        }
    struct Case {
        const char* what;
        std::function<void(HeadlessTerminal&)> script;
        kt::Command result;
        int barItem;
    } cases[] = {
        {"move onto Markieren, Enter",
         [](auto& t) {
             t.MoveTo(45, 24);
             t.Keys({kEnter});
         },
         C::MarkierenMenu, 4},
        {"moving off the bar keeps the item",
         [](auto& t) {
             t.MoveTo(60, 24);
             t.MoveTo(60, 12);
             // Column 78 is to the right of Ende, whose range ends at 76, so item 5 from the move
             // to column 60 has to stay.
             t.MoveTo(78, 24);
             t.Keys({kEnter});
         },
         C::AusdruckenMenu, 5},
        {"clicks off the items and the right button do nothing",
         [](auto& t) {
             t.Click(2, 24);
             t.Click(78, 24);
             t.Click(20, 23);
             t.Click(20, 10);
             // Button 3 is the right one. Column 20 is on Karteikarte, where a left click would
             // open the item, so this press differs from that in the button alone.
             t.Press(20, 24, 3);
             t.Keys({kEnter});
         },
         C::KarteikarteMenu, 2},
        {"wheel up: next card", [](auto& t) { t.Wheel(true, 20, 12); }, C::NextCard, 2},
        {"wheel down: previous card", [](auto& t) { t.Wheel(false, 70, 24); }, C::PreviousCard, 2},
    };
    for (const Case& c : cases) {
        app.BarItem = 2;
        // The script queues its events here, and MenuBar reads them in the next line.
        c.script(term);
        EXPECT_EQ(kt::MenuBar(app), c.result) << c.what;
        EXPECT_EQ(app.BarItem, c.barItem) << c.what;
        term.Keys({kEsc});  // releases left over are read and ignored here
        // The bar ignores Esc and goes on waiting until the empty script throws. An event answered
        // too early would leave the case's Enter in the queue, and this call would return a
        // command instead of throwing.
        EXPECT_THROW(kt::MenuBar(app), ScriptExhausted) << c.what;
    }
}

TEST_F(ShellScreen, MenuBarPointerShowsTheHelpLine) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    app.BarItem = 1;
    HeadlessTerminal peek;
    peek.record = true;
    peek.MoveTo(45, 24);
    peek.Keys({kEsc});
    SetTerminal(&peek);
    // Esc does nothing on the bar, so MenuBar keeps waiting and the used-up script ends it. The
    // last frame then shows the bar as the pointer left it, with no command chosen.
    EXPECT_THROW(kt::MenuBar(app), ScriptExhausted);
    const Video& shown = kttest::LastShown(peek);
    // Markieren with its blanks takes columns 40 to 50, which are bytes 39 to 49 of this ASCII
    // row.
    EXPECT_EQ(ScreenRow(shown, 24).substr(39, 11), " Markieren ");
    EXPECT_EQ(shown.At(40, 24).attr, Attr(0, 3));
    EXPECT_EQ(shown.At(4, 24).attr, Attr(1, 7)) << "Datei no longer highlighted";
    EXPECT_EQ(ScreenRow(shown, 25), "Markierfunktionen" + std::string(63, ' '));
}

// In a pull-down menu the pointer highlights the entry it is over, a click
// chooses it, a click outside the window closes the menu and is read again
// by the bar.
TEST_F(ShellScreen, PullDownMenusFollowThePointer) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    // Datei: window 3-24 x 11-21, entries on rows 14-20.
    struct Case {
        const char* what;
        int menu;
        std::function<void(HeadlessTerminal&)> script;
        kt::Command result;
    } cases[] = {
        {"click on Löschen", 1, [](auto& t) { t.Click(10, 17); }, C::DeleteDatabase},
        {"click at the window's inner edges", 1, [](auto& t) { t.Click(4, 20); }, C::OsShell},
        {"click at the right inner edge", 1, [](auto& t) { t.Click(23, 14); }, C::SelectDatabase},
        {"move onto Directory, Enter", 1,
         [](auto& t) {
             // Rows 14 to 20 hold seven entries, so row 16 is the third, Directory. The pointer
             // moves the highlight and Enter takes what is highlighted.
             t.MoveTo(12, 16);
             t.Keys({kEnter});
         },
         C::ViewDirectory},
        {"moving out of the window keeps the entry", 1,
         [](auto& t) {
             t.MoveTo(12, 18);
             t.MoveTo(40, 18);
             t.MoveTo(12, 22);
             // Column 24 is the window's right frame. Row 15 has an entry, but the pointer is not
             // over it, so the highlight stays on row 18, Umbenennen.
             t.MoveTo(24, 15);
             t.Keys({kEnter});
         },
         C::RenameDatabase},
        {"clicks on title, separator and frame do nothing", 1,
         [](auto& t) {
             t.Click(10, 12);
             t.Click(10, 13);
             // Columns 3 and 24 are the side frames and row 21 the lower one. They belong to the
             // window, so a click there neither chooses an entry nor closes the menu.
             t.Click(3, 16);
             t.Click(24, 16);
             t.Click(10, 21);
             t.Keys({kEnter});
         },
         C::SelectDatabase},
        {"right button on an entry closes", 1, [](auto& t) { t.Press(10, 17, 3); }, C::None},
        {"wheel steps the entries", 5,
         [](auto& t) {
             // Two steps down and one up from entry 1 end on entry 2, PrintAllCards.
             t.Wheel(false, 20, 16);
             t.Wheel(false, 20, 16);
             t.Wheel(true, 20, 16);
             t.Keys({kEnter});
         },
         C::PrintAllCards},
        {"Markieren's last entry", 4, [](auto& t) { t.Click(40, 22); }, C::ExportMarked},
    };
    // The menu opens anew on entry 1 in each pass: after the clicks on title and frame, Enter
    // gives SelectDatabase, although the passes before it chose other entries.
    for (const Case& c : cases) {
        c.script(term);
        EXPECT_EQ(kt::PullDownMenu(app, c.menu), c.result) << c.what;
        EXPECT_EQ(term.Pending(), 0u) << c.what;
        term.Keys({kEsc});  // a right button's release
        EXPECT_THROW(kt::MenuBar(app), ScriptExhausted) << c.what;
    }

    // Outside the window: the menu closes, and the click still lands where
    // it was aimed: on Suchfunktionen it opens that item.
    term.Click(30, 24);
    EXPECT_EQ(kt::PullDownMenu(app, 1), C::None);
    // The click in column 30 is still queued. BarItem is set to 1 so that item 3, whose range is
    // columns 24 to 39, can come from the click alone.
    app.BarItem = 1;
    EXPECT_EQ(kt::MenuBar(app), C::SuchenMenu);
    EXPECT_EQ(term.Pending(), 0u);
    term.Click(50, 5);
    EXPECT_EQ(kt::PullDownMenu(app, 1), C::None);
    // BarItem is still 3 from the click before. The click at (50, 5) closes the menu and is then
    // passed over by the bar, so it takes this Enter to get an answer, and that is Suchfunktionen
    // again.
    term.Keys({kEnter});
    EXPECT_EQ(kt::MenuBar(app), C::SuchenMenu)
        << "off the bar's items the click does nothing there";
    EXPECT_EQ(Text(1, 14, 1), "║") << "closing restores the screen";
}

TEST_F(ShellScreen, PullDownPointerHighlightsTheEntryAndItsHelpLine) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    HeadlessTerminal peek;
    peek.record = true;
    // Column 20 lies inside the window, and row 18 is its fifth entry.
    peek.MoveTo(20, 18);
    peek.Keys({kEsc});
    SetTerminal(&peek);
    EXPECT_EQ(kt::PullDownMenu(app, 1), C::None);
    const Video& shown = kttest::LastShown(peek);
    // Column 4 is the first one inside the frame, one before the entry's text: the highlight
    // begins at the window's inner edge and not at the first letter.
    EXPECT_EQ(shown.At(4, 18).attr, Attr(15, 0)) << "Umbenennen highlighted";
    EXPECT_EQ(shown.At(4, 14).attr, Attr(0, 3)) << "Auswählen back in the menu colours";
    EXPECT_EQ(ScreenRow(shown, 25), "Aktuelle Datenbank umbenennen" + std::string(51, ' '));
}

TEST_F(ShellScreen, ShadowFollowsSchatten) {
    // The value 1 draws the shadow; 0 and 2 both go without it.
    for (int schatten : {1, 0, 2}) {
        ResetVideo();
        App app = kttest::ColourApp();
        app.Schatten = schatten;
        kt::DrawMainScreen(app);
        HeadlessTerminal peek;
        peek.record = true;
        peek.Keys({kEsc});
        SetTerminal(&peek);
        kt::PullDownMenu(app, 1);
        // Datei window: columns 3-24, rows 11-21; shadow columns 25-26 from row 12.
        const Video& shown = kttest::LastShown(peek);
        // Two truths are compared, so the same line asks for the shadow with 1 and for its absence
        // with the other values.
        EXPECT_EQ(shown.At(25, 15).attr == Attr(8, 0), schatten == 1) << schatten;
        SetTerminal(&term);
    }
}

TEST_F(ShellScreen, ConfigMenuShowsTheShadowMark) {
    App app = kttest::ColourApp();
    app.Schatten = 0;
    kt::DrawMainScreen(app);
    HeadlessTerminal peek;
    peek.record = true;
    peek.Keys({kEsc});
    SetTerminal(&peek);
    kt::PullDownMenu(app, 6);
    const Video& shown = kttest::LastShown(peek);
    // With Schatten at 0 the place of the mark is blank and the entry keeps its width, so the
    // frame on the right does not move.
    EXPECT_NE(ScreenRow(shown, 19).find("│ Menüschatten     │"), std::string::npos)
        << ScreenRow(shown, 19);
}

TEST_F(ShellScreen, DispatchSetsBarItemByTheTable) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    struct Case {
        kt::Command result;
        std::vector<int> keys;
        int before, after;
    } cases[] = {
        // Without a database every card command answers with a message box.
        {C::DateiMenu, {kEsc}, 5, 1},
        {C::ConfigMenu, {kEsc}, 2, 6},
        {C::SelectDatabase, {kEsc}, 4, 1},
        {C::EditCard, {kEnter}, 4, 2},
        {C::NewCard, {kEnter}, 4, 2},
        {C::DeleteCard, {kEnter}, 4, 2},
        {C::MarkCard, {kEnter}, 1, 4},
        {C::UnmarkCard, {kEnter}, 1, 4},
        {C::NextCard, {kEnter}, 1, 3},
        // Cursor up left CurrentCard at 1 (no database): cursor down goes back
        // and says so too; on card 0 it does nothing and the highlight stays.
        {C::PreviousCard, {kEnter}, 1, 3},
        {C::PreviousCard, {}, 5, 5},
        // F1 on the bar: the topic of the highlighted item, which stays.
        {C::BarHelp, {kEnter}, 4, 4},
        {C::About, {kEnter}, 5, 5},
        {C::End, {'n'}, 2, 7},
    };
    // One App goes through all the rows, so their order counts: the NextCard row leaves the
    // CurrentCard that the first PreviousCard row starts from, and that row leaves the one the
    // second needs.
    for (const Case& c : cases) {
        app.BarItem = c.before;
        term.Keys(c.keys);
        SCOPED_TRACE(static_cast<int>(c.result));
        // false tells the caller to go on. End answered with 'n' gives false too, although the
        // highlight has already moved to item 7.
        EXPECT_FALSE(kt::Dispatch(app, c.result));
        EXPECT_EQ(app.BarItem, c.after);
        EXPECT_EQ(term.Pending(), 0u);
    }
    // The capital letter is taken for yes as well; a confirmed End is what makes Dispatch return
    // true.
    term.Keys({'J'});
    EXPECT_TRUE(kt::Dispatch(app, C::End));
}

TEST_F(ShellScreen, EachCommandRunsItsOwnCode) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(6));
    struct Case {
        C command;
        std::string typed;  // a search word, ended with Enter; "n" stops at the find
        std::vector<int> keys;
        int32_t card;  // CurrentCard afterwards, from card 2
    } cases[] = {
        {C::None, "", {}, 2},
        {C::NextCard, "", {}, 3},
        {C::PreviousCard, "", {}, 1},
        {C::FirstCard, "", {}, 0},
        {C::LastCard, "", {}, 5},
        {C::SearchModellNr, "M4", {kEnter, 'n'}, 4},
        {C::SearchKennung, "M4", {kEnter, kEnter}, 2},  // not found: the message
        {C::SearchBezeichnung, "Karte 5", {kEnter, 'n'}, 5},
        {C::MarkCard, "", {}, 2},
        {C::MarkByBezeichnung, "Karte 4", {kEnter}, 2},
        {C::NextMarkedCard, "", {}, 4},
        {C::RenameDatabase, "", {kEsc}, 0},
        {C::DuplicateCard, "", {}, 6},
    };
    App app = kttest::ColourApp();
    app.WorkFile = "AUTOS.KTD";
    kt::DrawMainScreen(app);
    // Database and marks carry over from row to row: MarkCard marks card 2 and MarkByBezeichnung
    // card 4, so NextMarkedCard goes from 2 to 4. DuplicateCard stands last because it adds card
    // 6, while the LastCard row expects 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        // Each row starts from card 2, whatever the command before it left; a command that does
        // nothing by mistake then shows as 2.
        app.CurrentCard = 2;
        term.Type(c.typed);
        term.Keys(c.keys);
        kt::RunCommand(app, c.command);
        EXPECT_EQ(app.CurrentCard, c.card);
        EXPECT_EQ(term.Pending(), 0u);
    }
    // Set by the MarkCard row; the commands after it must leave the mark alone.
    EXPECT_EQ(store::ReadMark("AUTOS.KTD", 2), 1);
    EXPECT_EQ(store::ReadLastCard("AUTOS.KTD"), 6) << "card 2 duplicated";
}

// The build checks one row per command; that each row meant to run code
// has its code is seen here.
TEST(CommandTable, EveryCommandThatRunsHasItsCode) {
    // kCount comes after the last command, so a command added in front of it is checked here
    // without a change to the loop.
    for (int c = 0; c < static_cast<int>(C::kCount); ++c) {
        const kt::Action& a = kt::ActionOf(static_cast<C>(c));
        SCOPED_TRACE(c);
        EXPECT_EQ(a.command, static_cast<C>(c));
        // Both directions are asked for: a row with the route Runs must have code, and a row with
        // another route must have none.
        EXPECT_EQ(a.route == kt::Route::Runs, a.run != nullptr);
    }
}

TEST_F(ShellScreen, AboutBoxIsCentredWithTwoLinesOf43) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    HeadlessTerminal peek;
    peek.record = true;
    peek.Keys({kEnter});
    SetTerminal(&peek);
    kt::ShowAboutBox(app);
    const Video& shown = kttest::LastShown(peek);
    // The box takes columns 17 to 63, 47 in all: two for the frame, a blank on each side and 43
    // for the text. This line has 24 characters, which leaves 19 columns, 9 to the left and the
    // odd one more to the right.
    EXPECT_NE(ScreenRow(shown, 12).find("│          PX-KARTOTHEK Version 1.0           │"),
              std::string::npos)
        << ScreenRow(shown, 12);
    EXPECT_NE(ScreenRow(shown, 13).find("│   Kartei für Sammler von Modellfahrzeugen   │"),
              std::string::npos)
        << ScreenRow(shown, 13);
    EXPECT_NE(ScreenRow(shown, 11).find("┌───────────────────"), std::string::npos)
        << ScreenRow(shown, 11);
    EXPECT_NE(ScreenRow(shown, 17).find("└───────────────────"), std::string::npos)
        << ScreenRow(shown, 17);
    // (17, 11) and (63, 17) are opposite corners of the frame. Half of 17 + 63 is 40, which puts
    // the box in the middle of the 80 columns.
    EXPECT_EQ(shown.At(17, 11).attr, Attr(15, 3));
    EXPECT_EQ(shown.At(63, 17).attr, Attr(15, 3));
    EXPECT_EQ(shown.At(38, 16).attr, Attr(0, 7));
    EXPECT_NE(ScreenRow(shown, 16).find(" OK "), std::string::npos);
}

TEST_F(ShellScreen, EndSequenceWritesProfileRemovesPrintFilesAndSaysGoodbye) {
    kttest::WriteFile("tmp.bat", "x");
    kttest::WriteFile("druck.$%&", "x");
    kttest::WriteFile(
        "Kartotek.PRO",
        "PX-KARTEI 1.0   Profildatei\r\n.WORKFILE:\r\n.KARTE   :0\r\n.MENUFORE:14\r\n");
    // Right and Enter open a menu, Esc closes it, 'e' picks Ende on the bar and 'j' confirms the
    // question.
    term.Keys({kRight, kEnter, kEsc, 'e', 'j'});
    int code = frame::RunWithTerminal(
        term, [] { return kt::RunKtMain(); }, true);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(kttest::Exists("tmp.bat"));
    EXPECT_FALSE(kttest::Exists("druck.$%&"));
    std::string pro = kttest::ReadFile("Kartotek.PRO");
    // The profile above has four lines and the written one twelve, so what was missing at the
    // start is filled in at the end.
    EXPECT_EQ(std::count(pro.begin(), pro.end(), '\n'), 12);
    EXPECT_NE(pro.find(".MENUFORE:14\r\n"), std::string::npos)
        << "read at start, written at the end";
    // Missing lines read as 0: the message pair 0 on 0 would be unreadable,
    // so the default pair stays.
    const kt::App defaults = kttest::ColourApp();
    EXPECT_NE(pro.find(".MSGWFORE:" + std::to_string(defaults.Msgw.fore) +
                       "\r\n.MSGWBACK:" + std::to_string(defaults.Msgw.back) + "\r\n"),
              std::string::npos)
        << pro;
    EXPECT_EQ(Text(57, 23, 23), "bis zum nächsten Mal...");
    // The cursor is left at the start of row 24, just below the goodbye in row 23.
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 24);
    // The terminal is closed exactly once on the normal way out.
    EXPECT_EQ(term.closes, 1);
}

TEST_F(ShellScreen, ErrorWindowEndsWithTheErrorNumber) {
    kttest::WriteFile("Kartotek.PRO", "x\r\n.WORKFILE:\r\n");
    // The profile is written into a directory that vanished: a write error.
    term.Keys({'e', 'j', kF1, kEnter});
    // Made below the test's own directory, so that removing it later touches nothing else.
    std::string gone = dir.path() + "/weg";
    std::filesystem::create_directory(gone);
    int code = frame::RunWithTerminal(
        term,
        [&] {
            kt::App app;
            kt::StartUp(app);
            kt::MainLoop(app);
            // The profile goes into the current directory, so entering this one and then removing
            // it makes the write fail. It has to wait until MainLoop is done, because StartUp
            // reads the profile in the old place.
            std::filesystem::current_path(gone);
            std::filesystem::remove(gone);
            kt::EndProgram(app);
            return 0;
        },
        true);
    // Until this line the process stands in a directory that no longer exists, and a relative path
    // used by a later step would fail there.
    std::filesystem::current_path(dir.path());
    // The number of the error becomes the exit code; 2 is what DOS gives for a file not found.
    EXPECT_EQ(code, 2);
    EXPECT_EQ(term.Pending(), 0u) << "F1 is ignored, Enter closes the window";
}

// Where the main program starts: on the profile's card, on the card a print
// left in its job file (when that names the profile's database), and never
// past the last card.
TEST_F(ShellScreen, StartsOnTheCardPrintedFromAndNeverPastTheLast) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(5));
    kttest::MakeDatabase("LEER.KTD", {});
    struct Case {
        const char* what;
        std::string workFile;
        int32_t profileCard;
        std::string job;  // the job file, "" for none
        int32_t card;     // the current card after start
        std::string counter;
    } cases[] = {
        {"profile card", "AUTOS.KTD", 2, "", 2, "      3 von allen"},
        {"printed card", "AUTOS.KTD", 2, "AUTOS.KTD\r\n4\r\n2\r\n15\r\n3\r\n", 4,
         "      5 von allen"},
        {"printed card, name in other case", "AUTOS.KTD", 0, "autos.ktd\r\n1\r\n1\r\n15\r\n3\r\n",
         1, "      2 von allen"},
        {"job of another database", "AUTOS.KTD", 2, "ANDERE.KTD\r\n4\r\n1\r\n15\r\n3\r\n", 2,
         "      3 von allen"},
        {"damaged job", "AUTOS.KTD", 2, "AUTOS.KTD\r\nvier\r\n1\r\n15\r\n3\r\n", 2,
         "      3 von allen"},
        {"profile card past the end", "AUTOS.KTD", 9, "", 4, "      5 von allen"},
        {"printed card past the end", "AUTOS.KTD", 0, "AUTOS.KTD\r\n7\r\n1\r\n15\r\n3\r\n", 4,
         "      5 von allen"},
        {"empty database", "LEER.KTD", 3, "", -1, "      0 von allen"},
    };
    // The job file names the database in its first line and the card in its second. If the name
    // matches in any case, its card comes before the profile's: job card 4 wins over profile card
    // 2, and the display shows 5. Cards 7 and 9 of five cards both become 4, the last, and an
    // empty database gives -1 and shows 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the job left by the case before, which would otherwise decide the start card
        // here. When there is none, remove fails and the result is not looked at.
        std::remove("druck.$%&");
        if (!c.job.empty()) kttest::WriteFile("druck.$%&", c.job);
        const std::string profile = "PX-KARTEI 1.0   Profildatei\r\n.WORKFILE:" + c.workFile +
                                    "\r\n.KARTE   :" + std::to_string(c.profileCard) + "\r\n";
        kttest::WriteFile("Kartotek.PRO", profile);
        // A new App for each case, so that the start card can come from the files alone.
        App app;
        kt::StartUp(app);
        EXPECT_EQ(app.CurrentCard, c.card);
        EXPECT_EQ(Text(38, 6, 17), c.counter);
        // An empty database has no card to draw, so there is no Modell-Nr to compare.
        if (c.card >= 0) {
            EXPECT_EQ(Text(16, 10, 2), "M" + std::to_string(c.card));
        }
        // Starting changes neither file.
        EXPECT_EQ(kttest::ReadFile("Kartotek.PRO"), profile);
        if (!c.job.empty()) {
            EXPECT_EQ(kttest::ReadFile("druck.$%&"), c.job);
        }
    }
}

TEST_F(ShellScreen, AProfileThatIsAFifoEndsInTheErrorWindowInsteadOfWaiting) {
    ASSERT_EQ(::mkfifo("Kartotek.PRO", 0644), 0);
    // In a child: on a FIFO nobody writes into, a blocking open never returns.
    int code = kttest::ExitCodeWithin(10000, [this] {
        // Saw looks through term.shown below, which is filled while recording is on.
        term.record = true;
        term.Keys({kEnter});
        int exit = frame::RunWithTerminal(
            term, [] { return kt::RunKtMain(); }, true);
        // A failed EXPECT in the child would not reach the parent's result, so what the screen
        // showed comes back as an exit code of its own, different from the 5 expected at the end.
        if (!kttest::Saw(term.shown, "Zugriff verweigert")) return 97;
        if (!kttest::Saw(term.shown, "Programmbearbeitung beendet !")) return 96;
        return exit;
    });
    // 5 is the DOS number for access denied, the same error the window names in words.
    EXPECT_EQ(code, 5) << "-1: still waiting at the start; 96/97: no error window";
}
