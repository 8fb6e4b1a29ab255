// The main program's spine on a headless screen: main screen, menu bar,
// pull-down menus, dispatch, start and end.
#include <gtest/gtest.h>

#include "harness.h"
#include "frame/program.h"
#include "main/shell/mainloop.h"
#include "main/shell/mainscreen.h"
#include "main/shell/menus.h"
#include "main/shell/commands.h"
#include "main/shell/profile.h"

using namespace scr;
using kt::App;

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
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(r), rows[r - 1]) << "row " << r;
    EXPECT_EQ(AttrAt(1, 1), Attr(0, 3)) << "title colours";
    EXPECT_EQ(AttrAt(1, 9), Attr(1, 7)) << "frame colours";
    EXPECT_EQ(AttrAt(1, 2), Attr(0, 7));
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
        std::string result;
        int barItem;
    } cases[] = {
        {7, {kRight, kEnter}, "1", 1},
        {1, {kLeft, kEnter}, "7", 7},
        {1, {kTab, ' ', kMouseRight, kEnter}, "4", 4},
        {3, {kCtrlP, kMouseLeft, kEnter}, "1", 1},
        {4, {kHome, kMouseLeftButton}, "1", 1},
        {4, {kEnd, kEnter}, "7", 7},
        {5, {'d'}, "1", 5},
        {5, {'K'}, "2", 5},
        {1, {kEsc, kMouseUp, kMouseDown, 'x', 'e'}, "7", 1},
        {2, {kUp}, "HOCH", 2},
        {2, {kDown}, "RUNTER", 2},
        {2, {kF3}, "LADEN", 2},
        {2, {kF2}, "EDIT", 2},
        {2, {kIns}, "NEU", 2},
        {2, {kF4}, "NEU", 2},
        {2, {kDel}, "LOESCH", 2},
        {2, {kF8}, "LOESCH", 2},
        {2, {'+'}, "PLUS", 2},
        {2, {'-'}, "MINUS", 2},
        {2, {kF10}, "Informationen", 2},
        {4, {kF1}, "F104", 4},
    };
    for (const Case& c : cases) {
        app.BarItem = c.start;
        term.Keys(c.keys);
        EXPECT_EQ(kt::MenuBar(app), c.result);
        EXPECT_EQ(app.BarItem, c.barItem);
        EXPECT_EQ(term.Pending(), 0u);
    }
    // The bar leaves the screen as it found it, with "HAUPTMENÜ" in the title.
    EXPECT_EQ(Text(35, 1, 9), "HAUPTMENÜ");
    EXPECT_EQ(Row(25), std::string(80, ' '));
    EXPECT_EQ(AttrAt(4, 24), Attr(1, 7));
}

TEST_F(ShellScreen, MenuBarHighlightsItemAndShowsItsHelpLine) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    app.BarItem = 6;
    term.Keys({kEnter});
    // Look at the screen while the bar waits: the key is read after drawing.
    struct Peek : HeadlessTerminal {
        std::string row24, row25;
        uint8_t hi = 0, help = 0;
        void Present(const Video&) override {
            row24 = ScreenRow(24);
            row25 = ScreenRow(25);
            hi = ScreenAttr(63, 24);
            help = ScreenAttr(1, 25);
        }
    } peek;
    peek.Keys({kEnter});
    SetTerminal(&peek);
    kt::MenuBar(app);
    EXPECT_EQ(peek.row24.substr(62, 8), " Config ");
    EXPECT_EQ(peek.hi, Attr(0, 3));
    EXPECT_EQ(peek.row25, "Anpassung der Oberfläche etc." + std::string(51, ' '));
    EXPECT_EQ(peek.help, Attr(1, 7));
}

// Screen as the menu waits for its first key.
struct MenuPeek : HeadlessTerminal {
    std::vector<std::string> rows;
    std::vector<uint8_t> attrs;
    // The screen as last shown before a key was read.
    void Present(const Video& v) override {
        rows.clear();
        attrs.clear();
        for (int r = 1; r <= 25; ++r) rows.push_back(ScreenRow(r));
        for (const Cell& c : v.cells) attrs.push_back(c.attr);
    }
    uint8_t At(int col, int row) const { return attrs[(row - 1) * 80 + col - 1]; }
};

