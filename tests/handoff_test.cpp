// The print hand-off: its three checks, the job file and the print batch,
// and the end of the main program.
#include "main/shell/handoff.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "harness.h"
#include "host/host.h"
#include "host/sys.h"

namespace {

using kttest::ReadFile;
using kttest::WriteFile;

// The whole batch file byte for byte, with CR LF line ends: it starts the print program and then
// kartotek again.
const std::string kBatch =
    "@echo off\r\ncls\r\necho ... Daten werden gedruckt ...\r\necho.\r\ndruck\r\nkartotek\r\n";

// Fixture for runs of HandOffPrintJob in an empty temporary directory. It puts its own recording
// terminal in place of the inherited one and points KARTOTEK_PRINTER at a file in that directory;
// a test then adds the print program and the App state it needs.
class HandOff : public kttest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        peek.record = true;
        // Replaces the terminal that the base SetUp installed, so keys for these tests go into
        // peek, not into term.
        scr::SetTerminal(&peek);
        const char* old = std::getenv("KARTOTEK_PRINTER");
        // nullopt stands for a variable that was not set, which TearDown must unset again; one set
        // to an empty text is restored as empty.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        SetPrinter(dir.path() + "/lpt1.prn");
    }
    void TearDown() override {
        if (saved_)
            ::setenv("KARTOTEK_PRINTER", saved_->c_str(), 1);
        else
            ::unsetenv("KARTOTEK_PRINTER");
        ScreenTest::TearDown();
    }
    static void SetPrinter(const std::string& setting) {
        ::setenv("KARTOTEK_PRINTER", setting.c_str(), 1);
    }
    // Makes a file that passes or fails as a program by its mode. The chmod comes after the write
    // because a newly created file does not get execute rights by itself.
    static void MakeProgram(const std::string& name, mode_t mode = 0755) {
        // A bare name such as "druck" has an empty parent path, so "." takes its place;
        // "bin/druck" creates bin first.
        std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                                ? "."
                                                : std::filesystem::path(name).parent_path());
        WriteFile(name, "#!/bin/sh\n");
        ::chmod(name.c_str(), mode);
    }
    // Entries of the current directory.
    static std::vector<std::string> Entries() {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator("."))
            v.push_back(e.path().filename().string());
        // Sorted so that a listing can be compared with a fixed list or with an earlier listing.
        std::sort(v.begin(), v.end());
        return v;
    }
    // Runs the hand-off; gives the exit code, or -1 when it returned.
    static int Run(kt::App& app, int kind) {
        // The two outcomes are told apart by the exception: a finished hand-off throws ProgramExit
        // with its code, a refused one comes back normally and gives -1. A DosError is not caught
        // here and reaches the caller.
        try {
            kt::HandOffPrintJob(app, static_cast<printjob::Kind>(kind));
        } catch (const host::ProgramExit& e) {
            return e.code;
        }
        return -1;
    }

    scr::HeadlessTerminal peek;
    std::optional<std::string> saved_;
};

TEST_F(HandOff, WritesJobAndBatchAndEndsTheProgramAsItStands) {
    MakeProgram("druck");
    // Earlier files of other case are replaced, not joined by a second entry.
    WriteFile("TMP.BAT", "old batch");
    // The old text is longer than the new job, so a file overwritten without being cut would show
    // leftover bytes in the comparison below.
    WriteFile("Druck.$%&", "old job, longer than the new one will be ...................");
    kt::App app = kttest::ColourApp();
    // The name is held in CP437, where Ä is the single byte 8E; the job file must carry that byte
    // unchanged.
    app.WorkFile = std::string("C:/DATEN/BÄREN.KTD"_cp);
    app.CurrentCard = 0;
    app.Msgw = {14, 1};
    scr::WriteAt(1, 1, 0, 7, "Hauptschirm");
    scr::Video before = scr::Vid();

    EXPECT_EQ(Run(app, 4), 0);

    // The job has five lines: work file, card number, kind, then foreground and background of the
    // message colours.
    EXPECT_EQ(ReadFile("Druck.$%&"), std::string("C:/DATEN/B\x8E"
                                                 "REN.KTD\r\n0\r\n4\r\n14\r\n1\r\n"));
    EXPECT_EQ(ReadFile("TMP.BAT"), kBatch);
    // The old spellings Druck.$%& and TMP.BAT survive, and there is one entry for each name, so a
    // replaced file keeps its case and no temporary file stays behind.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Druck.$%&", "TMP.BAT", "druck"}));
    EXPECT_TRUE(peek.shown.empty());  // nothing asked
    // Nothing cleared or restored: the screen is as the user left it.
    EXPECT_TRUE(scr::Vid().cells == before.cells);
}

