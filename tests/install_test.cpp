// The installer: CopyFile byte for byte, its screens headless, and what ends
// up in the target directory.
#include "install/install.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/sys.h"
#include "screen/headless.h"
#include "screen/video.h"
#include "tests/harness.h"
#include "text/cp437.h"

namespace {

namespace fs = std::filesystem;
using kttest::ReadFile;
using kttest::WriteFile;

// A linear congruential generator: the same n and seed give the same bytes, so a test can build
// its expected data again. With n = 0 the result is empty.
std::string Bytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state, because the low bits of such a generator repeat after
        // a few steps.
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// Looks at the owner's bit, following links. The file has to exist: for a missing path fs::status
// gives perms::unknown, which has that bit set as well.
bool Executable(const std::string& path) {
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// ---------------------------------------------------------------- CopyFile

class InstallCopyFile : public ::testing::Test {
  protected:
    // The fault plan lives outside the fixture, so it is cleared on both sides of a test;
    // otherwise a plan set by one test would still be armed in the next.
    void SetUp() override { host::sys::ClearFaults(); }
    void TearDown() override { host::sys::ClearFaults(); }
    // The tests name their files relatively and so depend on this folder being the current one.
    kttest::TempDir dir;
};

TEST_F(InstallCopyFile, CopiesEverySizeByteForByte) {
    // Whole buffers, whole records, and the byte-wise tail after them.
    const std::size_t sizes[] = {0, 1, 127, 128, 129, 25600, 25727, 25729, 3 * 25600 + 5};
    // 25600 is 200 times 128. So 25727 is one buffer and a tail of 127 bytes, 25729 is one buffer,
    // one record and one byte, and the last size, 76805, is three buffers and five bytes.
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string data = Bytes(size, static_cast<unsigned>(size) + 7);
        WriteFile("quelle", data);
        // A target that is not cut to the new length would keep old bytes behind the copy and fail
        // the comparison. For the last size the old file is the shorter one.
        WriteFile("ziel", Bytes(30000, 1));  // an older, longer file is replaced
        // CopyFile returns true when it failed, so EXPECT_FALSE stands for a copy that worked,
        // here and in the tests below.
        EXPECT_FALSE(inst::CopyFile("quelle", "ziel"));
        EXPECT_EQ(ReadFile("ziel"), data);
    }
}

// The source has to be found unusable before the target is created, or an empty target would be
// left behind.
TEST_F(InstallCopyFile, MissingSourceFailsWithoutTouchingTheTarget) {
    EXPECT_TRUE(inst::CopyFile("fehlt", "ziel"));
    EXPECT_FALSE(kttest::Exists("ziel"));
    // On POSIX systems a folder can be opened for reading and it is the read that fails, so a
    // successful open alone does not show that there is a file to copy.
    fs::create_directory("ordner");  // a directory is no file to copy
    EXPECT_TRUE(inst::CopyFile("ordner", "ziel"));
    EXPECT_FALSE(kttest::Exists("ziel"));
}

TEST_F(InstallCopyFile, TargetThatCannotBeCreatedFails) {
    WriteFile("quelle", "abc");
    EXPECT_TRUE(inst::CopyFile("quelle", "kein/ordner/ziel"));
}

// First a copy without faults counts the file operations, then the copy runs once for each of them
// with just that operation failing. 25729 bytes take it through the buffer, the record and the
// single byte.
TEST_F(InstallCopyFile, EveryFailingFileOperationFailsTheCopy) {
    WriteFile("quelle", Bytes(25729, 3));
    host::sys::ClearFaults();
    ASSERT_FALSE(inst::CopyFile("quelle", "ziel"));
    // Has to be the count of this one copy. Were it too high, the loop would reach a k at which
    // nothing fails, and EXPECT_TRUE would report that.
    const long operations = host::sys::OperationCount();
    // Keeps the loop below from passing with next to nothing to do if the operations were no
    // longer counted.
    ASSERT_GT(operations, 6);
    for (long k = 1; k <= operations; ++k) {
        SCOPED_TRACE(k);
        host::sys::SetFaultPlan({k, false, ENOSPC, false});
        EXPECT_TRUE(inst::CopyFile("quelle", "ziel"));
    }
}

TEST_F(InstallCopyFile, ProgramsStayRunnableDataFilesDoNot) {
    WriteFile("prog", "#!/bin/sh\necho hallo\n");
    fs::permissions("prog", fs::perms(0755));
    WriteFile("daten", "x");
    fs::permissions("daten", fs::perms(0644));
    ASSERT_FALSE(inst::CopyFile("prog", "prog2"));
    ASSERT_FALSE(inst::CopyFile("daten", "daten2"));
    EXPECT_TRUE(Executable("prog2"));
    EXPECT_FALSE(Executable("daten2"));
}

// The two names differ as text but mean the same file, so comparing the strings is not enough to
// notice it. Opening the target with truncation would empty the source before it is read.
TEST_F(InstallCopyFile, CopyOntoItselfKeepsTheFile) {
    WriteFile("KARTOTEK.KTD", "karten");
    EXPECT_FALSE(inst::CopyFile("KARTOTEK.KTD", "./KARTOTEK.KTD"));
    EXPECT_EQ(ReadFile("KARTOTEK.KTD"), "karten");
}

// ------------------------------------------------------------- copy line

TEST(InstallCopyLine, ShortenedFromTheLeftToStayInsideTheFrame) {
    const std::string s20 = "/q/" + std::string(11, 's') + "/druck";       // 20
    const std::string s60 = "/" + std::string(47, 's') + "/KARTOTEK.KTD";  // 61
    const std::string t70 = "/" + std::string(56, 't') + "/KARTOTEK.KTD";  // 70
    struct Case {
        std::string source, target, line;
    } cases[] = {
        {"q/druck", "z//druck", "q/druck -> z//druck"},
        {s20, t70, s20 + " -> ..." + t70.substr(t70.size() - 49)},
        {s60, "ziel/KARTOTEK.KTD", "..." + s60.substr(s60.size() - 52) + " -> ziel/KARTOTEK.KTD"},
        {s60, t70, "..." + s60.substr(s60.size() - 33) + " -> ..." + t70.substr(t70.size() - 33)},
    };
    // The shortened lines come to 76 characters. With both paths long, each gets (76 - 4) / 2 =
    // 36, that is three dots and its last 33 characters. With one path short, the other takes the
    // rest: beside the 20 characters of s20 the target has 52, dots included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " | " + c.target);
        std::string line = inst::CopyLine(c.source, c.target);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(line.size(), inst::kCopyLineMax);
    }
}

