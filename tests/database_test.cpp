// The database commands of the Datei menu in temporary folders: choose, new,
// directory, delete, rename, information and the OS shell.
#include "store/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "dialogs/editors.h"
#include "dialogs/picker.h"
#include "harness.h"
#include "host/host.h"
#include "host/process.h"
#include "main/database/commands.h"
#include "main/database/names.h"
#include "main/shell/mainscreen.h"

using namespace scr;
using kt::App;
using kttest::Exists;
using kttest::ReadFile;
namespace fs = std::filesystem;

namespace {

std::string Cwd() {
    return fs::current_path().string();
}

// True when the OK box of ShowMessage shows text (UTF-8) on row 12.
bool ShowsMessage(const std::string& text) {
    // A CP437 string has one byte per screen cell, so its size is the width on the screen, while
    // the UTF-8 text may be longer. "Ungültiger Name" is 16 bytes in UTF-8 but 15 cells here.
    int len = static_cast<int>(cp437::FromUtf8(text).size());
    // The box is centred on 80 columns, and an odd remainder is rounded to the left. For 15 cells,
    // c = (80 - 17) / 2 = 31, so the text is expected from column 33 and the right border from
    // column 48.
    int c = (80 - (len + 2)) / 2;
    return ScreenText(c, 12, 2) == "│ " && ScreenText(c + 2, 12, len) == text &&
           ScreenText(c + len + 2, 12, 2) == " │";
}

// Removes everything in the current directory.
void ClearDir() {
    // The paths are collected first, because removing entries while a directory_iterator is
    // running leaves it unspecified what the iterator still returns.
    std::vector<fs::path> all;
    for (auto& f : fs::directory_iterator(".")) all.push_back(f.path());
    for (auto& p : all) fs::remove_all(p);
}

// Names of the entries in the current directory. They are sorted because directory order is
// unspecified, so two listings can be compared directly.
std::vector<std::string> Listing() {
    std::vector<std::string> names;
    for (auto& f : fs::directory_iterator(".")) names.push_back(f.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets access and modification time to noon local time on the given day. ASSERT_EQ returns from
// this helper only, so after a failure the calling test still goes on.
void SetMtime(const std::string& name, int year, int month, int day) {
    std::tm tm{};
    // tm counts years from 1900 and months from 0: 5 March 1992 becomes tm_year 92, tm_mon 2,
    // tm_mday 5.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    utimbuf t{std::mktime(&tm), std::mktime(&tm)};
    ASSERT_EQ(::utime(name.c_str(), &t), 0);
}

}  // namespace

// --- typed names -----------------------------------------------------------

TEST(DatabaseNames, TypedNameRule) {
    // The name is cut at its first dot, not its last, so "A.B.C" gives A.KTD and not A.B.KTD. The
    // spelling of the rest is kept: "autos" stays in lower case.
    const std::pair<const char*, const char*> cases[] = {
        {"AUTOS", "AUTOS.KTD"}, {"AUTOS.X", "AUTOS.KTD"}, {"A.B", "A.KTD"},
        {"A.B.C", "A.KTD"},     {"autos", "autos.KTD"},   {"X.", "X.KTD"},
    };
    for (auto [typed, card] : cases) EXPECT_EQ(kt::TypedCardFileName(typed), card) << typed;
}

TEST(DatabaseNames, UnsafeNamesAreRefused) {
    // A single dot, blanks inside the name, brackets and umlauts are allowed. The refused list
    // below covers empty and blank names, both kinds of slash, "..", wildcards and a tab.
    for (const char* ok : {"AUTOS", "A.B", "LKW-1", "x_y", "A B", "(1)", "Bäume"})
        EXPECT_TRUE(kt::IsSafeTypedName(ok)) << ok;
    for (const char* bad :
         {"", " ", "   ", "../X", "..", "A/B", "/tmp", "A\\B", "*", "A*.KTD", "?", "AB?", "A\tB"})
        EXPECT_FALSE(kt::IsSafeTypedName(bad)) << bad;
}

// --- on the screen -----------------------------------------------------------

class Database : public kttest::ScreenTest {
  protected:
    // The base fixture is set up first, then the main screen is drawn, so a test can take its
    // picture of the screen as soon as its body begins.
    void SetUp() override {
        kttest::ScreenTest::SetUp();
        app = kttest::ColourApp();
        // Insert mode is set through a free function and is not part of app, so it is put into a
        // known state before each test.
        dlg::SetInsertMode(false);
        kt::DrawMainScreen(app);
        // Kept because a command may change the directory of the whole process, as ViewDirectory
        // does. Tests build absolute paths from it.
        start = Cwd();
    }
    // Runs a command whose key script ends at a waiting box, which stays on the screen.
    template <typename F>
    void RunUntilDry(F command) {
        // The scripted terminal throws when a key is asked for and none is left. The command is
        // thus cut off in the middle: files and app keep the state they had at that box, and the
        // tests call ResetVideo before they use the screen again.
        EXPECT_THROW(command(app), ScriptExhausted);
    }
    // A key left over means that the command ended before it reached the end of the script.
    void ExpectAllKeysUsed() { EXPECT_EQ(term.Pending(), 0u); }

    App app;
    std::string start;
};

TEST_F(Database, SelectShowsTitleAndLegendAndOpensTheChosenDatabase) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2));
    kttest::MakeDatabase("LKW.KTD", kttest::NumberedCards(3));
    // With no keys scripted, the command stops at its first wait, so the picker itself can be
    // examined.
    RunUntilDry(kt::SelectDatabase);
    EXPECT_EQ(Text(32, 1, 16), "DATEI AUSWÄHLEN ");
    EXPECT_EQ(AttrAt(32, 1), Attr(app.Tit));
    // Rows are compared over the full 80 columns: 57 cells of legend and 23 blanks.
    EXPECT_EQ(Row(25),
              " ◄─┘ =Wählen    Esc =Abbruch                ←↑↓→ =Bewegen" + std::string(23, ' '));
    // Three colours share the legend row: column 1 belongs to the key part, column 6 is the "=" of
    // the label, and column 60 lies in the blank rest.
    EXPECT_EQ(AttrAt(1, 25), Attr(app.Tit));
    EXPECT_EQ(AttrAt(6, 25), Attr(1, 7));
    EXPECT_EQ(AttrAt(60, 25), Attr(0, 7));

    ResetVideo();
    kt::DrawMainScreen(app);
    std::string row1 = Row(1);
    // The value lies outside the three cards of LKW.KTD and differs from 0, so the check below
    // proves that opening a database resets the card number.
    app.CurrentCard = 5;
    term.Keys({kEnter});  // the bar starts on the second entry, LKW.KTD
    kt::SelectDatabase(app);
    ExpectAllKeysUsed();
    EXPECT_EQ(app.WorkFile, "LKW.KTD");
    EXPECT_EQ(app.CurrentCard, 0);
    EXPECT_EQ(Text(16, 10, 2), "M0") << "card 0 shown";
    EXPECT_EQ(Row(1), row1) << "title bar back";
    // A depth of 0 means that each screen saved by the command was also taken off the stack again.
    EXPECT_EQ(ScreenStackDepth(), 0);
}