TEST_F(HandOff, JobFileLinesFollowTheStateAndTheKind) {
    MakeProgram("DRUCK");  // found without regard to case
    struct Case {
        std::string workFile;
        int32_t card;
        int kind, fore, back;
        std::string job;
    } cases[] = {
        {"AUTOS.KTD", 0, 1, 15, 3, "AUTOS.KTD\r\n0\r\n1\r\n15\r\n3\r\n"},
        {"autos.ktd", 41, 2, 15, 0, "autos.ktd\r\n41\r\n2\r\n15\r\n0\r\n"},
        {"A.B.KTD", 200000, 3, 0, 7, "A.B.KTD\r\n200000\r\n3\r\n0\r\n7\r\n"},
        {"X.KTD", -1, 5, 7, 15, "X.KTD\r\n-1\r\n5\r\n7\r\n15\r\n"},
        {std::string(255, 'N'), 7, 4, 1, 2, std::string(255, 'N') + "\r\n7\r\n4\r\n1\r\n2\r\n"},
    };
    // The cases share one directory, so from the second on each run also replaces the files of the
    // run before. The numbers go out as plain decimals, -1 included, and the name of 255
    // characters must arrive uncut.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.job);
        kt::App app = kttest::ColourApp();
        app.WorkFile = tc.workFile;
        app.CurrentCard = tc.card;
        app.Msgw = {tc.fore, tc.back};
        ASSERT_EQ(Run(app, tc.kind), 0);
        EXPECT_EQ(ReadFile("druck.$%&"), tc.job);
        EXPECT_EQ(ReadFile("tmp.bat"), kBatch);
    }
}

TEST_F(HandOff, RefusesInTheOrderOfItsChecksAndWritesNothing) {
    const std::string ready = dir.path() + "/lpt1.prn";
    // The directory kein is never created, so no printer file can be opened there.
    const std::string notReady = dir.path() + "/kein/lpt1.prn";
    struct Case {
        const char* what;
        bool database;
        std::function<void()> program;
        std::string printer;
        const char* message;
    } cases[] = {
        {"nothing right", false, [] {}, notReady, "Keine Datei in Bearbeitung."},
        {"no database", false, [] { MakeProgram("druck"); }, ready, "Keine Datei in Bearbeitung."},
        {"no program, printer not ready", true, [] {}, notReady,
         "Druckprogramm konnte nicht gefunden werden."},
        {"program is a directory", true, [] { std::filesystem::create_directory("druck"); }, ready,
         "Druckprogramm konnte nicht gefunden werden."},
        {"program not executable", true, [] { MakeProgram("druck", 0644); }, ready,
         "Druckprogramm konnte nicht gefunden werden."},
        {"program only in another directory", true, [] { MakeProgram("bin/druck"); }, ready,
         "Druckprogramm konnte nicht gefunden werden."},
        {"printer not ready", true, [] { MakeProgram("druck"); }, notReady,
         "Der Drucker ist nicht bereit !"},
        {"printer is a directory", true, [] { MakeProgram("druck"); }, dir.path(),
         "Der Drucker ist nicht bereit !"},
        {"printer command missing", true, [] { MakeProgram("druck"); },
         "|kein-solcher-druckbefehl-xyz", "Der Drucker ist nicht bereit !"},
    };
    // Where several things are wrong, the message shows which check comes first: "nothing right"
    // names the database, and a missing program wins over a printer that is not ready.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // Clears what the case before left, be it a file, a directory or bin/druck; otherwise a
        // case could find a program it must not have.
        std::filesystem::remove_all("druck");
        std::filesystem::remove_all("bin");
        tc.program();
        SetPrinter(tc.printer);
        // Listed after the case's own setup, so that the comparison at the end sees just what the
        // run itself added or removed.
        auto entriesBefore = Entries();
        peek.shown.clear();
        kt::App app = kttest::ColourApp();
        app.WorkFile = tc.database ? "AUTOS.KTD" : "";
        app.Msgw = {14, 4};
        // A single Enter for the message box. Pending() at 0 afterwards proves that the box read
        // it.
        peek.Keys({scr::kEnter});

        EXPECT_EQ(Run(app, 2), -1);  // returned to the main loop

        // One screen shown means one message: the run stops at the first failed check.
        ASSERT_EQ(peek.shown.size(), 1u);
        std::string row12 = scr::ScreenRow(peek.shown[0], 12);
        EXPECT_NE(row12.find(tc.message), std::string::npos) << row12;
        EXPECT_EQ(peek.shown[0].At(40, 12).attr, scr::Attr(14, 4));
        EXPECT_EQ(peek.Pending(), 0u);
        EXPECT_EQ(Entries(), entriesBefore);
        EXPECT_EQ(scr::ScreenRow(12), std::string(80, ' '));  // box closed again
    }
}

TEST_F(HandOff, WriteErrorIsUnhandledAndLeavesTheJobFileWritten) {
    MakeProgram("druck");
    kt::App app = kttest::ColourApp();
    app.WorkFile = "AUTOS.KTD";
    // Each file takes create, write, close, rename; the sixth operation is the
    // batch's write (the printer file does not exist yet, its test opens nothing).
    host::sys::SetFaultPlan({6, false, ENOSPC, false});
    try {
        kt::HandOffPrintJob(app, printjob::Kind::CurrentCard);
        ADD_FAILURE() << "no error";
    } catch (const host::DosError& e) {
        EXPECT_EQ(e.code(), host::kDiskWriteError);
    } catch (const host::ProgramExit&) {
        // Caught separately so that a run which overlooks the error is reported here as a failure.
        ADD_FAILURE() << "ended as if the batch were written";
    }
    host::sys::ClearFaults();
    EXPECT_EQ(ReadFile("druck.$%&"), "AUTOS.KTD\r\n0\r\n1\r\n15\r\n3\r\n");
    // The failed batch leaves neither TMP.BAT nor a partly written temporary file; the job file,
    // renamed before the batch was begun, stays.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"druck", "druck.$%&"}));
}

}  // namespace
