// The help viewer: topic keys, reading a topic from the help file, the help
// window, the keys that close it; and the shipped help file itself.
#include "main/shell/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "harness.h"
#include "host/host.h"
#include "main/shell/mainloop.h"
#include "main/shell/mainscreen.h"
#include "main/shell/menus.h"
#include "support/oracles.h"

using namespace scr;
using kt::App;

namespace {

// Fixture for tests that look at the help window on the headless screen; the help file is written
// into the temporary directory by the test itself.
class Help : public kttest::ScreenTest {
  protected:
    // Shows a topic until the key script runs dry: the window stays on screen.
    void ShowUntilWaiting(int menu, int item, int fore = 15, int back = 3) {
        App app = kttest::ColourApp();
        // With no keys left the terminal throws ScriptExhausted at the window's first wait. The
        // exception passes through ShowHelp without closing the window, so the test can read the
        // open window from the screen afterwards.
        EXPECT_THROW(kt::ShowHelp(app, kttest::HelpKey(menu, item), {fore, back}), ScriptExhausted);
    }
};

// Repeats a whole string, since a box character such as "─" takes several bytes in UTF-8 and the
// fill constructor of std::string repeats a single char.
std::string Rep(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Joins lines with CR LF, each line ended.
std::string CrLf(std::initializer_list<std::string> lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// A key is four characters wide, two for the menu and two for the item, so menu 4 item 10 gives "
// 410" without a gap. Menu 0 is the menu bar.
TEST(HelpKey, MenuAndItemRightAlignedInTwoColumnsEach) {
    EXPECT_EQ(kttest::HelpKey(0, 1), " 0 1");
    EXPECT_EQ(kttest::HelpKey(4, 10), " 410");
    EXPECT_EQ(kttest::HelpKey(1, 4), " 1 4");
    EXPECT_EQ(kttest::HelpKey(6, 6), " 6 6");
}

// The two characters must read as a number as a whole: " 5" and "-3" do, "2a" and "- " do not. A
// value of 0 does not end the body, which is why the menu-bar header " 0 2" is taken as text.
TEST(HelpBody, EndsAtALineWhoseFirstTwoCharactersReadAsANonzeroNumber) {
    const struct {
        const char* line;
        bool ends;
    } cases[] = {
        {" 1 1 Datei/Auswählen", true},
        {" 410 Markieren", true},
        {"12 Karten", true},
        {" 5", true},
        {"5", true},
        {"-3 Grad", true},
        {" 0 2 Menüleiste", false},
        {"00", false},
        {"Datei", false},
        {"F2  editieren", false},
        {"2a", false},
        {"- ", false},
        {"", false},
        {"  ", false},
    };
    for (auto c : cases) EXPECT_EQ(kt::EndsHelpBody(c.line), c.ends) << '"' << c.line << '"';
}

class HelpTopic : public kttest::ScreenTest {};

// Calls ReadHelpTopic without any window. The cases fix how a key is found, where the body ends
// and which line ends count: in the mixed case "\r\r" is two ends and "\n\r\n" is an LF followed
// by a CR LF pair, which gives one empty line after each of "eins" and "zwei".
TEST_F(HelpTopic, ReadsTitleAndBodyByTheFileRules) {
    // Fifty times a and then ten times b: if the cut came later than column 50, a b would appear
    // in the result.
    const std::string sixty = std::string(50, 'a') + std::string(10, 'b');
    std::vector<std::string> fourteen;
    // Three lines more than the eleven that a body may have.
    for (int i = 1; i <= 14; ++i) fourteen.push_back("Zeile " + std::to_string(i));
    const struct {
        const char* what;
        // The NUL case gives its length, 21 = 6 + 5 + 6 + 4 bytes, because a string built from a
        // bare literal would stop at the first NUL.
        std::string file;
        std::string key;
        // Empty, as is the body, when the key is not found; a header on the last line gives the
        // same result.
        std::string title;
        // Stays empty when the title itself reads as a nonzero number: "12 Titel" is kept as the
        // title, yet ends the body before its first line.
        std::vector<std::string> body;
    } cases[] = {
        {"the next menu header ends the body",
         CrLf({" 1 1 a", "Titel", "eins", "zwei", " 1 2 b", "T2", "x"}),
         " 1 1",
         "Titel",
         {"eins", "zwei"}},
        {"a menu-bar header does not end the body",
         CrLf({" 0 1 a", "Titel", "eins", " 0 2 b", "T2", "x", " 1 1 c", "T3"}),
         " 0 1",
         "Titel",
         {"eins", " 0 2 b", "T2", "x"}},
        {"a title that reads as a number has no body",
         CrLf({" 2 1 a", "12 Titel", "eins", " 2 2"}),
         " 2 1",
         "12 Titel",
         {}},
        {"a title of blank and digit too",
         CrLf({" 2 1 a", " 5 Titel", "eins", " 2 2"}),
         " 2 1",
         " 5 Titel",
         {}},
        {"lines count with their first 50 characters",
         CrLf({" 3 1", sixty, sixty, " 3 2"}),
         " 3 1",
         sixty.substr(0, 50),
         {sixty.substr(0, 50)}},
        {"eleven body lines at most",
         [&] {
             std::string s = CrLf({" 4 1", "Titel"});
             for (const auto& l : fourteen) s += l + "\r\n";
             return s + CrLf({" 4 2", "x"});
         }(),
         " 4 1", "Titel", std::vector<std::string>(fourteen.begin(), fourteen.begin() + 11)},
        {"a key not in the file", CrLf({" 1 1", "Titel", "eins"}), " 1 2", "", {}},
        {"the key must begin the line",
         CrLf({"x 1 2", "nein", " 1 2 ja", "Titel", "eins"}),
         " 1 2",
         "Titel",
         {"eins"}},
        {"a topic running to the end keeps its last line",
         CrLf({" 0 7", "Ende", "eins", "zwei"}),
         " 0 7",
         "Ende",
         {"eins", "zwei"}},
        {"a last line without line end counts",
         " 0 7\r\nEnde\r\neins\r\nzwei",
         " 0 7",
         "Ende",
         {"eins", "zwei"}},
        {"LF line ends",
         " 1 1\nTitel\neins\n\nzwei\n 1 2\n",
         " 1 1",
         "Titel",
         {"eins", "", "zwei"}},
        {"CR line ends",
         " 1 1\rTitel\reins\r\rzwei\r 1 2\r",
         " 1 1",
         "Titel",
         {"eins", "", "zwei"}},
        {"mixed line ends",
         " 1 1\r\nTitel\neins\r\rzwei\n\r\n 1 2",
         " 1 1",
         "Titel",
         {"eins", "", "zwei", ""}},
        {"header at the very end: empty title", CrLf({"x", " 1 1"}), " 1 1", "", {}},
        {"NUL bytes are characters",
         std::string(" 1 1\r\nA\0B\r\nx\0\0y\r\n 1 2", 21),
         " 1 1",
         std::string("A\0B", 3),
         {std::string("x\0\0y", 4)}},
        {"empty file", "", " 1 1", "", {}},
    };
    // WriteFile truncates, so each case replaces the help file of the one before.
    for (const auto& c : cases) {
        kttest::WriteFile("KARTOTEK.HLP", c.file);
        kt::HelpTopic t = kt::ReadHelpTopic("KARTOTEK.HLP", c.key);
        EXPECT_EQ(t.title, c.title) << c.what;
        EXPECT_EQ(t.body, c.body) << c.what;
    }
}

TEST_F(HelpTopic, LongLinesAndLineEndsAcrossReadBlocks) {
    // Lines far longer than any read block; a CR LF split between two blocks
    // at every offset near the block sizes a reader may use.
    for (std::size_t len : {4095u, 4096u, 4097u, 8191u, 65535u, 200000u}) {
        // "danach" behind the long line shows that the rest of that line is skipped up to its end
        // and not handed out as further body lines.
        std::string file = CrLf({" 1 1", "Titel"}) + std::string(len, 'x') + "\r\n" +
                           CrLf({"danach", " 1 2", "x"});
        kttest::WriteFile("KARTOTEK.HLP", file);
        kt::HelpTopic t = kt::ReadHelpTopic("KARTOTEK.HLP", " 1 1");
        EXPECT_EQ(t.body, (std::vector<std::string>{std::string(50, 'x'), "danach"})) << len;
    }
    // The padding moves the later line ends across offset 4096 too. With pad 4089 the CR after the
    // key is byte 4095 and its LF byte 4096; read as two line ends they would give an empty title.
    // With pad 4082 the same happens after "Titel", and would add an empty first body line.
    for (std::size_t pad = 4080; pad <= 4100; ++pad) {
        std::string file = std::string(pad, 'y') + "\r\n" + CrLf({" 1 1", "Titel", "eins", " 1 2"});
        kttest::WriteFile("KARTOTEK.HLP", file);
        kt::HelpTopic t = kt::ReadHelpTopic("KARTOTEK.HLP", " 1 1");
        EXPECT_EQ(t.title, "Titel") << pad;
        EXPECT_EQ(t.body, std::vector<std::string>{"eins"}) << pad;
    }
}

// Holds a menu-bar topic, a topic with a full line of 50 and an empty line, and one with a
// two-digit item. Each is followed by a header with a nonzero menu number, as nothing else would
// end its body.
const std::string kSmallHelp = CrLf({
    " 0 1 Leiste",
    "Leistentitel",
    "Leistentext",
    " 1 2 Datei/Neu",
    "Neue Datei",
    "Erste Zeile",
    std::string(50, 'z'),
    "",
    "Vierte Zeile",
    " 410 Markieren/Export",
    "Export",
    "Text zum Export",
    " 6 1 x",
});

TEST_F(Help, WindowShowsTitleAndBodyInItsColours) {
    // Dots in colours 14 on 4 cover the screen, so that the tests can tell cells the window or its
    // shadow changed from those left alone.
    FillRect(1, 1, 80, 25, 14, 4, '.');
    kttest::WriteFile("KARTOTEK.HLP", kSmallHelp);
    ShowUntilWaiting(1, 2, 11, 5);
    // The window spans columns 13 to 65, which leaves 51 between the borders. The title takes 12
    // of them and 39 remain: 19 go to the left and the odd one to the right, 20. The two dots
    // after the corner show that row 7 has no shadow.
    const std::string inner(51, ' ');
    // " Neue Datei " (12 characters) centred in the 51 columns between the corners.
    std::vector<std::string> rows = {
        "┌" + Rep("─", 19) + " Neue Datei " + Rep("─", 20) + "┐..",
        "│ Erste Zeile" + std::string(39, ' ') + "│",
        "│ " + std::string(50, 'z') + "│",
        "│" + inner + "│",
        "│ Vierte Zeile" + std::string(38, ' ') + "│",
    };
    // Body lines have rows 8 to 18, eleven in all. This topic fills rows 8 to 11, and the rest
    // must be blank inside the frame.
    for (int r = 12; r <= 18; ++r) rows.push_back("│" + inner + "│");
    rows.push_back("└" + Rep("─", 51) + "┘");
    EXPECT_EQ(Text(13, 7, 55), rows[0]);
    // rows[0] belongs to screen row 7, hence the offset. The width of 53 leaves out the shadow
    // columns, whose characters are not compared here.
    for (int r = 8; r <= 19; ++r) EXPECT_EQ(Text(13, r, 53), rows[r - 7]) << "row " << r;
    EXPECT_EQ(Text(12, 10, 1), ".");
    EXPECT_EQ(AttrAt(13, 7), Attr(11, 5)) << "frame";
    EXPECT_EQ(AttrAt(36, 7), Attr(11, 5)) << "title";
    EXPECT_EQ(AttrAt(15, 8), Attr(11, 5)) << "text";
    EXPECT_EQ(AttrAt(60, 18), Attr(11, 5)) << "inside";
    EXPECT_EQ(AttrAt(65, 19), Attr(11, 5));
    // Shadow: two columns right from row 8, the row below from column 15.
    EXPECT_EQ(AttrAt(66, 8), Attr(8, 0));
    EXPECT_EQ(AttrAt(67, 20), Attr(8, 0));
    EXPECT_EQ(AttrAt(15, 20), Attr(8, 0));
    // The shadow below begins at column 15, so the cell beside it keeps the colours of the
    // background, as does column 66 on the title row.
    EXPECT_EQ(AttrAt(14, 20), Attr(14, 4));
    EXPECT_EQ(AttrAt(66, 7), Attr(14, 4));
}

TEST_F(Help, KeyNotInTheFileShowsAWindowSayingSo) {
    kttest::WriteFile("KARTOTEK.HLP", kSmallHelp);
    ShowUntilWaiting(3, 3);
    // The empty title still has its blank on either side. These 2 columns leave 49 of the 51: 24
    // to the left, 25 to the right.
    EXPECT_EQ(Text(13, 7, 53), "┌" + Rep("─", 24) + "  " + Rep("─", 25) + "┐");
    EXPECT_EQ(Text(14, 8, 51), " Der Hilfetext fehlt oder ist beschädigt." + std::string(10, ' '));
    for (int r = 9; r <= 18; ++r) EXPECT_EQ(Text(14, r, 51), std::string(51, ' ')) << r;
}

TEST_F(Help, ShadowEvenWithoutMenuShadow) {
    kttest::WriteFile("KARTOTEK.HLP", kSmallHelp);
    App app = kttest::ColourApp();
    // Schatten set to 0 turns off the shadow of the menus; the help window must still draw its
    // own.
    app.Schatten = 0;
    FillRect(1, 1, 80, 25, 14, 4, '.');
    EXPECT_THROW(kt::ShowHelp(app, kttest::HelpKey(0, 1), {15, 3}), ScriptExhausted);
    EXPECT_EQ(AttrAt(66, 10), Attr(8, 0));
}

TEST_F(Help, OnlySpaceEnterEscAndTheButtonsClose) {
    kttest::WriteFile("KARTOTEK.HLP", kSmallHelp);
    App app = kttest::ColourApp();
    kt::DrawMainScreen(app);
    // A copy of the whole screen, against which each closing key is compared: the window must put
    // back all cells it covered, shadow included.
    Video before = Vid();
    const std::vector<int> ignored = {kF1,  kUp,  kDown,      kLeft,      'q',   'x',
                                      kTab, kF10, kMouseDown, kMouseLeft, kPgDn, 3};
    for (int closing :
         {int(' '), int(kEnter), int(kEsc), int(kMouseLeftButton), int(kMouseRightButton)}) {
        // The closing key stands behind all ignored ones. If one of those closed the window,
        // ShowHelp would return early and keys would be left over, which Pending() then shows.
        std::vector<int> keys = ignored;
        keys.push_back(closing);
        term.Keys(keys);
        kt::ShowHelp(app, kttest::HelpKey(1, 2), {15, 3});
        EXPECT_EQ(term.Pending(), 0u) << closing;
        for (int i = 0; i < kCols * kRows; ++i)
            ASSERT_EQ(Vid().cells[i], before.cells[i]) << "key " << closing << " cell " << i;
    }
    // The same keys without a closing one: the script runs dry, the text is still on the screen,
    // and none of the keys may have caused a beep.
    term.Keys(ignored);
    EXPECT_THROW(kt::ShowHelp(app, kttest::HelpKey(1, 2), {15, 3}), ScriptExhausted)
        << "the window stays open";
    EXPECT_EQ(Text(15, 8, 11), "Erste Zeile");
    EXPECT_EQ(term.beeps, 0);
}

TEST_F(Help, MissingFileGivesTheMessageInTheMessageColours) {
    App app = kttest::ColourApp();
    app.Msgw = {14, 1};
    kt::DrawMainScreen(app);
    Video before = Vid();
    // No help file was written, so the fresh directory has none. The message waits for a key,
    // finds none, and the exception leaves it on the screen to be read.
    EXPECT_THROW(kt::ShowHelp(app, kttest::HelpKey(0, 1), {15, 3}), ScriptExhausted);
    std::string row12 = Row(12);
    std::size_t at = row12.find("Hilfedatei konnte nicht gefunden werden !");
    ASSERT_NE(at, std::string::npos) << row12;
    EXPECT_EQ(AttrAt(40, 12), Attr(14, 1));
    // The exception must not leave a saved screen on the stack, or later windows would start from
    // a wrong depth.
    EXPECT_EQ(ScreenStackDepth(), 0);

    // The message from the first part is still on the screen. Resetting and drawing anew gives the
    // same picture as before, so the comparison after Enter is valid.
    ResetVideo();
    kt::DrawMainScreen(app);
    term.Keys({kEnter});
    kt::ShowHelp(app, kttest::HelpKey(0, 1), {15, 3});
    for (int i = 0; i < kCols * kRows; ++i) ASSERT_EQ(Vid().cells[i], before.cells[i]) << i;
}

TEST_F(Help, FileIsFoundWithoutRegardToCaseAndReadAfreshEachTime) {
    kttest::WriteFile("kartotek.hlp", CrLf({" 0 1", "Erste Fassung"}));
    ShowUntilWaiting(0, 1);
    EXPECT_NE(Row(7).find(" Erste Fassung "), std::string::npos) << Row(7);
    // Takes the first window off the screen; the second title can then come just from the changed
    // file.
    ResetVideo();
    kttest::WriteFile("kartotek.hlp", CrLf({" 0 1", "Zweite Fassung"}));
    ShowUntilWaiting(0, 1);
    EXPECT_NE(Row(7).find(" Zweite Fassung "), std::string::npos) << Row(7);
}

TEST_F(Help, ReadErrorIsAnUnhandledFileError) {
    kttest::WriteFile("KARTOTEK.HLP", kSmallHelp);
    App app = kttest::ColourApp();
    // The test for the file opens and closes it; then it is opened and read.
    host::sys::SetFaultPlan({host::sys::OperationCount() + 4, true, EIO, false});
    try {
        kt::ShowHelp(app, kttest::HelpKey(0, 1), {15, 3});
        FAIL() << "no error";
    } catch (const host::DosError& e) {
        EXPECT_EQ(e.code(), host::kDiskReadError);
    }
    host::sys::ClearFaults();
    // Column 13 of row 7 would hold the corner of the window. A blank shows that the topic is read
    // before anything is drawn.
    EXPECT_EQ(Text(13, 7, 1), " ") << "no window opened";
}

// Follows F1 along both ways to the viewer: the menu bar returns a command that Dispatch carries
// out, while a pull-down menu shows the help from within its own loop. Both must use app.Help and
// not the colours of the menu.
TEST_F(Help, MenuBarAndPullDownMenusAskForTheirTopicInTheHelpColours) {
    kttest::WriteFile("KARTOTEK.HLP", kSmallHelp);
    App app = kttest::ColourApp();
    app.Help = {14, 2};
    kt::DrawMainScreen(app);
    // The menu bar's F1 on item 1.
    app.BarItem = 1;
    term.Keys({kF1});
    kt::Command result = kt::MenuBar(app);
    EXPECT_THROW(kt::Dispatch(app, result), ScriptExhausted);
    EXPECT_NE(Row(7).find(" Leistentitel "), std::string::npos) << Row(7);
    EXPECT_EQ(AttrAt(13, 7), Attr(14, 2));
    // F1 in the Markieren menu on entry 10, which looks up " 410".
    ResetVideo();
    kt::DrawMainScreen(app);
    // Up leads to entry 10, so this also covers a key whose item has two digits.
    term.Keys({kUp, kF1});
    EXPECT_THROW(kt::PullDownMenu(app, 4), ScriptExhausted);
    EXPECT_NE(Row(7).find(" Export "), std::string::npos) << Row(7);
    EXPECT_EQ(Text(15, 8, 15), "Text zum Export");
    EXPECT_EQ(AttrAt(13, 7), Attr(14, 2));
    // A blank cell below the text: the inside of the window has the help colours as well, not just
    // frame and text.
    EXPECT_EQ(AttrAt(40, 12), Attr(14, 2));
}

// --- the shipped help file ---------------------------------------------------

std::vector<std::string> SplitCrLf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t j = bytes.find("\r\n", i);
        // A last line without CR LF runs to the end of the bytes; i then lies past the end and the
        // loop stops. A final CR LF adds no empty line.
        if (j == std::string::npos) j = bytes.size();
        lines.push_back(bytes.substr(i, j - i));
        i = j + 2;
    }
    return lines;
}

// The help topics the menu tables ask for.
std::vector<std::string> AllKeys() {
    std::vector<std::string> keys;
    // The menu bar's own topics come first, then those of menus 1 to 6. The order does not matter
    // to the callers, but a key listed twice would raise the count that the topic test expects.
    for (const kt::BarEntry& item : kt::BarEntries()) keys.emplace_back(item.helpKey);
    for (int menu = 1; menu <= 6; ++menu)
        for (const kt::MenuEntry& entry : kt::Menu(menu).entries) keys.emplace_back(entry.helpKey);
    return keys;
}

// Items count from 1 and the tables from 0: the third bar entry is index 2 and must ask for " 0
// 3". An entry inserted in the middle of a menu therefore moves the keys of all entries after it.
TEST(HelpKey, EachTableEntryAsksForTheTopicOfItsPlace) {
    for (int item = 1; item <= 7; ++item)
        EXPECT_EQ(kt::BarEntries()[item - 1].helpKey, kttest::HelpKey(0, item));
    for (int menu = 1; menu <= 6; ++menu)
        for (std::size_t i = 0; i < kt::Menu(menu).entries.size(); ++i)
            EXPECT_EQ(kt::Menu(menu).entries[i].helpKey,
                      kttest::HelpKey(menu, static_cast<int>(i) + 1));
}

const std::string kShipped = KT_SOURCE_DIR "/dist/KARTOTEK.HLP";

TEST(ShippedHelp, IsCp437WithCrLfAndMatchesItsSource) {
    std::string bytes = kttest::ReadFile(kShipped);
    ASSERT_FALSE(bytes.empty());
    std::size_t crlf = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            // Together the two branches demand that CR and LF occur just as pairs, in this order.
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at " << i;
            ++crlf;
        } else if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at " << i;
        }
    }
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // No UTF-8 sequences: a lead byte C2-F4 followed by continuation bytes.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        unsigned char a = bytes[i], b = bytes[i + 1];
        // Catches text saved in the wrong encoding: ä in UTF-8 is C3 A4 and fails here, while in
        // CP437 it is the single byte 84.
        ASSERT_FALSE(a >= 0xC2 && a <= 0xDF && b >= 0x80 && b <= 0xBF) << "UTF-8 sequence at " << i;
    }
    // The loop variable is unsigned so that bytes from 80 up count as large values; as signed
    // chars they would be negative and fail. Tabs and NULs are refused.
    for (unsigned char c : bytes) ASSERT_TRUE(c >= 0x20 || c == '\r' || c == '\n') << int(c);
    // The readable source, in UTF-8 with LF, is the same text.
    std::string source = kttest::ReadFile(KT_SOURCE_DIR "/dist/help/KARTOTEK.HLP.utf8");
    std::string asUtf8;
    // Each line is converted without its line end, and the LF is added afterwards. A change to the
    // help text must be made in both files, or this comparison fails.
    for (const std::string& l : SplitCrLf(bytes)) asUtf8 += cp437::ToUtf8(l) + "\n";
    EXPECT_EQ(asUtf8, source);
}