TEST_F(Database, SelectCancelledKeepsTheOpenDatabase) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2));
    app.WorkFile = "AUTOS.KTD";
    app.CurrentCard = 1;
    // A copy of the whole cell buffer. Comparing it afterwards catches any leftover of a dialog,
    // not just in the rows the other checks look at.
    auto before = Vid().cells;
    term.Keys({kEsc});
    kt::SelectDatabase(app);
    EXPECT_EQ(app.WorkFile, "AUTOS.KTD");
    EXPECT_EQ(app.CurrentCard, 1);
    EXPECT_TRUE(Vid().cells == before) << "screen restored";
    EXPECT_EQ(ScreenStackDepth(), 0);
}

TEST_F(Database, ViewDirectoryLeavesTheCurrentDirectoryWhereThePickerWent) {
    fs::create_directory("SUB");
    kttest::WriteFile("SUB/notes.txt", "x");
    RunUntilDry(kt::ViewDirectory);
    EXPECT_EQ(Text(35, 1, 9), "DIRECTORY");
    EXPECT_NE(Row(5).find("*.*"), std::string::npos);

    ResetVideo();
    auto before = Vid().cells;
    // The last key is a probe. The view must end on the second Enter, so Esc has to be still
    // pending afterwards, which is why one key is expected there and not zero.
    term.Keys({kEnter, kEnter, kEsc});  // ".." SUB: into SUB, then Enter on notes.txt ends it
    kt::ViewDirectory(app);
    // The change of directory outlasts the command, and relative names now resolve inside SUB. The
    // member start still holds the old folder.
    EXPECT_EQ(Cwd(), start + "/SUB");
    EXPECT_EQ(term.Pending(), 1u) << "the chosen name ends the view";
    EXPECT_TRUE(Vid().cells == before);
}