TEST_F(ShellScreen, PullDownMenusShowTheirWindowsEntriesAndHotLetters) {
    struct Case {
        int menu;
        int col;                                        // window column
        std::vector<std::pair<int, std::string>> rows;  // row, text from the window's column
        std::vector<std::pair<int, int>> hot;           // hot letters not on entry 1
        int firstRow, highlightCol;
    } cases[] = {
        {1, 3,
         {{11, "┌────────────────────┐"}, {12, "│       DATEI        │"},
          {13, "│────────────────────│"}, {14, "│ Auswählen       F3 │"},
          {20, "│ OS Shell           │"}, {21, "└────────────────────┘"}},
         {{5, 15}, {5, 20}}, 14, 4},
        {2, 25,
         {{15, "│   KARTEIKARTE   │"}, {16, "│─────────────────│"}, {17, "│ Editieren    F2 │"},
          {19, "│ Löschen  DEL,F8 │"}, {21, "└─────────────────┘"}},
         {{27, 18}, {27, 20}}, 17, 26},
        {3, 42,
         {{11, "│         SUCHEN          │"}, {18, "│ Vorwärts blättern     ▲ │"},
          {21, "│ Letzte Karte            │"}},
         {{50, 17}, {45, 19}, {44, 21}}, 13, 43},
        {4, 30,
         {{11, "│         MARKIEREN          │"}, {22, "│ markierte -> datei         │"},
          {23, "└────────────────────────────┘"}},
         {{34, 15}, {38, 16}, {33, 19}}, 13, 31},
        {5, 9,
         {{13, "│       AUSDRUCKEN       │"}, {19, "│ Liste der markierten   │"}},
         {{17, 19}, {12, 16}}, 15, 10},
        {6, 56,
         {{13, "│     CONFIG       │"}, {19, "│ Menüschatten  √  │"}, {20, "│ Info             │"}},
         {{58, 16}, {58, 20}}, 15, 57},
    };
    for (const Case& c : cases) {
        ResetVideo();
        App app = kttest::ColourApp();
        kt::DrawMainScreen(app);
        MenuPeek peek;
        peek.Keys({kEsc});
        SetTerminal(&peek);
        EXPECT_EQ(kt::PullDownMenu(app, c.menu), "0");
        ASSERT_FALSE(peek.rows.empty());
        for (auto& [row, text] : c.rows) {
            std::string got = peek.rows[row - 1];
            EXPECT_EQ(got.find(text), kttest::Utf8Column(got, c.col))
                << "menu " << c.menu << " row " << row << ": " << got;
        }
        for (auto& [col, row] : c.hot) EXPECT_EQ(peek.At(col, row), Attr(15, 3)) << c.menu;
        EXPECT_EQ(peek.At(c.col + 4, c.firstRow + 1), Attr(0, 3)) << "entry text in menu colours " << c.menu;
        EXPECT_EQ(peek.At(c.highlightCol, c.firstRow), Attr(15, 0)) << "entry 1 highlighted";
        EXPECT_EQ(Text(1, 14, 1), "║") << "closing restores the screen";
        SetTerminal(&term);
    }
}

TEST_F(ShellScreen, PullDownMenusAnswerKeysLikeTheTablesSay) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    struct Case {
        int menu;
        std::vector<int> keys;
        std::string result;
    } cases[] = {
        {4, {kUp, kEnter}, "10"},     {1, {kDown, kDown, kEnter}, "3"}, {1, {kEnd, kDown, kEnter}, "1"},
        {3, {kEnd, kHome, kEnter}, "1"}, {3, {'A'}, "5"},               {3, {'u'}, "7"},
        {4, {'C'}, "3"},              {4, {'e'}, "4"},                  {4, {'L'}, "7"},
        {2, {kF2}, "1"},              {2, {kIns}, "2"},                 {2, {kF4}, "2"},
        {2, {kDel}, "3"},             {2, {kF8}, "3"},                  {6, {kF10, 'i'}, "6"},
        {5, {kMouseDown, kMouseDown, kMouseLeftButton}, "3"},          {5, {kMouseUp, kMouseRightButton}, "0"},
        {6, {'m'}, "5"},              {1, {kF2, 'x', 'o'}, "7"},
    };
    for (const Case& c : cases) {
        term.Keys(c.keys);
        EXPECT_EQ(kt::PullDownMenu(app, c.menu), c.result) << "menu " << c.menu;
        EXPECT_EQ(term.Pending(), 0u);
    }
}

TEST_F(ShellScreen, ShadowFollowsSchatten) {
    for (int schatten : {1, 0, 2}) {
        ResetVideo();
        App app = kttest::ColourApp();
        app.Schatten = schatten;
        kt::DrawMainScreen(app);
        MenuPeek peek;
        peek.Keys({kEsc});
        SetTerminal(&peek);
        kt::PullDownMenu(app, 1);
        // Datei window: columns 3-24, rows 11-21; shadow columns 25-26 from row 12.
        EXPECT_EQ(peek.At(25, 15) == Attr(8, 0), schatten == 1) << schatten;
        SetTerminal(&term);
    }
}

TEST_F(ShellScreen, ConfigMenuShowsTheShadowMark) {
    App app = kttest::ColourApp();
    app.Schatten = 0;
    kt::DrawMainScreen(app);
    MenuPeek peek;
    peek.Keys({kEsc});
    SetTerminal(&peek);
    kt::PullDownMenu(app, 6);
    EXPECT_NE(peek.rows[18].find("│ Menüschatten     │"), std::string::npos) << peek.rows[18];
}