class InstallScreen : public kttest::ScreenTest {};

// The line starts at column (80 - length) / 2, rounded down: 33 characters give column 23, and the
// longest line, 76 characters, gives column 2. One of 77 would start at column 1 and overwrite the
// frame.
TEST_F(InstallScreen, CopyLineIsCentredOnRow21) {
    scr::WriteInPlace(1, 21, "\xBA" + std::string(78, ' ') + "\xBA");
    inst::ShowCopyLine("q/KARTOTEK.KTD", "z//KARTOTEK.KTD");  // 33 characters, from column 23
    EXPECT_EQ(Row(21), "║" + std::string(21, ' ') + "q/KARTOTEK.KTD -> z//KARTOTEK.KTD" +
                           std::string(24, ' ') + "║");

    // Both paths have 77 characters, so both are shortened and the line has its full length.
    const std::string longSource = "/home/sammler/" + std::string(50, 'x') + "/KARTOTEK.DOC";
    const std::string longTarget = "/home/sammler/" + std::string(50, 'y') + "/KARTOTEK.DOC";
    inst::ShowCopyLine(longSource, longTarget);
    std::string row = Row(21);
    // Row gives UTF-8, where the frame character takes three bytes; hence the 3 here and in the
    // next check.
    EXPECT_EQ(row.substr(0, 3), "║");  // the frame stays
    EXPECT_EQ(row.substr(row.size() - 3), "║");
    EXPECT_EQ(Text(2, 21, 3), "...");
    EXPECT_EQ(Text(2, 21, 76), inst::CopyLine(longSource, longTarget));
    // Columns 61 to 79: the line ends at column 77 and two blanks remain before the frame.
    EXPECT_EQ(Text(61, 21, 19), "yyyy/KARTOTEK.DOC  ");
}

// ----------------------------------------------------------- the whole run

// A framed row of the installer's screen with texts at their columns.
std::string Framed(std::vector<std::pair<int, std::string>> parts = {}) {
    // The row is built in codepage 437, where one byte is one column, and turned into UTF-8 only
    // at the end, as ScreenRow gives it.
    std::string row = "\xBA" + std::string(78, ' ') + "\xBA";
    for (auto& [col, text] : parts) {
        // Converted before it is measured: an umlaut has two bytes in UTF-8, and replacing by that
        // size would swallow a blank too many and move the right frame. Columns count from 1. A
        // text has to end by column 79 to leave the frame whole.
        std::string cp = cp437::FromUtf8(text);
        row.replace(col - 1, cp.size(), cp);
    }
    return cp437::ToUtf8(row);
}