TEST_F(Database, NewDatabaseCreatesTheCountFileAndAsksForTheFirstCard) {
    struct Case {
        const char* typed;
        const char* card;
        const char* count;
    };
    for (Case c : {Case{"AUTOS", "AUTOS.KTD", "AUTOS.DAT"},
                   Case{"AUTOS.X", "AUTOS.KTD", "AUTOS.DAT"}, Case{"A.B", "A.KTD", "A.DAT"}}) {
        SCOPED_TRACE(c.typed);
        // The first two cases both lead to AUTOS.DAT. Removing it makes sure that the content
        // checked below was written in this round.
        fs::remove(c.count);
        // Another name is set as open beforehand, so the check of WorkFile shows that the command
        // really switched it.
        app.WorkFile = "OLD.KTD";
        term.Type(c.typed);
        term.Keys({kEnter});
        RunUntilDry(kt::NewDatabase);  // stops in the ACHTUNG box
        // The count file holds the number of the last card, counted from 0, followed by CR LF.
        // Three cards give "2", and a database without cards gives "-1".
        EXPECT_EQ(ReadFile(c.count), "-1\r\n");
        EXPECT_FALSE(Exists(c.card)) << "no card file before the first card";
        // The new name is already the open database while the ACHTUNG box waits, although no card
        // file exists yet.
        EXPECT_EQ(app.WorkFile, c.card);
        EXPECT_NE(Row(11).find("ACHTUNG !"), std::string::npos) << Row(11);
        EXPECT_EQ(Text(38, 5, 17), "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓█");
        EXPECT_EQ(AttrAt(54, 5), Attr(14, 0));
        EXPECT_EQ(Text(35, 9, 9), "═════════");
        ResetVideo();
        kt::DrawMainScreen(app);
    }
}

TEST_F(Database, NewDatabaseDialogLooksAsDrawn) {
    // No Enter follows, so the command is still in the name editor when the script runs out and
    // the dialog can be compared as it stands.
    term.Type("AB");
    RunUntilDry(kt::NewDatabase);  // the editor waits for more keys
    EXPECT_EQ(Text(31, 1, 20), " NEUE DATEI ANLEGEN ");
    EXPECT_EQ(Text(28, 10, 25), "┌───────────────────────┐");
    EXPECT_EQ(Text(28, 11, 25), "│ Name der neuen Datei: │");
    // The hint is 45 cells wide. Of the 35 remaining columns, 17 go to the left and 18 to the
    // right.
    EXPECT_EQ(Row(25), std::string(17, ' ') + "Bitte geben Sie den Namen der neuen Datei ein" +
                           std::string(18, ' '));
    EXPECT_EQ(AttrAt(20, 25), Attr(1, 7));
    EXPECT_EQ(Text(37, 13, 2), "AB");
}

TEST_F(Database, NewDatabaseRefusesBlankAndUnsafeNames) {
    // SUB really exists, so "SUB/X" would be a path that could be created. Its refusal therefore
    // comes from the name rule and not from a missing folder.
    fs::create_directory("SUB");
    // An empty name gets the message here, whereas the rename command simply ends without one on a
    // blank name.
    for (const char* typed : {"", "../X", "SUB/X", "*", "A?", ".."}) {
        SCOPED_TRACE(typed);
        term.Type(typed);
        term.Keys({kEnter});
        RunUntilDry(kt::NewDatabase);  // stops in the message box
        EXPECT_TRUE(ShowsMessage("Ungültiger Name")) << Row(12);
        EXPECT_TRUE(app.WorkFile.empty());
        ResetVideo();
    }
    EXPECT_TRUE(fs::is_empty("SUB"));
    // The one entry left is SUB itself, so none of the refused names left a file behind in this
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
    EXPECT_FALSE(Exists("../X.DAT"));
}

TEST_F(Database, NewDatabaseEscChangesNothing) {
    app.WorkFile = "OLD.KTD";
    auto before = Vid().cells;
    // A complete, valid name is typed before Esc, so it is the Esc alone that keeps the file from
    // being created.
    term.Type("AUTOS");
    term.Keys({kEsc});
    kt::NewDatabase(app);
    EXPECT_EQ(app.WorkFile, "OLD.KTD");
    EXPECT_FALSE(Exists("AUTOS.DAT"));
    EXPECT_TRUE(Vid().cells == before);
}

TEST_F(Database, NewDatabaseOverExistingAnsweredNoKeepsTheOpenOne) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(3));
    kttest::MakeDatabase("OLD.KTD", kttest::NumberedCards(1));
    app.WorkFile = "OLD.KTD";
    app.CurrentCard = 0;
    auto before = Vid().cells;
    // Typed in lower case while the files on disk are in upper case: the question must still come,
    // so the test for an existing database ignores case. Without the question, the 'n' would stay
    // unread.
    term.Type("autos");
    term.Keys({kEnter, 'n'});
    kt::NewDatabase(app);
    ExpectAllKeysUsed();
    EXPECT_EQ(app.WorkFile, "OLD.KTD");
    EXPECT_EQ(ReadFile("AUTOS.DAT"), "2\r\n");
    EXPECT_TRUE(Vid().cells == before);
}

