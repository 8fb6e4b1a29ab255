// The file picker: grid, moves, pages, directories, info line, on a headless
// screen over small directories made in a temporary folder.
#include "dialogs/picker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "harness.h"
#include "host/host.h"

using namespace scr;
namespace fs = std::filesystem;

namespace {

// Column and row of entry k with the default layout (4 x 15, info line on).
int EntryCol(int k) {
    return 16 + 13 * ((k - 1) % 4);
}
int EntryRow(int k) {
    return 5 + (k + 3) / 4 + 1;
}

void Touch(const std::string& name, std::size_t size = 0) {
    kttest::WriteFile(name, std::string(size, 'x'));
}

std::string Cwd() {
    return fs::current_path().string();
}

// Entry k as drawn: its 13 cells (the 14th is the next entry's first), and
// the 14 cells of a selected entry with both triangles.
std::string EntryText(int k) {
    return scr::ScreenText(EntryCol(k), EntryRow(k), 13);
}
std::string Selected(int k) {
    return scr::ScreenText(EntryCol(k), EntryRow(k), 14);
}

}  // namespace

// --- moves ---------------------------------------------------------------

namespace {
struct MoveCase {
    int key, sel, n, expected;
};
}  // namespace

TEST(PickerMoves, CursorKeysWrapAsTheTableSays) {
    // 4 columns x 15 rows.
    const MoveCase cases[] = {
        {kUp, 6, 10, 2},    {kUp, 1, 60, 60},   {kUp, 1, 10, 8},    {kUp, 2, 10, 9},
        {kUp, 4, 10, 7},    {kUp, 3, 3, 2},     {kUp, 1, 2, 2},     {kUp, 2, 60, 57},
        {kDown, 2, 10, 6},  {kDown, 9, 10, 2},  {kDown, 10, 10, 3}, {kDown, 8, 10, 1},
        {kDown, 4, 4, 1},   {kDown, 1, 1, 1},   {kDown, 2, 2, 1},   {kDown, 58, 60, 3},
        {kDown, 60, 60, 1}, {kLeft, 1, 10, 10}, {kLeft, 5, 10, 4},  {kRight, 10, 10, 1},
        {kRight, 4, 10, 5}, {kLeft, 1, 1, 1},   {kRight, 1, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dlg::PickerStep(c.key, c.sel, c.n, 4, 15), c.expected)
            << "key " << c.key << " sel " << c.sel << " n " << c.n;
}

TEST(PickerMoves, MouseMovesNeverWrap) {
    const MoveCase cases[] = {
        {kMouseUp, 6, 10, 2},      {kMouseUp, 3, 10, 3},      {kMouseDown, 2, 10, 6},
        {kMouseDown, 7, 10, 7},    {kMouseDown, 6, 10, 10},   {kMouseLeft, 6, 10, 5},
        {kMouseLeft, 5, 10, 5},    {kMouseLeft, 1, 10, 1},    {kMouseRight, 2, 10, 3},
        {kMouseRight, 4, 10, 4},   {kMouseRight, 10, 10, 10}, {kMouseRight, 9, 10, 10},
        {kMouseRight, 60, 60, 60}, {kMouseDown, 57, 60, 57},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dlg::PickerStep(c.key, c.sel, c.n, 4, 15), c.expected)
            << "key " << c.key << " sel " << c.sel << " n " << c.n;
}

// --- on the screen -------------------------------------------------------

class Picker : public kttest::ScreenTest {
  protected:
    void SetUp() override {
        kttest::ScreenTest::SetUp();
        dlg::ResetPicker();
        start = Cwd();
    }
    // Runs the picker on the current directory; the keys must end it.
    std::string Pick(std::string_view mask, std::initializer_list<int> keys) {
        term.Keys(keys);
        directory = host::CurrentDir();
        std::string r = dlg::PickFile(directory, mask, win);
        EXPECT_EQ(term.Pending(), 0u) << "keys left over";
        return r;
    }
    // Runs the picker until the script runs dry, leaving its window on the screen.
    void Show(std::string_view mask, std::initializer_list<int> keys = {}) {
        term.Keys(keys);
        directory = host::CurrentDir();
        EXPECT_THROW(dlg::PickFile(directory, mask, win), ScriptExhausted);
    }
    std::string start;
    std::string directory;
    const ColorPair win{15, 3};  // the window colours the program passes
};

TEST_F(Picker, WindowGridAndSelectionInASubdirectory) {
    for (const char* n : {"A1", "A2", "A3", "A4", "A5", "A6"}) Touch(n);
    Show("*.*");
    // ".." first, the bar on the second entry.
    EXPECT_EQ(Text(15, 5, 1), "┌");
    EXPECT_EQ(Text(69, 5, 1), "┐");
    EXPECT_EQ(
        Text(15, 22, 55), "└" + [] {
            std::string s;
            for (int i = 0; i < 53; ++i) s += "─";
            return s;
        }() + "┘");
    std::string title = " Directory " + start + "/*.* ";
    ASSERT_LE(title.size(), 53u) << "temporary folder name too long for the title";
    EXPECT_EQ(Text(16, 5, static_cast<int>(title.size())), title);
    EXPECT_EQ(EntryText(1), " ..          ");
    EXPECT_EQ(Selected(2), "►A1          ◄");
    EXPECT_EQ(EntryText(3), "◄A2          ") << "the bar's end lies on the next entry's first cell";
    EXPECT_EQ(EntryText(4), " A3          ");
    EXPECT_EQ(EntryText(5), " A4          ");
    EXPECT_EQ(EntryRow(5), 8);
    EXPECT_EQ(Text(16, 8, 14 + 13 + 13), " A4           A5           A6           ");
    EXPECT_EQ(AttrAt(EntryCol(2), EntryRow(2)), Attr(14, 0)) << "file on the bar";
    EXPECT_EQ(AttrAt(EntryCol(3) + 1, EntryRow(3)), Attr(15, 3)) << "window colours";
    EXPECT_EQ(AttrAt(70, 6), Attr(8, 0)) << "shadow";
    EXPECT_EQ(GetCursor(), CursorShape::Hidden);
}

TEST_F(Picker, RootStartsOnTheFirstEntry) {
    directory = "/";
    EXPECT_THROW(dlg::PickFile(directory, "*.*", win), ScriptExhausted);
    EXPECT_EQ(Cwd(), "/");
    EXPECT_EQ(Text(EntryCol(1), EntryRow(1), 1), "►");
    EXPECT_EQ(AttrAt(EntryCol(2) + 1, EntryRow(2)), Attr(15, 3)) << "second entry not selected";
}

TEST_F(Picker, MovesRedrawTheOldEntryAndTheNewOne) {
    for (int i = 1; i <= 9; ++i) Touch("F" + std::to_string(i));
    // ".." F1 .. F9: ten entries; Down from F1 (2) to F5 (6), Right to F6,
    // mouse up to F2 (3), Left to F1 (2).
    Show("*.*", {kDown, kRight, kMouseUp, kMouseLeft});
    EXPECT_EQ(Selected(2), "►F1          ◄");
    for (int k : {3, 6, 7}) EXPECT_EQ(AttrAt(EntryCol(k) + 1, EntryRow(k)), Attr(15, 3)) << k;
    EXPECT_EQ(Text(EntryCol(6), EntryRow(6), 1), " ") << "old bar gone";
    EXPECT_EQ(EntryText(3), "◄F2          ");
}

TEST_F(Picker, EnterOnAFileGivesItsNameAndLeftButtonToo) {
    for (const char* n : {"B.KTD", "A.KTD", "C.KTD"}) Touch(n);
    EXPECT_EQ(Pick("*.KTD", {kEnter}), "B.KTD");
    EXPECT_EQ(directory, start + "/");
    EXPECT_EQ(Pick("*.KTD", {kRight, kMouseLeftButton}), "C.KTD");
    EXPECT_EQ(Pick("*.KTD", {kEsc}), "\x1b");
    EXPECT_EQ(Pick("*.KTD", {kMouseRightButton}), "\x1b");
    EXPECT_EQ(Pick("*.KTD", {'x', kF1, kHome, kPgUp, kPgDn, kEsc}), "\x1b");
}

TEST_F(Picker, MaskMatchesWithoutRegardToCase) {
    for (const char* n : {"autos.ktd", "LKW.KTD", "Bus.Ktd", "notes.txt", "KTD"}) Touch(n);
    fs::create_directory("SUB");
    Show("*.KTD");
    EXPECT_EQ(EntryText(1), " autos.ktd   ");
    EXPECT_EQ(Selected(2), "►Bus.Ktd     ◄");
    EXPECT_EQ(EntryText(3), "◄LKW.KTD     ");
    EXPECT_EQ(EntryText(4), "             ");
}

TEST_F(Picker, LongNamesAreShownCutAndGivenWhole) {
    Touch("ABCDEFGHIJKLMNOP.KTD");
    Touch("A.KTD");
    EXPECT_EQ(Pick("*.KTD", {kEnter}), "ABCDEFGHIJKLMNOP.KTD");
    EXPECT_EQ(Selected(2), "►ABCDEFGHIJKL◄");
    EXPECT_EQ(Text(EntryCol(3), EntryRow(3), 1), "◄");
    EXPECT_EQ(Text(EntryCol(3) + 1, EntryRow(3), 1), " ") << "nothing more of the name";
}

TEST_F(Picker, SixtyEntriesMakeOnePage) {
    for (int i = 0; i < 60; ++i) Touch("F" + std::to_string(100 + i) + ".KTD");
    Show("*.KTD", {kPgDn});
    EXPECT_EQ(EntryText(60), " F159.KTD    ");
    EXPECT_EQ(Text(16, 22, 8), "────────") << "no PgDn";
}

TEST_F(Picker, SixtyOneEntriesPageForwardAndBack) {
    for (int i = 0; i < 61; ++i) Touch("F" + std::to_string(100 + i) + ".KTD");
    Show("*.KTD");
    EXPECT_EQ(Text(16, 22, 7), "  PgDn ");
    EXPECT_EQ(EntryText(60), " F159.KTD    ");

    Show("*.KTD", {kPgDn});
    EXPECT_EQ(Selected(1), "►F160.KTD    ◄") << "one entry, selected";
    EXPECT_EQ(Text(EntryCol(2) + 1, EntryRow(2), 13), "             ");
    EXPECT_EQ(Text(16, 22, 7), " PgUp ─");

    // Back to page 1: the search starts again; the bar on its second entry.
    Show("*.KTD", {kPgDn, kPgUp});
    EXPECT_EQ(EntryText(1), " F100.KTD    ");
    EXPECT_EQ(Selected(2), "►F101.KTD    ◄");
    EXPECT_EQ(Text(16, 22, 7), "  PgDn ");

    // Picking from page 2 gives the entry of page 2.
    EXPECT_EQ(Pick("*.KTD", {kPgDn, kEnter}), "F160.KTD");
}

TEST_F(Picker, ParentEntryInfoAndStepUp) {
    fs::create_directory("DATEN");
    Touch("DATEN/X.KTD");
    fs::current_path("DATEN");
    // ".." X.KTD; Left selects "..", whose info names the parent.
    Show("*.*", {kLeft});
    std::string info = "Directory " + start;
    EXPECT_NE(Row(6).find(info + " "), std::string::npos) << Row(6);
    EXPECT_EQ(AttrAt(40, 6), Attr(15, 3)) << "directory foreground on the window";

    fs::current_path(start + "/DATEN");
    EXPECT_EQ(Pick("*.KTD", {kLeft, kEnter}), "X.KTD") << "no \"..\" with *.KTD";
    EXPECT_EQ(Cwd(), start + "/DATEN");

    EXPECT_EQ(Pick("*.*", {kLeft, kEnter, kEsc}), "\x1b");
    EXPECT_EQ(Cwd(), start);
    EXPECT_EQ(directory, start + "/");
}

TEST_F(Picker, SteppingIntoADirectoryListsItWithAllNames) {
    fs::create_directory("SUB");
    Touch("SUB/Note.txt");
    Touch("A.KTD");
    // ".." A.KTD SUB: Right to SUB, Enter.
    Show("*.*", {kRight, kEnter});
    EXPECT_EQ(Cwd(), start + "/SUB");
    EXPECT_EQ(directory, start + "/SUB/");
    EXPECT_EQ(Selected(2), "►Note.txt    ◄");
    std::string title = " Directory " + start + "/SUB/*.* ";
    ASSERT_LE(title.size(), 53u);
    EXPECT_EQ(Text(16, 5, static_cast<int>(title.size())), title);
}

TEST_F(Picker, InfoLineForAFileAndADirectory) {
    Touch("AUTOS.KTD", 2048);
    std::tm tm{};
    tm.tm_year = 92;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_isdst = -1;
    utimbuf times{std::mktime(&tm), std::mktime(&tm)};
    ASSERT_EQ(::utime("AUTOS.KTD", &times), 0);
    fs::create_directory("ZOO");
    Show("*.*");
    std::string text = "AUTOS.KTD  2048  5.3.92  9:5";
    int pad = (52 - static_cast<int>(text.size())) / 2;
    EXPECT_EQ(Text(16, 6, 52),
              std::string(pad, ' ') + text + std::string(52 - pad - text.size(), ' '));
    EXPECT_EQ(AttrAt(16 + pad, 6), Attr(14, 3));

    Show("*.*", {kRight});
    std::string dirInfo = "Directory " + start + "/ZOO";
    EXPECT_NE(Row(6).find(dirInfo), std::string::npos) << Row(6);
    EXPECT_EQ(Selected(3), "►ZOO         ◄");
    EXPECT_EQ(AttrAt(EntryCol(3) + 1, EntryRow(3)), Attr(15, 0)) << "directory on the bar";
}

TEST_F(Picker, EmptyPageShowsNoFilesAndEndsOnlyWithEsc) {
    Touch("notes.txt");
    EXPECT_EQ(Pick("*.KTD", {kDown, kRight, kEnter}), "\x1b");
    EXPECT_EQ(Text(16, 6, 52), std::string(21, ' ') + "No File(s)" + std::string(21, ' '));
    EXPECT_EQ(AttrAt(37, 6), Attr(14, 3));
}

TEST_F(Picker, DirectoryThatCannotBeEnteredDrawsNothing) {
    auto before = Vid().cells;
    directory = start + "/GONE";
    EXPECT_EQ(dlg::PickFile(directory, "*.*", win), "");
    EXPECT_EQ(directory, start + "/GONE/");
    EXPECT_TRUE(Vid().cells == before);
    EXPECT_EQ(Cwd(), start);
}

TEST_F(Picker, SubdirectoryRemovedMeanwhileKeepsThePage) {
    HeadlessTerminal hooked;
    SetTerminal(&hooked);
    fs::create_directory("SUB");
    Touch("A.KTD");
    // ".." A.KTD SUB: Right to SUB, which is removed before Enter arrives;
    // the page stays, Left and Enter then choose A.KTD.
    hooked.Keys({kRight, kEnter, kLeft, kEnter});
    int waits = 0;
    hooked.atWait = [&waits] {
        if (++waits == 2) fs::remove("SUB");
    };
    directory = host::CurrentDir();
    EXPECT_EQ(dlg::PickFile(directory, "*.*", win), "A.KTD");
    EXPECT_EQ(hooked.beeps, 1);
    EXPECT_EQ(Cwd(), start);
    EXPECT_EQ(directory, start + "/");
    SetTerminal(&term);
}

TEST_F(Picker, MonochromeColoursComeFromResetPicker) {
    HeadlessTerminal mono(false);
    SetTerminal(&mono);
    dlg::ResetPicker();  // on a monochrome screen it sets the window pair too
    fs::create_directory("SUB");
    Touch("A.KTD");
    directory = host::CurrentDir();
    EXPECT_THROW(dlg::PickFile(directory, "*.*", win), ScriptExhausted);  // ".." A.KTD SUB
    EXPECT_EQ(AttrAt(EntryCol(3) + 1, EntryRow(3)), Attr(15, 0)) << "window";
    EXPECT_EQ(AttrAt(EntryCol(2) + 1, EntryRow(2)), Attr(0, 7)) << "file on the bar";
    mono.Keys({kRight});
    EXPECT_THROW(dlg::PickFile(directory, "*.*", win), ScriptExhausted);
    EXPECT_EQ(AttrAt(EntryCol(3) + 1, EntryRow(3)), Attr(7, 7)) << "directory on the bar";
    SetTerminal(&term);
    dlg::ResetPicker();
}

// The pointer moves the bar to the entry under it; a click on the bar's entry
// chooses it, a click on another entry moves the bar there first; the wheel
// and the bottom line's PgUp and PgDn page.
TEST_F(Picker, PointerMovesTheBarAndAClickOnItChooses) {
    for (const char* n : {"A.KTD", "B.KTD", "C.KTD", "D.KTD", "E.KTD", "F.KTD"}) Touch(n);
    // Six entries, A.KTD first; the bar starts on B.KTD (2).
    Show("*.KTD", {});
    term.MoveTo(EntryCol(6) + 12, EntryRow(6));
    Show("*.KTD", {});
    EXPECT_EQ(Selected(6), "►F.KTD       ◄");
    EXPECT_EQ(Text(EntryCol(2), EntryRow(2), 13), " B.KTD       ") << "old bar gone";
    EXPECT_NE(Row(6).find("F.KTD  0  "), std::string::npos) << "info line follows: " << Row(6);

    term.MoveTo(EntryCol(5), EntryRow(5));
    term.Click(EntryCol(5) + 3, EntryRow(5));
    EXPECT_EQ(Pick("*.KTD", {}), "E.KTD");

    // Without a move before it, the first click moves the bar, the second chooses.
    term.Click(EntryCol(3), EntryRow(3));
    term.Click(EntryCol(3), EntryRow(3));
    EXPECT_EQ(Pick("*.KTD", {}), "C.KTD");

    // Off the entries: the frame, the info line, an empty cell, outside.
    term.MoveTo(EntryCol(4), EntryRow(4));
    term.Click(15, EntryRow(1));
    term.Click(40, 6);
    term.Click(EntryCol(3), EntryRow(6));
    term.Click(5, 24);
    term.MoveTo(EntryCol(3), EntryRow(7));
    EXPECT_EQ(Pick("*.KTD", {kEnter}), "D.KTD");

    term.Press(EntryCol(1), EntryRow(1), 3);
    EXPECT_EQ(Pick("*.KTD", {}), "\x1b") << "the right button cancels";
}

TEST_F(Picker, WheelAndClicksOnTheBottomLinePage) {
    for (int i = 0; i < 130; ++i) Touch("F" + std::to_string(100 + i) + ".KTD");
    term.Wheel(false, 40, 12);
    Show("*.KTD", {});
    EXPECT_EQ(EntryText(1), " F160.KTD    ") << "wheel down: page 2";
    EXPECT_EQ(Text(16, 22, 13), " PgUp   PgDn ");

    term.Wheel(false, 40, 12);
    term.Wheel(false, 40, 12);
    term.Wheel(true, 40, 12);
    Show("*.KTD", {});
    EXPECT_EQ(EntryText(1), " F160.KTD    ") << "down to page 3 (no more), up to 2";

    // Page 1: "  PgDn " at columns 16-22; then page 2: " PgUp " at 16-21, "  PgDn " 22-28.
    term.Click(19, 22);
    term.Click(27, 22);
    Show("*.KTD", {});
    EXPECT_EQ(EntryText(1), " F220.KTD    ");
    EXPECT_EQ(Text(16, 22, 7), " PgUp ─");
    term.Click(16, 22);
    term.Click(30, 22);
    Show("*.KTD", {});
    EXPECT_EQ(Selected(2), "►F161.KTD    ◄") << "PgUp back to page 2; beside the text nothing";
}