// Walks through the file topic by topic with its own small parser, checks the limits of each, and
// compares the result with what ReadHelpTopic gives for the same key.
TEST(ShippedHelp, HasEveryTopicOnceWithinTheLimits) {
    std::vector<std::string> lines = SplitCrLf(kttest::ReadFile(kShipped));
    std::vector<std::string> keys = AllKeys();
    // The number of keys in all menu tables. A new menu entry needs this number raised and a topic
    // of its own in the file.
    ASSERT_EQ(keys.size(), 48u);
    std::map<std::string, int> seen;
    std::size_t i = 0;
    // At the top of each pass i stands on a header or a separator; the body loop stops on the line
    // that ends the topic, which the next pass takes up.
    while (i < lines.size()) {
        const std::string& header = lines[i];
        std::string key = header.substr(0, 4);
        bool known = std::find(keys.begin(), keys.end(), key) != keys.end();
        // A line starting with "99 " reads as a nonzero number and so ends the body above it,
        // which a menu-bar header beginning with " 0" cannot do.
        bool separator = header.starts_with("99 ");
        ASSERT_TRUE(known || separator) << "line " << i + 1 << " starts no topic: " << header;
        ++i;
        if (separator) {
            ASSERT_LT(i, lines.size());
            // A separator is allowed just before a menu-bar topic; other headers end the previous
            // body themselves.
            ASSERT_TRUE(lines[i].starts_with(" 0 ")) << "line " << i + 1;
            continue;
        }
        ++seen[key];
        if (key.starts_with(" 0 ") && key != " 0 1") {
            // i has already moved past the header, so i - 2 is the line above it: for a header at
            // index 5, i is 6 and the separator must be at 4.
            EXPECT_TRUE(lines[i - 2].starts_with("99 "))
                << key << " needs the line that ends the topic before";
        }
        ASSERT_LT(i, lines.size()) << key << " has no title";
        const std::string& title = lines[i++];
        EXPECT_FALSE(title.empty()) << key;
        // The size in bytes is the width in columns, since CP437 has one byte per character.
        // Longer lines would be cut by the viewer.
        EXPECT_LE(title.size(), kt::kHelpLineWidth) << key << ": " << title;
        // A title that reads as a nonzero number would leave its topic without a body.
        EXPECT_FALSE(kt::EndsHelpBody(title)) << key << ": " << title;
        std::vector<std::string> body;
        while (i < lines.size() && !kt::EndsHelpBody(lines[i])) body.push_back(lines[i++]);
        EXPECT_GE(body.size(), 1u) << key;
        // The viewer drops what goes beyond this number of lines, so a longer text would lose its
        // end unnoticed.
        EXPECT_LE(body.size(), kt::kHelpBodyLines) << key;
        for (const std::string& l : body)
            EXPECT_LE(l.size(), kt::kHelpLineWidth) << key << ": " << l;
        // What the viewer reads is exactly this topic.
        kt::HelpTopic t = kt::ReadHelpTopic(kShipped, key);
        EXPECT_EQ(t.title, title) << key;
        EXPECT_EQ(t.body, body) << key;
    }
    // A key that was never met gets 0 from the map and fails here too, so both missing and
    // repeated topics are found.
    for (const std::string& key : keys) EXPECT_EQ(seen[key], 1) << '"' << key << '"';
}

}  // namespace