TEST_F(Database, NewDatabaseOverExistingAnsweredYesRewritesOnlyTheCountFile) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(3));
    std::string ktd = ReadFile("AUTOS.KTD"), mar = ReadFile("AUTOS.MAR");
    term.Type("AUTOS");
    term.Keys({kEnter});
    // The first run stops at the question, which proves that the count file is untouched until the
    // answer. The second run answers it with 'j'.
    RunUntilDry(kt::NewDatabase);  // the question
    EXPECT_NE(Row(11).find(" Die Datei existiert bereits ! Überschreiben ? "), std::string::npos);
    EXPECT_EQ(ReadFile("AUTOS.DAT"), "2\r\n") << "nothing written before the answer";

    ResetVideo();
    term.Type("AUTOS");
    term.Keys({kEnter, 'j'});
    RunUntilDry(kt::NewDatabase);  // the ACHTUNG box
    EXPECT_EQ(ReadFile("AUTOS.DAT"), "-1\r\n");
    // Overwriting resets the count to -1 but leaves the card and mark files byte for byte as they
    // were.
    EXPECT_EQ(ReadFile("AUTOS.KTD"), ktd);
    EXPECT_EQ(ReadFile("AUTOS.MAR"), mar);
    EXPECT_EQ(app.WorkFile, "AUTOS.KTD");
}

// --- delete -------------------------------------------------------------------

TEST_F(Database, DeleteRemovesTheThreeFilesOfTheChosenDatabase) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2));
    kttest::MakeDatabase("LKW.KTD", kttest::NumberedCards(2));
    app.WorkFile = "AUTOS.KTD";
    // The bar starts on the second entry. The script ends before the answer, so this run shows the
    // question and must leave the files in place.
    term.Keys({kEnter});  // LKW.KTD, the second entry
    RunUntilDry(kt::DeleteDatabase);
    EXPECT_NE(Row(11).find(" Wollen Sie die Datei wirklich löschen ? "), std::string::npos);
    EXPECT_TRUE(Exists("LKW.KTD"));

    ResetVideo();
    term.Keys({kEnter, 'j'});
    RunUntilDry(kt::DeleteDatabase);
    EXPECT_TRUE(ShowsMessage("Datei wurde gelöscht !")) << Row(12);
    for (const char* f : {"LKW.KTD", "LKW.DAT", "LKW.MAR"}) EXPECT_FALSE(Exists(f)) << f;
    // The open database stands next to the deleted one and must keep its three files and stay
    // open.
    for (const char* f : {"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR"}) EXPECT_TRUE(Exists(f)) << f;
    EXPECT_EQ(app.WorkFile, "AUTOS.KTD");
}

TEST_F(Database, DeleteTitleAndNoAnswer) {
    kttest::MakeDatabase("LKW.KTD", kttest::NumberedCards(1));
    RunUntilDry(kt::DeleteDatabase);
    EXPECT_EQ(Text(32, 1, 14), " DATEI LÖSCHEN");
    EXPECT_EQ(Text(1, 25, 12), " ◄─┘ =Wählen");

    ResetVideo();
    auto before = Vid().cells;
    term.Keys({kEnter, 'n'});
    kt::DeleteDatabase(app);
    ExpectAllKeysUsed();
    EXPECT_TRUE(Exists("LKW.KTD") && Exists("LKW.DAT") && Exists("LKW.MAR"));
    EXPECT_TRUE(Vid().cells == before);

    // Esc in the picker ends the command before any question is asked.
    term.Keys({kEsc});
    kt::DeleteDatabase(app);
    EXPECT_TRUE(Exists("LKW.KTD"));
}

TEST_F(Database, DeleteRefusesTheOpenDatabaseHoweverItIsSpelt) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2));
    kttest::MakeDatabase("B.KTD", kttest::NumberedCards(1));
    // The open database may be recorded in another case, with "./" or with a full path, while the
    // picker offers plain AUTOS.KTD. Each spelling must be recognised as the same file, otherwise
    // the open database could be deleted.
    for (const std::string& open :
         std::vector<std::string>{"AUTOS.KTD", "autos.ktd", "Autos.Ktd", "./AUTOS.KTD",
                                  start + "/AUTOS.KTD", start + "/autos.KTD"}) {
        SCOPED_TRACE(open);
        app.WorkFile = open;
        // The terminal keeps counting across the rounds, so the counter is cleared to check for
        // exactly one beep per refusal.
        term.beeps = 0;
        term.Keys({kLeft, kEnter});  // AUTOS.KTD, the first entry
        RunUntilDry(kt::DeleteDatabase);
        EXPECT_TRUE(ShowsMessage("Die aktuelle Datei kann nicht gelöscht werden !")) << Row(12);
        EXPECT_EQ(term.beeps, 1);
        EXPECT_TRUE(Exists("AUTOS.KTD") && Exists("AUTOS.DAT") && Exists("AUTOS.MAR"));
        ResetVideo();
    }
}