TEST_F(ShellScreen, DispatchSetsBarItemByTheTable) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    struct Case {
        std::string result;
        std::vector<int> keys;
        int before, after;
    } cases[] = {
        // Without a database every card command answers with a message box.
        {"1", {kEsc}, 5, 1},        {"6", {kEsc}, 2, 6},        {"LADEN", {kEsc}, 4, 1},
        {"EDIT", {kEnter}, 4, 2},   {"NEU", {kEnter}, 4, 2},    {"LOESCH", {kEnter}, 4, 2},
        {"PLUS", {kEnter}, 1, 4},   {"MINUS", {kEnter}, 1, 4},  {"HOCH", {kEnter}, 1, 3},
        // HOCH left CurrentCard at 1 (no database): RUNTER goes back and says so too.
        {"RUNTER", {kEnter}, 1, 3}, {"F104", {kEnter}, 1, 4},   {"Informationen", {kEnter}, 5, 5},
        {"7", {'n'}, 2, 7},
    };
    for (const Case& c : cases) {
        app.BarItem = c.before;
        term.Keys(c.keys);
        SCOPED_TRACE(c.result);
        EXPECT_FALSE(kt::Dispatch(app, c.result)) << c.result;
        EXPECT_EQ(app.BarItem, c.after) << c.result;
        EXPECT_EQ(term.Pending(), 0u) << c.result;
    }
    term.Keys({'J'});
    EXPECT_TRUE(kt::Dispatch(app, "7"));
    EXPECT_EQ(app.MenuResult, "ENDE");
}

TEST_F(ShellScreen, AboutBoxIsCentredWithTwoLinesOf43) {
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    MenuPeek peek;
    peek.Keys({kEnter});
    SetTerminal(&peek);
    kt::ShowAboutBox(app);
    EXPECT_NE(peek.rows[11].find("│          PX-KARTOTHEK Version 1.0           │"), std::string::npos)
        << peek.rows[11];
    EXPECT_NE(peek.rows[12].find("│   Kartei für Sammler von Modellfahrzeugen   │"), std::string::npos)
        << peek.rows[12];
    EXPECT_NE(peek.rows[10].find("┌───────────────────"), std::string::npos) << peek.rows[10];
    EXPECT_NE(peek.rows[16].find("└───────────────────"), std::string::npos) << peek.rows[16];
    EXPECT_EQ(peek.At(17, 11), Attr(15, 3));
    EXPECT_EQ(peek.At(63, 17), Attr(15, 3));
    EXPECT_EQ(peek.At(38, 16), Attr(0, 7));
    EXPECT_NE(peek.rows[15].find(" OK "), std::string::npos);
}

TEST_F(ShellScreen, EndSequenceWritesProfileRemovesPrintFilesAndSaysGoodbye) {
    kttest::WriteFile("tmp.bat", "x");
    kttest::WriteFile("druck.$%&", "x");
    kttest::WriteFile("Kartotek.PRO",
                      "PX-KARTEI 1.0   Profildatei\r\n.WORKFILE:\r\n.KARTE   :0\r\n.MENUFORE:14\r\n");
    term.Keys({kRight, kEnter, kEsc, 'e', 'j'});
    int code = frame::RunWithTerminal(term, [] { return kt::RunKtMain(); }, true);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(kttest::Exists("tmp.bat"));
    EXPECT_FALSE(kttest::Exists("druck.$%&"));
    std::string pro = kttest::ReadFile("Kartotek.PRO");
    EXPECT_EQ(std::count(pro.begin(), pro.end(), '\n'), 12);
    EXPECT_NE(pro.find(".MENUFORE:14\r\n"), std::string::npos) << "read at start, written at the end";
    EXPECT_NE(pro.find(".MSGWBACK:0\r\n"), std::string::npos) << "missing lines read as 0";
    EXPECT_EQ(Text(57, 23, 23), "bis zum nächsten Mal...");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 24);
    EXPECT_EQ(term.closes, 1);
}

TEST_F(ShellScreen, ErrorWindowEndsWithTheErrorNumber) {
    kttest::WriteFile("Kartotek.PRO", "x\r\n.WORKFILE:\r\n");
    // The profile is written into a directory that vanished: a write error.
    term.Keys({'e', 'j', kF1, kEnter});
    std::string gone = dir.path() + "/weg";
    std::filesystem::create_directory(gone);
    int code = frame::RunWithTerminal(term, [&] {
        kt::App app;
        kt::StartUp(app);
        kt::MainLoop(app);
        std::filesystem::current_path(gone);
        std::filesystem::remove(gone);
        kt::EndProgram(app);
        return 0;
    }, true);
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(code, 2);
    EXPECT_EQ(term.Pending(), 0u) << "F1 is ignored, Enter closes the window";
}