const std::string kDouble78 = [] {
    std::string s;
    for (int i = 0; i < 78; ++i) s += "═";
    return s;
}();

// Runs the whole installer against a made-up distribution folder q and a scripted terminal. Tests
// queue keys in term, call Run, and then look at the files, at the recorded screens in term, or at
// the live screen through Row.
class InstallRun : public ::testing::Test {
  protected:
    void SetUp() override {
        scr::ResetVideo();
        // Has to be set before the run, since the tests look back at screens that have been
        // overwritten by the time it ends.
        term.record = true;
        scr::SetTerminal(&term);
        host::sys::ClearFaults();
        fs::create_directory("q");
        int n = 0;
        for (std::string_view name : inst::kCopyList) {
            std::string path = "q/" + std::string(name);
            // Sizes (100, 400, 700 and so on) and seeds differ from file to file, so a file copied
            // under another's name is noticed.
            WriteFile(path, Bytes(100 + 300 * n, n));
            bool program = name == "druck" || name == "ktmain" || name == "kartotek" ||
                           name == "l" || name == "liesdoc";
            fs::permissions(path, fs::perms(program ? 0755 : 0644));
            ++n;
        }
    }
    // The terminal is a member of the fixture and is destroyed after TearDown; the screen code
    // must not keep a pointer to it.
    void TearDown() override { scr::SetTerminal(nullptr); }

    // Runs the installer with the path typed and one key for the last screen.
    // The installer leaves the target current; the test goes back to its
    // own folder afterwards, noting where the run ended.
    int Run(std::string_view typed, std::string_view source = "q") {
        // Keys queued by the test beforehand come first, so a test can put its own input in front
        // of the typed path.
        term.Type(typed);
        term.Keys({scr::kEnter, ' '});
        int code = inst::RunInstaller(source);
        endDir = fs::current_path();
        // The checks after a run use relative names such as z/druck, which would otherwise be
        // looked up inside the target.
        fs::current_path(dir.path());
        return code;
    }

    // Both files exist with the same bytes.
    static void ExpectSameFile(const std::string& a, const std::string& b) {
        // ASSERT_TRUE leaves only this helper; the calling test goes on with its next file.
        ASSERT_TRUE(kttest::Exists(a)) << a;
        ASSERT_TRUE(kttest::Exists(b)) << b;
        EXPECT_EQ(ReadFile(a), ReadFile(b)) << a;
    }

    // Reads the live screen as the run left it, whereas scr::ScreenRow with a Video reads a
    // recorded one.
    static std::string Row(int row) { return scr::ScreenRow(row); }

    kttest::TempDir dir;
    scr::HeadlessTerminal term;
    fs::path endDir;
};

TEST_F(InstallRun, TitleScreenAndPrompt) {
    // With no key queued the first read throws, which stops the installer at its prompt. The one
    // screen recorded is the one it was waiting on.
    EXPECT_THROW(inst::RunInstaller("q"), scr::ScriptExhausted);
    ASSERT_EQ(term.shown.size(), 1u);
    const scr::Video& s = term.shown[0];
    EXPECT_EQ(scr::ScreenRow(s, 1), "╔" + kDouble78 + "╗");
    EXPECT_EQ(scr::ScreenRow(s, 2), Framed());
    EXPECT_EQ(scr::ScreenRow(s, 3), Framed({{23, "PX-KARTOTHEK Installationsprogramm"}}));
    EXPECT_EQ(scr::ScreenRow(s, 7), Framed());
    EXPECT_EQ(scr::ScreenRow(s, 8), "╠" + kDouble78 + "╣");
    EXPECT_EQ(scr::ScreenRow(s, 13), Framed({{3,
                                              "PX-KARTOTHEK benötigt zum Arbeiten ein eigenes "
                                              "Verzeichnis, in dem es seine"}}));
    EXPECT_EQ(scr::ScreenRow(s, 14),
              Framed({{7, "Programmdateien und Daten ablegen kann. Bitte geben Sie den dafür"}}));
    EXPECT_EQ(scr::ScreenRow(s, 15), Framed({{3,
                                              "gewünschten Pfad mit Laufwerksangabe etc. ein. Das "
                                              "eingegebene Verzeichnis"}}));
    EXPECT_EQ(scr::ScreenRow(s, 16),
              Framed({{14, "sollte noch nicht existieren. (Beispiel: C:\\KTLAGER)"}}));
    EXPECT_EQ(scr::ScreenRow(s, 21), Framed({{3, "Pfad: "}}));
    EXPECT_EQ(scr::ScreenRow(s, 24), Framed());
    EXPECT_EQ(scr::ScreenRow(s, 25), "╚" + kDouble78 + "╝");
    EXPECT_EQ(s.cursor, scr::CursorShape::Underline);
    // "Pfad: " fills columns 3 to 8, so typing starts at column 9.
    EXPECT_EQ(s.cursorCol, 9);
    EXPECT_EQ(s.cursorRow, 21);
    // White on blue everywhere, texts included.
    for (auto [c, r] : {std::pair{1, 1}, {40, 12}, {23, 3}, {3, 21}, {80, 25}})
        EXPECT_EQ(s.At(c, r).attr, 0x1F) << c << "," << r;
}