TEST_F(Database, DeleteRefusesADatabaseSharingFilesWithTheOpenOne) {
    // A.B.KTD keeps its count and marks in A.DAT and A.MAR, which A.KTD would take along.
    kttest::MakeDatabase("A.B.KTD", kttest::NumberedCards(2));
    // Only the card file is written. A.DAT and A.MAR already exist through A.B.KTD, since
    // companion names are cut at the first dot.
    kttest::WriteFile("A.KTD", std::string(1024, '\0'));
    app.WorkFile = "A.B.KTD";
    term.Keys({kEnter});  // A.B.KTD, A.KTD: the second
    RunUntilDry(kt::DeleteDatabase);
    EXPECT_TRUE(ShowsMessage("Die aktuelle Datei kann nicht gelöscht werden !")) << Row(12);
    // A.DAT and A.MAR are the count and marks of the open A.B.KTD, so losing them here would
    // damage that database.
    EXPECT_TRUE(Exists("A.KTD") && Exists("A.DAT") && Exists("A.MAR"));
}

TEST_F(Database, DeleteOfAnIncompleteDatabaseDeletesNothing) {
    kttest::MakeDatabase("LKW.KTD", kttest::NumberedCards(1));
    // One of the three files is taken away. The command must notice this before it removes the
    // first one, otherwise the card file would be gone when the message appears.
    fs::remove("LKW.MAR");
    kttest::MakeDatabase("X.KTD", kttest::NumberedCards(1));
    // The list holds LKW.KTD and X.KTD with the bar on the second, so kLeft moves it to the
    // incomplete one. The 'j' answers the question, and the message comes only after that.
    term.Keys({kLeft, kEnter, 'j'});
    RunUntilDry(kt::DeleteDatabase);
    EXPECT_TRUE(ShowsMessage("Datei konnte nicht gefunden werden.")) << Row(12);
    EXPECT_TRUE(Exists("LKW.KTD") && Exists("LKW.DAT"));
}

// --- rename -------------------------------------------------------------------

TEST_F(Database, RenameMovesTheThreeFilesAndShowsCardZero) {
    // The marks differ from card to card, so comparing the mark file shows that its content moved
    // along and was not written afresh.
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(3), {0, 1, 0});
    std::string ktd = ReadFile("AUTOS.KTD"), mar = ReadFile("AUTOS.MAR");
    app.WorkFile = "AUTOS.KTD";
    // Starts on the last card, so that the return to card 0 can be seen.
    app.CurrentCard = 2;
    term.Type("LKW");
    term.Keys({kEnter});
    kt::RenameOpenDatabase(app);
    ExpectAllKeysUsed();
    EXPECT_EQ(app.WorkFile, "LKW.KTD");
    EXPECT_EQ(app.CurrentCard, 0);
    EXPECT_EQ(ReadFile("LKW.KTD"), ktd);
    EXPECT_EQ(ReadFile("LKW.MAR"), mar);
    EXPECT_EQ(ReadFile("LKW.DAT"), "2\r\n");
    for (const char* f : {"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR"}) EXPECT_FALSE(Exists(f)) << f;
    EXPECT_EQ(Text(16, 10, 2), "M0");
}

TEST_F(Database, RenameDialogLooksAsDrawn) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(1));
    app.WorkFile = "AUTOS.KTD";
    term.Type("L");
    RunUntilDry(kt::RenameOpenDatabase);
    EXPECT_EQ(Text(32, 1, 18), " DATEI UMBENENNEN ");
    EXPECT_EQ(Text(29, 10, 25), "┌───────────────────────┐");
    EXPECT_EQ(Text(29, 11, 25), "│ Neuer Name der Datei  │");
    EXPECT_EQ(AttrAt(31, 11), Attr(0, 7));
}

TEST_F(Database, RenameFailingAtAnyOperationLeavesAllOldOrAllNewNames) {
    // Every operation from the n-th on failing (the undo too): the error
    // travels on, and the next start finds the three files under one name.
    for (long failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        // An earlier round may have left the files under LKW, which would make the command refuse
        // the name as taken.
        ClearDir();
        kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(1));
        app.WorkFile = "AUTOS.KTD";
        term.Type("LKW");
        term.Keys({kEnter});
        host::sys::SetFaultPlan({failAt, true, EACCES, false});
        try {
            kt::RenameOpenDatabase(app);
        } catch (const host::DosError& e) {
            EXPECT_EQ(e.code(), host::kAccessDenied);
        } catch (const scr::ScriptExhausted&) {
            // A test for a file taken the failure for a missing file: told so.
        }
        // If fewer operations ran than failAt, the fault never struck and the rename went through
        // undisturbed, so the loop is done. The count is read before the fault plan is cleared.
        const bool reached = host::sys::OperationCount() >= failAt;
        host::sys::ClearFaults();
        if (!reached) break;
        // Does the work of the next program start, with faults switched off: a rename that stopped
        // half way is brought to one consistent state.
        store::Recover("");
        // Count the files under each name. Only 3 and 0 or 0 and 3 pass; a split such as 2 and 1
        // would mean a database torn apart. The journal must be gone as well.
        int old = 0, now = 0;
        for (std::string ext : {"KTD", "MAR", "DAT"}) {
            old += Exists("AUTOS." + ext);
            now += Exists("LKW." + ext);
        }
        EXPECT_TRUE((old == 3 && now == 0) || (old == 0 && now == 3)) << old << " " << now;
        EXPECT_FALSE(Exists("AUTOS.JNL"));
    }
}

TEST_F(Database, RenameFailingPartWayPutsBackWhatItRenamed) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(1));
    app.WorkFile = "AUTOS.KTD";
    term.Type("LKW");
    term.Keys({kEnter});
    // Unlike the plan in the test above, this one fails a single operation. The renames that undo
    // the earlier steps succeed, so the old names are back without a call to Recover.
    host::sys::SetFaultPlan({3, false, EIO, false});  // the count file's rename
    EXPECT_THROW(kt::RenameOpenDatabase(app), host::DosError);
    for (const char* f : {"AUTOS.KTD", "AUTOS.DAT", "AUTOS.MAR"}) EXPECT_TRUE(Exists(f)) << f;
    for (const char* f : {"LKW.KTD", "LKW.DAT", "LKW.MAR"}) EXPECT_FALSE(Exists(f)) << f;
    // WorkFile may change only once the rename has succeeded, otherwise it would name a file that
    // does not exist.
    EXPECT_EQ(app.WorkFile, "AUTOS.KTD");
}

TEST_F(Database, RenameRefusals) {
    struct Case {
        const char* typed;
        const char* obstacle;  // a file made first; "-AUTOS.MAR" removes one
        const char* message;   // "" = no message at all
    };
    // A new name counts as taken when any one of its three files exists, in any case, as "lkw.dat"
    // shows. A missing companion of the open database also stops the rename.
    const Case cases[] = {
        {"", nullptr, ""},
        {" ", nullptr, ""},
        {"LKW", "LKW.MAR", "Der neue Name ist bereits vergeben !"},
        {"LKW", "lkw.dat", "Der neue Name ist bereits vergeben !"},
        {"LKW", "LKW.KTD", "Der neue Name ist bereits vergeben !"},
        {"LKW", "-AUTOS.MAR", "Datei konnte nicht gefunden werden."},
        {"LKW", "-AUTOS.DAT", "Datei konnte nicht gefunden werden."},
        {"../LKW", nullptr, "Ungültiger Name"},
        {"L*", nullptr, "Ungültiger Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ClearDir();
        kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(1));
        // The leading '-' is only a mark for removal, so the file name begins one character later.
        if (c.obstacle && c.obstacle[0] == '-')
            fs::remove(c.obstacle + 1);
        else if (c.obstacle)
            kttest::WriteFile(c.obstacle, "x");
        // Taken after the obstacle has been made or removed, so the comparison below covers
        // exactly what the command itself did.
        std::vector<std::string> names = Listing();
        app.WorkFile = "AUTOS.KTD";
        app.CurrentCard = 0;
        // The editor starts with " "; Ctrl+Y empties it.
        if (std::string(c.typed).empty()) term.Keys({kCtrlY});
        term.Type(c.typed);
        term.Keys({kEnter});
        if (std::string(c.message).empty()) {
            // Called directly, because it must return by itself. An unexpected message box would
            // wait for a key, and the exception for the empty script would fail the test.
            kt::RenameOpenDatabase(app);
        } else {
            RunUntilDry(kt::RenameOpenDatabase);
            EXPECT_TRUE(ShowsMessage(c.message)) << Row(12);
        }
        EXPECT_EQ(Listing(), names) << "nothing renamed";
        EXPECT_EQ(app.WorkFile, "AUTOS.KTD");
        ResetVideo();
    }
}

TEST_F(Database, RenameToTheSameNameInAnotherCase) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(1));
    app.WorkFile = "AUTOS.KTD";
    // The check for taken names ignores case, so it must not mistake the database's own files for
    // an obstacle here.
    term.Type("autos");
    term.Keys({kEnter});
    kt::RenameOpenDatabase(app);
    EXPECT_EQ(app.WorkFile, "autos.KTD");
    EXPECT_TRUE(Exists("autos.KTD") && Exists("autos.MAR") && Exists("autos.DAT"));
    EXPECT_FALSE(Exists("AUTOS.KTD"));
}

TEST_F(Database, CommandsNeedingAnOpenDatabaseSaySo) {
    for (auto command : {kt::RenameOpenDatabase, kt::ShowDatabaseInfo}) {
        // Cleared in each round, so that both commands start without an open database.
        app.WorkFile.clear();
        RunUntilDry(command);
        EXPECT_TRUE(ShowsMessage("Keine Datei definiert.")) << Row(12);
        ResetVideo();
    }
}