TEST_F(InstallRun, MonochromeScreenIsLightGreyOnBlack) {
    scr::HeadlessTerminal mono(false);
    scr::SetTerminal(&mono);
    EXPECT_THROW(inst::RunInstaller("q"), scr::ScriptExhausted);
    // The exception left the prompt on the live screen, so it can be read without a recording.
    EXPECT_EQ(scr::ScreenAttr(1, 1), 0x07);
    EXPECT_EQ(scr::ScreenAttr(23, 3), 0x07);
    EXPECT_EQ(Row(3), Framed({{23, "PX-KARTOTHEK Installationsprogramm"}}));
}

TEST_F(InstallRun, CopiesAllFilesAndEndsWithTheStartCommand) {
    // A trailing "/" is kept as typed: the target names hold two in a row.
    EXPECT_EQ(Run("z/"), 0);
    for (std::string_view name : inst::kCopyList) {
        SCOPED_TRACE(name);
        std::string n(name);
        ExpectSameFile("z/" + n, "q/" + n);
        EXPECT_EQ(Executable("z/" + n), Executable("q/" + n));
    }
    // The comparison in the loop would also hold if neither file were executable; this one pins it
    // down.
    EXPECT_TRUE(Executable("z/kartotek"));

    // Each file's line was on row 21 while it was copied, the last one too.
    bool sawFirst = false, sawLast = false;
    // A file's line stands only until the next one replaces it, so the presented screens are
    // searched instead of looking at a fixed one.
    for (const scr::Video& s : term.presented) {
        sawFirst |= scr::ScreenRow(s, 21) == Framed({{30, "q/druck -> z//druck"}});
        sawLast |= scr::ScreenRow(s, 21) == Framed({{23, "q/KARTOTEK.KTD -> z//KARTOTEK.KTD"}});
    }
    EXPECT_TRUE(sawFirst);
    EXPECT_TRUE(sawLast);

    // Before the closing screen: the disk picture, the copy row blank again.
    ASSERT_GE(term.presented.size(), 2u);
    // The last presented screen is the closing one, the one before it the pause. The size check
    // above keeps the unsigned subtraction from wrapping.
    const scr::Video& pause = term.presented[term.presented.size() - 2];
    EXPECT_EQ(scr::ScreenRow(pause, 12), Framed({{21, "┌────────────────────────────────────┐"}}));
    EXPECT_EQ(scr::ScreenRow(pause, 13), Framed({{21, "│ ▄                                  │"}}));
    EXPECT_EQ(scr::ScreenRow(pause, 14), Framed({{21, "│        ┌──────────────────┐        │"}}));
    EXPECT_EQ(scr::ScreenRow(pause, 15), Framed({{21, "│   ═════│ ──────────────── │═════   │"}}));
    EXPECT_EQ(scr::ScreenRow(pause, 16), Framed({{21, "│        └──────────────────┘        │"}}));
    EXPECT_EQ(scr::ScreenRow(pause, 17), Framed({{21, "└────────────────────────────────────┘"}}));
    EXPECT_EQ(scr::ScreenRow(pause, 19), Framed({{32, "Kopiere Dateien:"}}));
    EXPECT_EQ(scr::ScreenRow(pause, 21), Framed());
    EXPECT_EQ(term.sleptMs, 600);

    const scr::Video& closing = term.shown.back();
    EXPECT_EQ(scr::ScreenRow(closing, 3), Framed({{23, "PX-KARTOTHEK Installationsprogramm"}}));
    EXPECT_EQ(scr::ScreenRow(closing, 12), Framed());
    EXPECT_EQ(scr::ScreenRow(closing, 13), Framed({{29, "Installation beendet."}}));
    EXPECT_EQ(scr::ScreenRow(closing, 14), Framed());
    // The doubled blanks here and the leading blank in the next line are intended text: they put
    // "können Sie" and the two commands in the same columns, KARTOTEK and LIESDOC both at column
    // 56.
    EXPECT_EQ(scr::ScreenRow(closing, 15),
              Framed({{8, "Das Programm  können Sie  nun durch Eingabe von KARTOTEK starten."}}));
    EXPECT_EQ(scr::ScreenRow(closing, 16),
              Framed({{8, " Das Handbuch können Sie sich durch Eingabe von LIESDOC ansehen."}}));
    EXPECT_EQ(scr::ScreenRow(closing, 17), Framed());
    EXPECT_EQ(scr::ScreenRow(closing, 19), Framed({{24, "Mit einer <Taste> bestätigen..."}}));
    EXPECT_EQ(scr::ScreenRow(closing, 21), Framed());
    EXPECT_EQ(scr::ScreenRow(closing, 22), Framed());
    EXPECT_EQ(closing.cursor, scr::CursorShape::Hidden);

    // The last screen: cleared light grey on black, the start command on
    // row 1 above the cursor, so it stays on the terminal.
    const std::string hint = "Starten Sie das Programm mit: cd 'z/' && ./kartotek";
    EXPECT_EQ(Row(1), hint + std::string(80 - hint.size(), ' '));
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(Row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(scr::ScreenAttr(1, 1), 0x07);
    EXPECT_EQ(scr::ScreenAttr(80, 25), 0x07);
    EXPECT_EQ(scr::WhereX(), 1);
    EXPECT_EQ(scr::WhereY(), 2);
    // Both the Enter after the path and the key for the closing screen were taken.
    EXPECT_EQ(term.Pending(), 0u);
    // The target is the current directory now.
    EXPECT_TRUE(fs::equivalent(endDir, fs::path(dir.path()) / "z"));
}

TEST_F(InstallRun, EmptyInputIsAskedAgain) {
    term.Keys({scr::kEnter, scr::kEnter});
    EXPECT_EQ(Run("z"), 0);
    ASSERT_GE(term.shown.size(), 4u);
    // One screen is recorded for each key awaited: before the two empty Enters and before the "z".
    // The prompt has to look the same at all three.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scr::ScreenRow(term.shown[i], 21), Framed({{3, "Pfad: "}})) << i;
        EXPECT_EQ(term.shown[i].cursorCol, 9) << i;
        EXPECT_EQ(term.shown[i].cursorRow, 21) << i;
    }
    ExpectSameFile("z/KARTOTEK.KTD", "q/KARTOTEK.KTD");
}