// --- information --------------------------------------------------------------

TEST_F(Database, InfoShowsNameDateCountAndDrive) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(3));
    // A fixed date makes the displayed one predictable. It is shown without leading zeros, as
    // 5.3.1992.
    SetMtime("AUTOS.KTD", 1992, 3, 5);
    app.WorkFile = "AUTOS.KTD";
    RunUntilDry(kt::ShowDatabaseInfo);
    EXPECT_EQ(Text(30, 8, 19), "DATEI-INFORMATIONEN");
    EXPECT_EQ(Text(24, 9, 32), "────────────────────────────────");
    EXPECT_EQ(Text(24, 10, 29), "Name..............: AUTOS.KTD");
    EXPECT_EQ(Text(24, 11, 28), "Letzte Bearbeitung: 5.3.1992");
    // The count file says 2, the number of the last card, and the box shows one more.
    EXPECT_EQ(Text(24, 13, 26), "Anzahl der Karten.:      3");
    EXPECT_EQ(Text(24, 14, 27), "max. Sollwert.....: 200.000");
    EXPECT_EQ(Text(24, 15, 20), "Neueinträge (z.Zt): ");
    EXPECT_EQ(Text(24, 16, 20), "Max. Neueinträge..: ");
    // The expected value is the size of the disk divided by 1200, padded with blanks to 12 cells
    // so that stray characters behind the number are noticed. A total of 12000000 bytes would give
    // 10000 and seven blanks.
    EXPECT_EQ(Text(44, 16, 12),
              (std::to_string(host::DiskTotal() / 1200) + "            ").substr(0, 12));
    // This check asks only that something is printed here; the number itself is not compared.
    EXPECT_NE(Text(44, 15, 1), " ");
    EXPECT_EQ(AttrAt(44, 13), Attr(1, 7));
    EXPECT_EQ(Text(1, 25, 15), " ◄─┘ =Verlassen");
    EXPECT_EQ(Text(22, 7, 1), "┌");
    EXPECT_EQ(Text(57, 17, 1), "┘");
}

TEST_F(Database, InfoOfAnEmptyDatabaseAndOnlyEnterOrLeftButtonEndIt) {
    kttest::MakeDatabase("LEER.KTD", {});
    app.WorkFile = "LEER.KTD";
    auto before = Vid().cells;
    // The first five keys must be swallowed without effect. If one of them ended the box, the keys
    // behind it would remain and ExpectAllKeysUsed would fail.
    term.Keys({kEsc, 'x', kDown, kMouseRightButton, kF1, kEnter});
    kt::ShowDatabaseInfo(app);
    ExpectAllKeysUsed();
    EXPECT_TRUE(Vid().cells == before);

    term.Keys({kMouseLeftButton});
    kt::ShowDatabaseInfo(app);
    ExpectAllKeysUsed();

    RunUntilDry(kt::ShowDatabaseInfo);
    // An empty database has the count -1, which has to appear as 0 cards.
    EXPECT_EQ(Text(24, 13, 26), "Anzahl der Karten.:      0");
}

TEST_F(Database, InfoOfADatabaseNoLongerFoundSaysSo) {
    app.WorkFile = "WEG.KTD";
    RunUntilDry(kt::ShowDatabaseInfo);
    EXPECT_TRUE(ShowsMessage("Datei konnte nicht gefunden werden.")) << Row(12);
}

// --- the OS shell -------------------------------------------------------------
namespace {

// A terminal that notes the hint line at the moment the terminal is handed
// over, and whether the line on the normal screen came while it was handed
// over and before the shell ran.
class ShellTerminal : public HeadlessTerminal {
  public:
    // Copies the first row and the cursor shape at this moment, because the command restores the
    // screen before the test can look at it.
    void Suspend() override {
        HeadlessTerminal::Suspend();
        row1 = ScreenRow(1);
        cursor = GetCursor();
    }
    void SayOnMainScreen(std::string_view line) override {
        HeadlessTerminal::SayOnMainScreen(line);
        // ran.txt is written by the test's shell script in the current directory. As long as it is
        // missing, the shell has not run yet.
        saidInTime = suspends == 1 && resumes == 0 && !std::filesystem::exists("ran.txt");
    }
    std::string row1;
    // Starts as Hidden, while the test expects Underline, so the check cannot pass unless Suspend
    // was called.
    CursorShape cursor = CursorShape::Hidden;
    bool saidInTime = false;
};

}  // namespace

class OsShell : public Database {
  protected:
    void SetUp() override {
        Database::SetUp();
        // The environment belongs to the whole process, so both variables are saved here and put
        // back in TearDown, or later tests would see the changed values.
        for (const char* v : {"COMSPEC", "SHELL"}) {
            const char* old = std::getenv(v);
            // The value is copied, because the pointer from getenv may become invalid at the next
            // setenv. An empty optional means the variable was not set, which differs from being
            // set to an empty text.
            saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        // Replaces the terminal of the base fixture. From here on, keys must be scripted on
        // shellTerm, since the command no longer reads from term.
        SetTerminal(&shellTerm);
    }
    void TearDown() override {
        for (auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        Database::TearDown();
    }
    // Writes an executable shell script into the start folder and returns its absolute path, which
    // does not depend on the current directory or on PATH.
    std::string Script(const std::string& name, const std::string& body) {
        std::string path = start + "/" + name;
        kttest::WriteFile(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    ShellTerminal shellTerm;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(OsShell, RunsComspecWithTheTerminalHandedOver) {
    ::setenv("COMSPEC", Script("shell.sh", "echo \"$#\" > ran.txt\n").c_str(), 1);
    auto before = Vid().cells;
    kt::RunShell(app);
    // The script writes its number of arguments, so "0" proves both that it ran and that nothing
    // was passed to it.
    EXPECT_EQ(ReadFile("ran.txt"), "0\n") << "run once, with an empty command line";
    EXPECT_EQ(shellTerm.suspends, 1);
    EXPECT_EQ(shellTerm.resumes, 1);
    EXPECT_EQ(shellTerm.row1, std::string(15, ' ') +
                                  "[Geben Sie \"EXIT\" ein um das Shell zu verlassen]" +
                                  std::string(17, ' '));
    EXPECT_EQ(shellTerm.cursor, CursorShape::Underline);
    // The normal screen: cleared, the hint alone on it, before the shell starts.
    EXPECT_EQ(shellTerm.mainScreen, "[Geben Sie \"EXIT\" ein um das Shell zu verlassen]");
    EXPECT_TRUE(shellTerm.saidInTime);
    EXPECT_TRUE(Vid().cells == before);
    EXPECT_EQ(ScreenStackDepth(), 0);
}

TEST_F(OsShell, AShellThatCannotStartComesBackAndIsNamed) {
    ::setenv("COMSPEC", (start + "/nicht-da").c_str(), 1);
    auto before = Vid().cells;
    // Exactly one Enter is scripted. It is used up only if the message appears, and a second box
    // would find no key.
    shellTerm.Keys({kEnter});  // the message naming it
    kt::RunShell(app);
    // The terminal must be taken back even when the shell could not be started, otherwise the
    // program would go on without its screen.
    EXPECT_EQ(shellTerm.resumes, 1);
    EXPECT_EQ(shellTerm.Pending(), 0u);
    EXPECT_TRUE(Vid().cells == before);
}

TEST_F(OsShell, InterpreterFromComspecElseShellElseBinSh) {
    ::setenv("COMSPEC", "/x/comspec", 1);
    ::setenv("SHELL", "/x/shell", 1);
    // These paths do not exist, so the function only chooses a name and does not check whether the
    // file is there.
    EXPECT_EQ(host::CommandInterpreter(), "/x/comspec");
    ::setenv("COMSPEC", "", 1);
    // A COMSPEC that is set but empty counts as not set, and the choice falls through to SHELL.
    EXPECT_EQ(host::CommandInterpreter(), "/x/shell");
    ::unsetenv("COMSPEC");
    EXPECT_EQ(host::CommandInterpreter(), "/x/shell");
    ::unsetenv("SHELL");
    EXPECT_EQ(host::CommandInterpreter(), "/bin/sh");
}

TEST_F(OsShell, RunAndWaitGivesTheExitStatus) {
    EXPECT_EQ(host::RunAndWait("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(host::RunAndWait("sh", {"-c", "exit 0"}), 0) << "found on PATH";
    // The shell kills itself with SIGTERM, which is signal 15. Death by a signal is reported as
    // 128 plus its number, here 143, as shells do.
    EXPECT_EQ(host::RunAndWait("/bin/sh", {"-c", "kill -TERM $$"}), 128 + 15);
    // A program that cannot be started gives -1, which no exit status from 0 to 255 can be
    // mistaken for. An empty program name gives the same.
    EXPECT_EQ(host::RunAndWait(start + "/missing"), -1);
    EXPECT_EQ(host::RunAndWait(""), -1);
    // Arguments pass as they are, not through a shell.
    Script("args.sh", "printf '%s|' \"$@\" > args.txt\n");
    EXPECT_EQ(host::RunAndWait(start + "/args.sh", {"a b", "$HOME", ";ls"}), 0);
    // The script writes a '|' after each argument, so the blank in "a b" shows that it stayed one
    // argument. $HOME is not expanded and ";ls" is not run.
    EXPECT_EQ(ReadFile("args.txt"), "a b|$HOME|;ls|");
}