TEST_F(InstallRun, LineEditorTakesUmlautsAndBackspaceIgnoresOtherKeys) {
    term.Type("zx");
    // Extended keys share their codes with letters from 128 up (132 is ä
    // typed, but also an extended key); only typed characters count.
    term.Keys({scr::kBackspace, scr::kEsc, scr::kLeft, scr::kF1, 3, scr::kMouseLeftButton, 132});
    // Backspace has taken the x, so the z stays and the path becomes "zäßé". The keys are codepage
    // 437 bytes, while the folder on disk is named in UTF-8.
    EXPECT_EQ(Run("\x84\xE1\x82"), 0);  // äßé
    EXPECT_TRUE(kttest::Exists("zäßé/KARTOTEK.KTD"));
    // rfind from position 0 is a test for the beginning. The row is longer than 80 bytes because
    // of the umlauts, so it is not compared whole as in the test above.
    EXPECT_EQ(Row(1).rfind("Starten Sie das Programm mit: cd 'zäßé' && ./kartotek   ", 0), 0u);
}

TEST_F(InstallRun, LongPathScrollsInTheField) {
    std::string typed = "lang/" + std::string(80, 'p');
    term.Type(typed);
    EXPECT_THROW(inst::RunInstaller("q"), scr::ScriptExhausted);
    const scr::Video& s = term.shown.back();
    // Of the 85 characters typed the last 69 are shown, in columns 9 to 77; the cursor stands
    // behind them at 78, clear of the frame.
    EXPECT_EQ(scr::ScreenRow(s, 21), Framed({{3, "Pfad: "}, {9, std::string(69, 'p')}}));
    EXPECT_EQ(s.cursorCol, 78);
}

// The installer creates the whole chain of folders, which CopyFile on its own does not.
TEST_F(InstallRun, MissingParentFoldersAreCreated) {
    EXPECT_EQ(Run("neu/kartei/ablage"), 0);
    ExpectSameFile("neu/kartei/ablage/ktmain", "q/ktmain");
}

TEST_F(InstallRun, AbortKeepsTheFilesCopiedBefore) {
    fs::remove("q/KARTOTEK.DOC");  // the 8th file
    // An aborted installation returns 0 as well; the screen and the missing start command tell it
    // apart.
    EXPECT_EQ(Run("z"), 0);
    const scr::Video& abort = term.shown.back();
    EXPECT_EQ(scr::ScreenRow(abort, 12), Framed());
    EXPECT_EQ(scr::ScreenRow(abort, 13), Framed({{27, "Installation abgebrochen."}}));
    EXPECT_EQ(scr::ScreenRow(abort, 15),
              Framed({{12, "Wahrscheinlich konnte eine Datei nicht gefunden werden."}}));
    EXPECT_EQ(scr::ScreenRow(abort, 17), Framed());
    // Here the key prompt starts at column 12, flush with the message above, and not centred at 24
    // as on the closing screen.
    EXPECT_EQ(scr::ScreenRow(abort, 19), Framed({{12, "Mit einer <Taste> bestätigen..."}}));
    EXPECT_EQ(scr::ScreenRow(abort, 21), Framed());
    EXPECT_EQ(term.sleptMs, 0);

    for (std::size_t i = 0; i < inst::kCopyList.size(); ++i) {
        std::string n(inst::kCopyList[i]);
        SCOPED_TRACE(n);
        // The copying stops at the first failure: files 0 to 6 are there, and those after the
        // missing one are not, although q holds them.
        if (i < 7)
            ExpectSameFile("z/" + n, "q/" + n);
        else
            EXPECT_FALSE(kttest::Exists("z/" + n));
    }
    // A cleared screen and no start command.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(scr::ScreenAttr(1, 1), 0x07);
}

TEST_F(InstallRun, ExistingTargetIsUsedAndItsFilesReplaced) {
    fs::create_directory("z");
    WriteFile("z/KARTOTEK.DAT", "alt und viel laenger als die neue Datei");
    // Not in the copy list, so an installation into this folder has to leave it alone.
    WriteFile("z/eigenes", "bleibt");
    EXPECT_EQ(Run("z"), 0);
    ExpectSameFile("z/KARTOTEK.DAT", "q/KARTOTEK.DAT");
    EXPECT_EQ(ReadFile("z/eigenes"), "bleibt");
}

TEST_F(InstallRun, InstallingIntoTheDistributionFolderLeavesItWhole) {
    // Source and target are the same files here, so comparing them afterwards would prove nothing;
    // the contents are kept from before the run.
    std::vector<std::string> before;
    for (std::string_view name : inst::kCopyList)
        before.push_back(ReadFile("q/" + std::string(name)));
    EXPECT_EQ(Run(dir.path() + "/q"), 0);
    for (std::size_t i = 0; i < inst::kCopyList.size(); ++i)
        EXPECT_EQ(ReadFile(dir.path() + "/q/" + std::string(inst::kCopyList[i])), before[i]);
    EXPECT_EQ(scr::ScreenRow(term.shown.back(), 13), Framed({{29, "Installation beendet."}}));
}

// Inside single quotes the shell takes everything literally except the quote itself, which is
// written as '\'': close, an escaped quote, open again. A quote at the end of the path therefore
// leaves an empty pair behind it. A leading "-" gets "./" in front, or cd would read it as an
// option.
TEST(InstallHint, PathIsQuotedForTheShell) {
    struct Case {
        std::string path, quoted;
    } cases[] = {
        {"/home/anna/kartei", "'/home/anna/kartei'"},
        {"Meine Sammlung", "'Meine Sammlung'"},
        {"Annas 'Autos'", "'Annas '\\''Autos'\\'''"},
        {"$(rm -rf ~);`x`", "'$(rm -rf ~);`x`'"},
        {"-neu", "'./-neu'"},
    };
    for (const Case& c : cases) EXPECT_EQ(inst::ShellQuote(c.path), c.quoted) << c.path;
    EXPECT_EQ(inst::StartHint("/opt/kt"),
              "Starten Sie das Programm mit: cd '/opt/kt' && ./kartotek");
}

}  // namespace
