// The print program: job file, printed bytes of the five kinds, page change
// prompts, the printer error window; and the printer sink below it.
#include "druck/druck.h"

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>

#include "druck/lazy_terminal.h"
#include "harness.h"
#include "host/console.h"
#include "host/printer.h"
#include "host/sys.h"
#include "printjob/printjob.h"

namespace {

using kttest::ReadFile;
using kttest::WriteFile;

// Lines (UTF-8 in the test, CP437 on paper), each ended by CR LF.
std::string Lines(std::initializer_list<std::string> lines) {
    // The text is converted before the line end is added, so CR and LF reach the result as plain
    // control bytes.
    std::string s;
    for (const auto& l : lines) s += cp437::FromUtf8(l) + "\r\n";
    return s;
}

// The card block of a card with only ModellNr and Bezeichnung, as NumberedCard(n) has.
std::string NumberedBlock(int n) {
    // Twenty lines, and the labels of empty fields are printed as well, with the blank after the
    // colon. The number is the card's index counted from 0, so the first card shows M0 and Karte
    // 0.
    return Lines({"    Modell-Nr.......: M" + std::to_string(n),
                  "    Kennung.........: ",
                  "    Bezeichnung.....: Karte " + std::to_string(n),
                  "    Baujahr.........: ",
                  "    Technische Daten: ",
                  "                      ",
                  "                      ",
                  "                      ",
                  "                      ",
                  "                      ",
                  "    Antrieb.........: ",
                  "    Motorleistung...: ",
                  "    Getriebe........: ",
                  "    Maßstab.........: ",
                  "    Länge...........: ",
                  "    Breite..........: ",
                  "    Farbe...........: ",
                  "    Hersteller......: ",
                  "    Katalog-Nr......: ",
                  "    Ersatzteile.....: "});
}

// Takes the number as it is printed, counted from 1, whereas NumberedBlock takes the index counted
// from 0. Card i is therefore expected as Record(i + 1) followed by NumberedBlock(i).
std::string Record(int n) {
    return Lines({"    Datensatz.....: " + std::to_string(n)});
}
const std::string kEmpty = "\r\n";
// A form feed stands in a line of its own, with CR LF behind it. The continuous mode drops that
// line end at the very end of the output.
const std::string kFormFeed = "\x0C\r\n";

// Runs print jobs against a scripted terminal and a printer file in the test's folder. Keys are
// queued before the run; at each wait for a key the terminal keeps the screen in shown and the
// hook adds the printer file to printedAt, so index k in both lists means the same wait.
class Druck : public kttest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The printer file as it stands at each wait, beside the screen then.
        snap.record = true;
        snap.atWait = [this] { printedAt.push_back(ReadFile(Lpt())); };
        scr::SetTerminal(&snap);
    }
    std::string Lpt() const { return dir.path() + "/lpt1.txt"; }
    // Runs a job of the kind on AUTOS.KTD with a file printer; gives what was printed.
    std::string Run(int kind, int32_t card = 0, int fore = 14, int back = 1) {
        // The printer file is appended to, so a test that calls this repeatedly removes the file
        // in between. The file is read while lst still exists, so the result holds what RunJob
        // itself sent out, not what the destructor might add.
        printjob::PrintJob job{"AUTOS.KTD", card, static_cast<printjob::Kind>(kind), fore, back};
        host::Printer lst(Lpt());
        druck::RunJob(job, lst);
        return ReadFile(Lpt());
    }
    // Counts the recorded screens with the page prompt in row 12. The error window has its text in
    // row 23 and is not counted.
    int Prompts() const {
        int n = 0;
        for (const auto& s : snap.shown)
            if (scr::ScreenRow(s, 12).find("Legen Sie bitte ein neues Blatt ein !") !=
                std::string::npos)
                ++n;
        return n;
    }
    // Both lists are emptied together; clearing one alone would break the pairing of screen and
    // printer file by index.
    void ClearShots() {
        snap.shown.clear();
        printedAt.clear();
    }
    static bool IsErrorWindow(const scr::Video& s) {
        return scr::ScreenRow(s, 23).find("FEHLER beim Zugriff auf den Drucker !") !=
               std::string::npos;
    }

    // Plays the queued keys back to the job. A count of 0 from Pending after a run proves that the
    // job asked as often as expected, not less.
    scr::HeadlessTerminal snap;
    // Contents of the printer file at each wait. They grow from entry to entry, since output is
    // appended.
    std::vector<std::string> printedAt;
};

TEST_F(Druck, CurrentCardPrintsTheCardBlockOnlyInCodePage437) {
    store::CardRecord c;
    // The values stand in the order of store::Field, which is not the order on paper: the six
    // technical lines come after Farbe here but are printed right after Baujahr.
    const char* values[store::kFieldCount] = {
        "4711-A",  "K1",      "Käfer Cabrio", "1953",    "Heckmotor", "30 PS",
        "4-Gang",  "1:43",    "9,5",          "3,8",     "grün",      "Zeile 1",
        "Zeile 2", "Zeile 3", "Zeile 4",      "Zeile 5", "Zeile 6",   "Märklin-Nachbau",
        "KN 12",   "Räder"};
    for (int f = 0; f < store::kFieldCount; ++f)
        c.Set(static_cast<store::Field>(f), cp437::FromUtf8(values[f]));
    // The wanted card is the second one, so that index 1 passed to Run shows a job which would
    // print the first card regardless.
    kttest::MakeDatabase("AUTOS.KTD", {kttest::NumberedCard(0), c});

    std::string printed = Run(1, 1);

    EXPECT_EQ(printed,
              Lines({"    Modell-Nr.......: 4711-A",       "    Kennung.........: K1",
                     "    Bezeichnung.....: Käfer Cabrio", "    Baujahr.........: 1953",
                     "    Technische Daten: Zeile 1",      "                      Zeile 2",
                     "                      Zeile 3",      "                      Zeile 4",
                     "                      Zeile 5",      "                      Zeile 6",
                     "    Antrieb.........: Heckmotor",    "    Motorleistung...: 30 PS",
                     "    Getriebe........: 4-Gang",       "    Maßstab.........: 1:43",
                     "    Länge...........: 9,5",          "    Breite..........: 3,8",
                     "    Farbe...........: grün",         "    Hersteller......: Märklin-Nachbau",
                     "    Katalog-Nr......: KN 12",        "    Ersatzteile.....: Räder"}));
    EXPECT_NE(printed.find("Ma\xE1stab"), std::string::npos);  // ß as E1h
    // The literal is split after the escape because the f of "Käfer" is a hex digit and would be
    // read as part of it.
    EXPECT_NE(printed.find("K\x84"
                           "fer"),
              std::string::npos);     // ä as 84h
    EXPECT_TRUE(snap.shown.empty());  // no prompt, nothing waited for
}

TEST_F(Druck, AllCardsPrintTwoASheetAndPromptAfterEachFullSheet) {
    // The prompt follows each full sheet of two cards, even when no card is left: 4 cards give 2
    // prompts, 3 cards give 1, and a single card gives none.
    struct Case {
        int cards, prompts;
    } cases[] = {{3, 1}, {4, 2}, {1, 0}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.cards);
        std::remove(Lpt().c_str());
        ClearShots();
        kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(tc.cards));
        // The keys must be queued up front, as RunJob returns only when the job is over. One Enter
        // answers one prompt.
        for (int k = 0; k < tc.prompts; ++k) snap.Keys({scr::kEnter});

        std::string printed = Run(2);

        std::string want;
        std::vector<std::size_t> sheetEnds;
        for (int i = 0; i < tc.cards; i += 2) {
            // The first card of a sheet is followed by two empty lines, the second by one. With an
            // odd number of cards the last sheet keeps its two empty lines and is not entered as a
            // sheet end.
            want += Record(i + 1) + kEmpty + NumberedBlock(i) + kEmpty + kEmpty;
            if (i + 1 < tc.cards) {
                want += Record(i + 2) + kEmpty + NumberedBlock(i + 1) + kEmpty;
                sheetEnds.push_back(want.size());
            }
        }
        EXPECT_EQ(printed, want);
        // ASSERT, since the loop below indexes printedAt once per full sheet and relies on that
        // many waits having been recorded.
        ASSERT_EQ(Prompts(), tc.prompts);
        EXPECT_EQ(snap.Pending(), 0u);
        // Each sheet has gone out when the user is asked for the next one.
        for (std::size_t k = 0; k < sheetEnds.size(); ++k)
            EXPECT_EQ(printedAt[k].size(), sheetEnds[k]);
    }
}

TEST_F(Druck, MarkedCardsPrintTwoASheetWithFormFeedAndTheirOwnRecordNumbers) {
    // Marked: 1, 4, 5 (a mark word of 2 does not count).
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(7), {0, 1, 0, 2, 1, 1, 0});
    snap.Keys({scr::kEnter});

    std::string printed = Run(3);

    // The printed record numbers are those of the database, 2, 5 and 6 for the indexes 1, 4 and 5,
    // not a running count of the marked cards.
    std::string want = Record(2) + kEmpty + NumberedBlock(1) + kEmpty;
    // Unlike kind 2, this kind puts five empty lines between the two cards, the one after the
    // block and four more, and closes a full sheet with a form feed.
    want += kEmpty + kEmpty + kEmpty + kEmpty + Record(5) + kEmpty + NumberedBlock(4) + kEmpty +
            kFormFeed;
    std::size_t firstSheet = want.size();
    want += Record(6) + kEmpty + NumberedBlock(5) + kEmpty;  // alone: no form feed, no prompt
    EXPECT_EQ(printed, want);
    ASSERT_EQ(Prompts(), 1);
    EXPECT_EQ(printedAt[0].size(), firstSheet);
}

TEST_F(Druck, OneMarkedCardPrintsOneBlockWithoutFormFeedOrPrompt) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(3), {0, 0, 1});
    EXPECT_EQ(Run(3), Record(3) + kEmpty + NumberedBlock(2) + kEmpty);
    EXPECT_TRUE(snap.shown.empty());
}

TEST_F(Druck, EmptyDatabasePrintsHeadersOnlyForTheListsAndNothingForCards) {
    kttest::MakeDatabase("AUTOS.KTD", {});
    // The two title lists write their header before looking at a card, while the card kinds have
    // nothing to write at all.
    struct Case {
        int kind;
        std::string want;
    } cases[] = {
        {2, ""},
        {3, ""},
        {4, Lines({"Karteikarten-Titel", std::string(75, '-')})},
        {5, Lines({"Liste der Titel aller markierten Karten", std::string(79, '-')})},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.kind);
        std::remove(Lpt().c_str());
        EXPECT_EQ(Run(tc.kind), tc.want);
        // Nothing to print: the printer file is not even created.
        if (tc.want.empty()) {
            // The printer is opened at its first byte, so a job without output must leave no empty
            // file behind.
            EXPECT_FALSE(kttest::Exists(Lpt()));
        }
    }
    EXPECT_TRUE(snap.shown.empty());
}

TEST_F(Druck, TitleLinesAreModellNrCommaBezeichnung) {
    std::vector<store::CardRecord> cards = kttest::NumberedCards(4);
    // With an empty ModellNr the comma stays, so the line begins with it.
    cards[1].Set(store::ModellNr, "");
    cards[2].Set(store::ModellNr, "123456789012");
    // The title has 28 characters and comes out with 27, without its last e. Together with the 12
    // characters of ModellNr and the comma the line is 40 characters long.
    cards[2].Set(store::Bezeichnung, cp437::FromUtf8("Straßenkreuzer mit Überlänge"));
    kttest::MakeDatabase("AUTOS.KTD", cards, {1, 1, 0, 1});

    EXPECT_EQ(Run(4), Lines({"Karteikarten-Titel", std::string(75, '-'), "M0,Karte 0", ",Karte 1",
                             "123456789012,Straßenkreuzer mit Überläng", "M3,Karte 3"}));
    std::remove(Lpt().c_str());
    // Card 2 has mark 0, so its long line is missing from the list of marked titles.
    EXPECT_EQ(Run(5), Lines({"Liste der Titel aller markierten Karten", std::string(79, '-'),
                             "M0,Karte 0", ",Karte 1", "M3,Karte 3"}));
}

TEST_F(Druck, TitleListsChangePageAfterAFullPage) {
    // Kind 4 puts 61 titles on a page and kind 5 puts 57. For kind 5 the 234 cards are half
    // marked, which gives 117 titles: two full pages and 3 titles on a third.
    struct Case {
        int kind, cards, perPage;
        bool everyOtherMarked;
    } cases[] = {
        {4, 2 * 61 + 5, 61, false},
        {4, 61, 61, false},  // a full last page still asks for the next sheet
        {5, 2 * (2 * 57 + 3), 57, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.cards);
        std::remove(Lpt().c_str());
        ClearShots();
        std::vector<int> marks;
        // The odd indexes get the mark. The unmarked cards in between show that the page is
        // counted in titles printed, not in cards passed.
        for (int i = 0; i < tc.cards; ++i) marks.push_back(tc.everyOtherMarked ? i % 2 : 0);
        kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(tc.cards), marks);
        int titles = tc.everyOtherMarked ? tc.cards / 2 : tc.cards;
        // Integer division counts the full pages, and each of them brings a prompt: 127 titles at
        // 61 a page give 2, and exactly 61 titles give 1.
        int pages = titles / tc.perPage;
        for (int k = 0; k < pages; ++k) snap.Keys({scr::kEnter});

        std::string printed = Run(tc.kind);

        std::string header =
            tc.kind == 4 ? Lines({"Karteikarten-Titel", std::string(75, '-')})
                         : Lines({"Liste der Titel aller markierten Karten", std::string(79, '-')});
        std::string want = header;
        int onPage = 0;
        for (int i = 0; i < tc.cards; ++i) {
            if (tc.everyOtherMarked && i % 2 == 0) continue;
            want += Lines({"M" + std::to_string(i) + ",Karte " + std::to_string(i)});
            if (++onPage == tc.perPage) {
                // The header of the next page follows the form feed at once, before it is known
                // whether another title comes. With exactly 61 cards the output thus ends in a
                // header with no titles below it.
                want += kFormFeed + header;
                onPage = 0;
            }
        }
        EXPECT_EQ(printed, want);
        EXPECT_EQ(Prompts(), pages);
        EXPECT_EQ(snap.Pending(), 0u);
    }
}

TEST_F(Druck, PagePromptUsesTheJobColours) {
    // Two cards are the smallest number that fills a sheet, so exactly one prompt comes up.
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2));
    snap.Keys({scr::kMouseRightButton});  // a mouse button answers too
    Run(2, 0, 14, 1);
    ASSERT_EQ(Prompts(), 1);
    const auto& s = snap.shown[0];
    // "Legen Sie bitte ein neues Blatt ein !" at column 22 of a box from column 20.
    EXPECT_EQ(
        scr::ScreenRow(s, 12),
        std::string(19, ' ') + "│ Legen Sie bitte ein neues Blatt ein ! │" + std::string(20, ' '));
    EXPECT_EQ(s.At(22, 12).attr, scr::Attr(14, 1));
    // The screen is given back as it was.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(scr::ScreenRow(r), std::string(80, ' '));
}

TEST_F(Druck, PrinterErrorShowsTheWindowOnceAndEndsTheJob) {
    // A printer that takes n bytes, then fails: output is written unbuffered,
    // so the window comes with the check after the line that failed.
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(5), {1, 1, 1, 1, 1});
    std::string all4 = Lines({"Karteikarten-Titel", std::string(75, '-'), "M0,Karte 0",
                              "M1,Karte 1", "M2,Karte 2", "M3,Karte 3", "M4,Karte 4"});
    // The sizes place the failure at chosen spots. For kind 3 the first record line, an empty
    // line, the block and an empty line come to 23 + 2 + 489 + 2 = 516 bytes, so 519 falls into
    // the second of the four further empty lines.
    struct Case {
        int kind;
        std::size_t takes;    // bytes the printer accepts
        std::size_t printed;  // bytes printed when the window shows
    } cases[] = {
        {4, 0, 0},
        {4, 100, 100},
        {1, 30, 30},
        {2, 200, 200},
        // Kind 3: the error in the unchecked empty lines shows at the next check.
        {3, 519, 519},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.kind);
        ClearShots();
        std::string out;
        long writesAfterFailure = 0;
        bool failed = false;
        // Stands for a printer that accepts tc.takes bytes and then takes too few. With a buffer
        // size of 0 the writes reach this function directly, so the place of the failure can be
        // told to the byte.
        host::Printer lst(
            [&](const char* p, std::size_t n) -> long {
                if (failed) ++writesAfterFailure;
                // The sizes are unsigned, so the comparison comes first; a plain subtraction would
                // wrap round to a huge room once the limit was passed.
                std::size_t room = tc.takes > out.size() ? tc.takes - out.size() : 0;
                std::size_t k = std::min(room, n);
                out.append(p, k);
                // A short count is what tells the printer of the failure. Further calls are
                // counted to prove that no byte is offered after it.
                if (k < n) failed = true;
                return static_cast<long>(k);
            },
            0);
        // One key is enough, and it need not be Enter: the window goes away on whatever is typed.
        // A second window or a prompt would show in the number of screens below.
        snap.Keys({'x'});
        druck::RunJob(
            printjob::PrintJob{"AUTOS.KTD", 0, static_cast<printjob::Kind>(tc.kind), 15, 3}, lst);

        EXPECT_EQ(out.size(), tc.printed);
        EXPECT_EQ(writesAfterFailure, 0);  // the job ended at once
        ASSERT_EQ(snap.shown.size(), 1u);  // the window, and no prompt after it
        EXPECT_TRUE(IsErrorWindow(snap.shown[0]));
        EXPECT_EQ(snap.Pending(), 0u);
    }
    // After a failed case the recorded screen may be the wrong one, so the detailed look at the
    // frame is skipped.
    if (HasFailure()) return;
    // The window: kit window at (1, 21), 80 x 5, double frame, 0 on 7, title in the bottom line.
    const auto& s = snap.shown[0];
    EXPECT_EQ(
        scr::ScreenRow(s, 21), "╔" + [] {
            // The frame character takes three bytes in UTF-8, so it cannot be repeated with the
            // count constructor of std::string, which repeats a single char.
            std::string r;
            for (int i = 0; i < 78; ++i) r += "═";
            return r;
        }() + "╗");
    EXPECT_EQ(scr::ScreenRow(s, 22), "║" + std::string(78, ' ') + "║");
    EXPECT_EQ(scr::ScreenRow(s, 23),
              "║ FEHLER beim Zugriff auf den Drucker !" + std::string(40, ' ') + "║");
    EXPECT_EQ(scr::ScreenRow(s, 24), "║" + std::string(78, ' ') + "║");
    std::string bottom = "╚";
    for (int i = 0; i < 22; ++i) bottom += "═";
    // The title has 33 characters; with 22 frame characters before and 23 after it they make up
    // the 78 between the corners.
    bottom += "< Bitte beliebige Taste drücken >";
    for (int i = 0; i < 23; ++i) bottom += "═";
    EXPECT_EQ(scr::ScreenRow(s, 25), bottom + "╝");
    // The job ran with colours 15 and 3, so a uniform 0x70 shows that the error window does not
    // take its colours from the job.
    for (int r = 21; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.At(c, r).attr, 0x70) << c << "," << r;
    EXPECT_EQ(scr::ScreenRow(s, 20), std::string(80, ' '));  // no shadow above, none needed below
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(scr::ScreenRow(r), std::string(80, ' '));
}

TEST_F(Druck, FailureAtTheLastBytesStillShowsTheWindow) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2));
    // Buffered: nothing goes out before the end, and there it fails.
    host::Printer lst([](const char*, std::size_t) -> long { return -1; }, 1 << 20);
    snap.Keys({scr::kEnter});
    druck::RunJob(printjob::PrintJob{"AUTOS.KTD", 0, printjob::Kind::TitleList, 15, 3}, lst);
    ASSERT_EQ(snap.shown.size(), 1u);
    EXPECT_TRUE(IsErrorWindow(snap.shown[0]));
}

TEST_F(Druck, FailedFlushBeforeThePromptShowsTheErrorInstead) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(4));
    // Here too the text stays in the buffer until a flush is asked for. With 4 cards the first one
    // comes before the prompt after the first sheet, and its failure must replace that prompt.
    host::Printer lst([](const char*, std::size_t) -> long { return -1; }, 1 << 20);
    snap.Keys({scr::kEnter});
    druck::RunJob(printjob::PrintJob{"AUTOS.KTD", 0, printjob::Kind::AllCards, 15, 3}, lst);
    ASSERT_EQ(snap.shown.size(), 1u);
    EXPECT_TRUE(IsErrorWindow(snap.shown[0]));
    EXPECT_EQ(Prompts(), 0);
}

TEST_F(Druck, ReadErrorsOfTheDatabaseShowTheWindowAndEndTheJob) {
    // Each damage function builds the database anew before spoiling it, so no case inherits the
    // state of the one before. The field printed holds what has gone out before the error is met.
    struct Case {
        const char* what;
        int kind;
        std::function<void()> damage;
        std::string printed;
    } cases[] = {
        {"count says more cards than the card file holds", 4,
         [] {
             kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2));
             // A count of 3 claims four cards where the card file holds two, so both titles are
             // printed before the read of the third fails.
             WriteFile("AUTOS.DAT", "3\r\n");
         },
         Lines({"Karteikarten-Titel", std::string(75, '-'), "M0,Karte 0", "M1,Karte 1"})},
        {"mark file missing", 5,
         [] {
             kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2));
             std::remove("AUTOS.MAR");
         },
         Lines({"Liste der Titel aller markierten Karten", std::string(79, '-')})},
        {"count file missing", 2,
         [] {
             kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2));
             std::remove("AUTOS.DAT");
         },
         ""},
        {"current card beyond the card file", 1,
         [] { kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2)); }, ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        std::remove(Lpt().c_str());
        ClearShots();
        tc.damage();
        snap.Keys({scr::kEnter});
        // Card 5 is passed in all four cases but matters to kind 1 alone, where it lies beyond the
        // two cards of the file.
        EXPECT_EQ(Run(tc.kind, 5), tc.printed);
        ASSERT_EQ(snap.shown.size(), 1u);
        EXPECT_TRUE(IsErrorWindow(snap.shown[0]));
    }
}

TEST_F(Druck, JobFileIsReadLineByLine) {
    // The job file has five lines: work file, current card, kind, text colour and background. The
    // accepted cases cover bare LF, a last line without an end, a negative card and the largest
    // int32_t; refused are letters in a number, an empty number, 2147483648, colour 16 and a
    // missing line.
    struct Case {
        std::string text;
        bool ok;
        std::string name = "";
        int32_t card = 0;
        int kind = 0, fore = 0, back = 0;
    } cases[] = {
        {"AUTOS.KTD\r\n12\r\n2\r\n15\r\n3\r\n", true, "AUTOS.KTD", 12, 2, 15, 3},
        {"daten/A.B.KTD\n-1\n5\n0\n7", true, "daten/A.B.KTD", -1, 5, 0, 7},
        {"X.KTD\r\n2147483647\r\n9\r\n1\r\n2\r\n", true, "X.KTD", 2147483647, 9, 1, 2},
        {"X.KTD\r\n12a\r\n2\r\n15\r\n3\r\n", false},
        {"X.KTD\r\n\r\n2\r\n15\r\n3\r\n", false},
        {"X.KTD\r\n2147483648\r\n2\r\n15\r\n3\r\n", false},
        {"X.KTD\r\n0\r\n2\r\n16\r\n3\r\n", false},
        {"X.KTD\r\n0\r\n2\r\n15\r\n", false},
        {"", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        auto job = printjob::ParsePrintJob(tc.text);
        ASSERT_EQ(job.has_value(), tc.ok);
        // The remaining fields of a refused case are mere defaults, and the optional is empty, so
        // there is nothing to compare.
        if (!tc.ok) continue;
        EXPECT_EQ(job->workFile, tc.name);
        EXPECT_EQ(job->currentCard, tc.card);
        // The parser lets a kind such as 9 through; turning down kinds that do not exist is left
        // to the program that runs the job.
        EXPECT_EQ(static_cast<int>(job->kind), tc.kind);
        EXPECT_EQ(job->fore, tc.fore);
        EXPECT_EQ(job->back, tc.back);
    }
    // A name longer than 255 characters is cut; the lines after it still count.
    auto job = printjob::ParsePrintJob(std::string(300, 'N') + "\r\n1\r\n1\r\n1\r\n1\r\n");
    ASSERT_TRUE(job);
    // 45 of the 300 characters are dropped together with the rest of their line. Were they left
    // for the next read, they would be taken for the card number.
    EXPECT_EQ(job->workFile, std::string(255, 'N'));
    EXPECT_EQ(job->kind, printjob::Kind::CurrentCard);
}

TEST(PrintJobFile, WhatTheMainProgramWritesReadsBackUnchanged) {
    // The values lie at the edges of what the file can carry: the longest name that is not cut, a
    // byte above 0x7F in a name, card -1 and INT32_MAX, and the colours 0 and 15.
    const printjob::PrintJob jobs[] = {
        {"AUTOS.KTD", 0, printjob::Kind::CurrentCard, 15, 3},
        {"C:/DATEN/B\x8EREN.KTD", -1, printjob::Kind::MarkedTitleList, 0, 15},
        {std::string(255, 'N'), INT32_MAX, printjob::Kind::AllCards, 7, 0},
    };
    for (const auto& job : jobs) {
        auto back = printjob::ParsePrintJob(printjob::FormatPrintJob(job));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->workFile, job.workFile);
        EXPECT_EQ(back->currentCard, job.currentCard);
        EXPECT_EQ(back->kind, job.kind);
        EXPECT_EQ(back->fore, job.fore);
        EXPECT_EQ(back->back, job.back);
    }
}

// Tests the program from job file and environment settings on, where Druck calls RunJob directly.
// The three settings are taken out of the environment for the length of a test and put back
// afterwards.
class DruckProgram : public Druck {
  protected:
    static constexpr const char* kSettings[] = {"KARTOTEK_PRINTER", "KARTOTEK_PRINTER_CHARSET",
                                                "KARTOTEK_PRINTER_FEED"};
    void SetUp() override {
        Druck::SetUp();
        for (const char* name : kSettings) {
            const char* old = std::getenv(name);
            // nullopt means the variable was not set, which differs from an empty value. The
            // entries follow the order of kSettings, and TearDown pairs them by index.
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("KARTOTEK_PRINTER", Lpt().c_str(), 1);
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                ::setenv(kSettings[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(kSettings[i]);
        }
        Druck::TearDown();
    }
    // The current card, printed by the program as the settings say.
    std::string PrintCard(const char* charset, const char* feed) {
        // The printer appends, so without this a second call would return the output of the first
        // as well.
        std::remove(Lpt().c_str());
        // A null argument removes the setting and "" sets it to an empty value, so a test can
        // check both ways of asking for the default.
        if (charset)
            ::setenv("KARTOTEK_PRINTER_CHARSET", charset, 1);
        else
            ::unsetenv("KARTOTEK_PRINTER_CHARSET");
        if (feed)
            ::setenv("KARTOTEK_PRINTER_FEED", feed, 1);
        else
            ::unsetenv("KARTOTEK_PRINTER_FEED");
        EXPECT_EQ(druck::RunDruck(), 0);
        // A missing printer file gives an empty string, the same as an empty file; tests that care
        // about the difference ask Exists themselves.
        return kttest::Exists(Lpt()) ? ReadFile(Lpt()) : "";
    }
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(DruckProgram, PrintsTheJobOfTheCurrentDirectoryAndLeavesTheJobFile) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(3));
    WriteFile("DRUCK.$%&", "autos.ktd\r\n2\r\n1\r\n15\r\n3\r\n");  // names without regard to case
    EXPECT_EQ(druck::RunDruck(), 0);
    EXPECT_EQ(ReadFile(Lpt()), NumberedBlock(2));
    // The program does not delete its job, which is why the second run below finds it and prints
    // the same card again.
    EXPECT_TRUE(kttest::Exists("DRUCK.$%&"));
    // Output is appended to what the printer file holds.
    EXPECT_EQ(druck::RunDruck(), 0);
    EXPECT_EQ(ReadFile(Lpt()), NumberedBlock(2) + NumberedBlock(2));
}

TEST_F(DruckProgram, MissingOrDamagedJobPrintsNothingAndEndsWithZero) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(3));
    // Three kinds of bad job in turn: no file, a card number that is no number, and a kind the
    // parser accepts but the program does not know. Each ends with 0, without a printer file and
    // without a message.
    EXPECT_EQ(druck::RunDruck(), 0);
    WriteFile("druck.$%&", "AUTOS.KTD\r\nzwei\r\n1\r\n15\r\n3\r\n");
    EXPECT_EQ(druck::RunDruck(), 0);
    WriteFile("druck.$%&", "AUTOS.KTD\r\n2\r\n6\r\n15\r\n3\r\n");  // no such kind
    EXPECT_EQ(druck::RunDruck(), 0);
    EXPECT_FALSE(kttest::Exists(Lpt()));
    EXPECT_TRUE(snap.shown.empty());
}

TEST_F(DruckProgram, CharsetSettingGivesCp437OrUtf8) {
    std::vector<store::CardRecord> cards = kttest::NumberedCards(2);
    cards[1].Set(store::Bezeichnung, cp437::FromUtf8("Käfer für Öl und Größe ÄÜß"));
    kttest::MakeDatabase("AUTOS.KTD", cards);
    WriteFile("druck.$%&", "AUTOS.KTD\r\n1\r\n1\r\n15\r\n3\r\n");
    const std::string cp = PrintCard(nullptr, nullptr);
    ASSERT_NE(cp.find("K\x84"
                      "fer f\x81r \x99l und Gr\x94\xE1"
                      "e \x8E\x9A\xE1"),
              std::string::npos);
    const std::string utf8 = cp437::ToUtf8(cp);  // CR LF come out as glyphs there ...
    std::string want;
    // At a CR the line before it is converted and CR LF is added unchanged; start then moves past
    // both bytes and the extra step of i skips the LF. The round with i equal to the size takes
    // what follows the last line end.
    for (std::size_t i = 0, start = 0; i <= cp.size(); ++i)  // ... so convert line by line
        if (i == cp.size() || cp[i] == '\r') {
            want += cp437::ToUtf8(cp.substr(start, i - start));
            if (i < cp.size()) want += "\r\n";
            start = i + 2;
            ++i;
        }
    EXPECT_NE(want.find("Käfer für Öl und Größe ÄÜß"), std::string::npos);
    EXPECT_NE(want.find("Maßstab"), std::string::npos);
    // Makes sure that converting the whole text in one go really differs; otherwise the comparison
    // below could not tell whether line ends are kept apart from the characters.
    EXPECT_NE(utf8, want);
    for (const char* value : {"UTF-8", "utf-8", "Utf-8"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(PrintCard(value, nullptr), want);
    }
    for (const char* value : {"CP437", "cp437", ""}) {
        SCOPED_TRACE(value);
        // A job for the current card gets no form feed on continuous paper either: the bytes equal
        // those of the plain run.
        EXPECT_EQ(PrintCard(value, "continuous"), cp);
    }
    EXPECT_TRUE(snap.shown.empty());
}

// Continuous paper: no prompts, and every sheet ends in a form feed (kind 2
// has none of its own), so that a spooler's page is one sheet. The bytes of
// each sheet stay the same.
TEST_F(DruckProgram, ContinuousFeedEndsEverySheetWithAFormFeedAndNeverAsks) {
    // The prompts are the full sheets: 125 cards at two a sheet fill 62, and 125 titles fill 2
    // pages at 61 as well as at 57. All cards are marked, so kinds 3 and 5 see as many as kinds 2
    // and 4.
    struct Case {
        int kind, cards, prompts;
    } cases[] = {{2, 125, 62}, {3, 125, 62}, {4, 125, 2}, {5, 125, 2},
                 {2, 4, 2},    {3, 4, 2},    {4, 61, 1}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.kind) + " " + std::to_string(tc.cards));
        kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(tc.cards),
                             std::vector<int>(tc.cards, 1));
        WriteFile("druck.$%&", "AUTOS.KTD\r\n0\r\n" + std::to_string(tc.kind) + "\r\n15\r\n3\r\n");
        ClearShots();
        for (int k = 0; k < tc.prompts; ++k) snap.Keys({scr::kEnter});
        // The run on single sheets serves as the measure for the continuous run. The capital
        // letter shows that case does not matter in the setting.
        const std::string bySheet = PrintCard(nullptr, "Sheet");
        ASSERT_EQ(Prompts(), tc.prompts);
        ASSERT_EQ(snap.Pending(), 0u);
        // The printer file at each prompt: the sheets as they went out.
        std::vector<std::string> sheets;
        std::size_t from = 0;
        // Each entry holds the file from its beginning, so the part behind the previous length is
        // the sheet that went out before this prompt.
        for (const std::string& at : printedAt) {
            sheets.push_back(at.substr(from));
            from = at.size();
        }
        // What came after the last prompt is the last entry. It is empty when the cards exactly
        // fill their sheets, as with 4 cards.
        sheets.push_back(bySheet.substr(from));
        std::string want;
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            want += sheets[k];
            bool hasFormFeed = sheets[k].find('\x0C') != std::string::npos;
            // Kind 2 has no form feed of its own and gets one at the end of each full sheet. The
            // remainder behind the last prompt is left as it is, so the number of form feeds
            // equals the number of prompts.
            if (k + 1 < sheets.size() && !hasFormFeed) want += kFormFeed;
        }
        // The last sheet ends in its form feed, without the line end after it.
        if (want.size() >= 3 && want.compare(want.size() - 3, 3, kFormFeed) == 0)
            want.resize(want.size() - 2);
        ClearShots();
        const std::string continuous = PrintCard(nullptr, "continuous");
        EXPECT_EQ(continuous, want);
        EXPECT_EQ(std::count(continuous.begin(), continuous.end(), '\x0C'), tc.prompts);
        EXPECT_EQ(PrintCard("CP437", "CONTINUOUS"), want);
        EXPECT_TRUE(snap.shown.empty());
    }
}

// A command is a spooler: unless the settings say otherwise it gets UTF-8
// text on continuous paper. A device or a file keeps CP437 and sheets.
TEST_F(DruckProgram, ACommandPrinterDefaultsToUtf8AndContinuousAndSettingsWin) {
    std::vector<store::CardRecord> cards = kttest::NumberedCards(4);
    cards[0].Set(store::Bezeichnung, cp437::FromUtf8("Straße ä"));
    kttest::MakeDatabase("AUTOS.KTD", cards);
    WriteFile("druck.$%&", "AUTOS.KTD\r\n0\r\n2\r\n15\r\n3\r\n");
    // A setting that begins with a bar is a command. This one appends to the same file the plain
    // setting names, so PrintCard can read the result either way; the command has to be finished
    // when RunDruck returns.
    const std::string piped = "|cat >> '" + Lpt() + "'";
    // An empty value counts as no setting. Each setting is overridden alone as well, to show that
    // charset and feed have defaults independent of each other.
    struct Case {
        std::string printer;
        const char *charset, *feed;
        bool utf8;
        int prompts;
    } cases[] = {
        {piped, nullptr, nullptr, true, 0},  {piped, "", "", true, 0},
        {piped, "CP437", nullptr, false, 0}, {piped, nullptr, "sheet", true, 2},
        {Lpt(), nullptr, nullptr, false, 2}, {Lpt(), "UTF-8", "continuous", true, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.printer + " " + (tc.charset ? tc.charset : "-") + " " +
                     (tc.feed ? tc.feed : "-"));
        ::setenv("KARTOTEK_PRINTER", tc.printer.c_str(), 1);
        ClearShots();
        for (int k = 0; k < tc.prompts; ++k) snap.Keys({scr::kEnter});
        const std::string printed = PrintCard(tc.charset, tc.feed);
        EXPECT_EQ(printed.find("Straße ä") != std::string::npos, tc.utf8);
        EXPECT_EQ(printed.find(cp437::FromUtf8("Straße ä")) != std::string::npos, !tc.utf8);
        EXPECT_EQ(Prompts(), tc.prompts);
        // Kind 2 writes no form feed on single sheets, so finding one is the sign of continuous
        // paper. With 4 cards that goes together with having no prompts.
        EXPECT_EQ(printed.find('\x0C') != std::string::npos, tc.prompts == 0);
        EXPECT_EQ(snap.Pending(), 0u);
    }
}

TEST_F(DruckProgram, OtherSettingValuesAreToldAndNothingIsPrinted) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(4));
    // The colours 14 and 1 in the job are the ones the messages must appear in, so the job is read
    // before the settings are complained about.
    WriteFile("druck.$%&", "AUTOS.KTD\r\n0\r\n4\r\n14\r\n1\r\n");
    const std::string charset = "KARTOTEK_PRINTER_CHARSET muß CP437 oder UTF-8 sein !";
    const std::string feed = "KARTOTEK_PRINTER_FEED muß sheet oder continuous sein !";
    struct Case {
        const char* charset;
        const char* feed;
        // The messages in the order they must appear, one key for each. With both settings wrong
        // the charset is told first and the feed is still checked after it.
        std::vector<std::string> told;
    } cases[] = {
        {"UTF8", nullptr, {charset}},   {"latin1", "continuous", {charset}},
        {" UTF-8", nullptr, {charset}}, {nullptr, "endless", {feed}},
        {"utf-8", "sheets", {feed}},    {"ASCII", "roll", {charset, feed}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.charset ? tc.charset : "-") + " " + (tc.feed ? tc.feed : "-"));
        ClearShots();
        // A value must match exactly apart from case; a leading blank or a missing hyphen is
        // refused, not taken for the default.
        for (std::size_t k = 0; k < tc.told.size(); ++k) snap.Keys({scr::kEnter});
        EXPECT_EQ(PrintCard(tc.charset, tc.feed), "");
        EXPECT_FALSE(kttest::Exists(Lpt()));
        ASSERT_EQ(snap.shown.size(), tc.told.size());
        for (std::size_t k = 0; k < tc.told.size(); ++k) {
            EXPECT_NE(scr::ScreenRow(snap.shown[k], 12).find(tc.told[k]), std::string::npos)
                << scr::ScreenRow(snap.shown[k], 12);
            // In the job's message colours.
            EXPECT_EQ(snap.shown[k].At(40, 12).attr, scr::Attr(14, 1));
        }
        EXPECT_EQ(snap.Pending(), 0u);
    }
}

// --- the printer sink --------------------------------------------------------

class PrinterSink : public kttest::ScreenTest {
  protected:
    std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
};

TEST_F(PrinterSink, FileIsCreatedThenAppendedTo) {
    {
        // The buffer holds 4 bytes and the first write has 5, so output passes the buffer limit in
        // the middle of a text. The bytes must still arrive whole and in order.
        host::Printer lst(Path("out.prn"), 4);
        lst.Write("ab\x0C\r\n");
        lst.Write("\x84\xE1");
        lst.Close();
        EXPECT_FALSE(lst.TakeError());
    }
    {
        host::Printer lst(Path("out.prn"));
        lst.Write("cd");
    }  // the rest goes out when the printer is dropped
    EXPECT_EQ(ReadFile(Path("out.prn")),
              "ab\x0C\r\n\x84\xE1"
              "cd");
}

TEST_F(PrinterSink, FailuresAreIoErrorsAndLaterOutputIsDropped) {
    struct Case {
        const char* what;
        host::sys::FaultPlan plan;  // set after the sink is open
    } cases[] = {
        {"write fails", {1, false, ENOSPC, false}},
        {"short write", {1, false, 0, true}},
        {"close fails", {2, false, EIO, false}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        std::remove(Path("out.prn").c_str());
        // Without a buffer the "x" goes out at once and opens the file. The fault plan set after
        // it therefore counts from the next call: the write is number 1 and the close number 2.
        host::Printer lst(Path("out.prn"), 0);
        lst.Write("");  // nothing: the sink is not opened yet
        EXPECT_FALSE(kttest::Exists(Path("out.prn")));
        lst.Write("x");
        host::sys::SetFaultPlan(tc.plan);
        lst.Write("0123456789");
        // The close must come while the plan is in force, or its failure would never happen. In
        // the other two cases the write has already failed by now.
        if (tc.plan.failAt == 2) lst.Close();
        // With the faults gone, an error reported from here on comes from the printer's own memory
        // of the failure, not from another failing call.
        host::sys::ClearFaults();
        EXPECT_TRUE(lst.TakeError());
        // TakeError hands the error out once and clears it. The printer stays unusable all the
        // same: the next write is dropped and raises the error again.
        EXPECT_FALSE(lst.TakeError());
        lst.Write("more");
        EXPECT_TRUE(lst.TakeError());
        lst.Close();
        std::string got = ReadFile(Path("out.prn"));
        EXPECT_EQ(got.find("more"), std::string::npos);
    }
}

TEST_F(PrinterSink, SinkThatCannotBeOpenedFailsAtTheFirstBytes) {
    host::Printer lst(dir.path(), 0);  // a directory
    // Creating the printer does not touch the path, so a bad setting shows at the first write and
    // not before.
    EXPECT_FALSE(lst.HasError());
    lst.Write("x");
    EXPECT_TRUE(lst.TakeError());
}

TEST_F(PrinterSink, Utf8SinkGetsEachByteAsItsCharacterAndKeepsLineEndsAndFormFeeds) {
    std::string out;
    // A buffer of 3 bytes is smaller than most of the text written, so the output is cut into many
    // pieces; joined again they must give valid UTF-8.
    host::Printer lst(
        [&](const char* p, std::size_t n) -> long {
            out.append(p, n);
            return static_cast<long>(n);
        },
        3, host::PrinterCharset::Utf8);
    lst.Write(
        "    Ma\xE1stab: 1:43 K\x84"
        "fer \x94\x81\x8E\x99\x9A\r\n");
    // 10h is a control code too but comes out as its glyph ►, whereas CR, LF and the form feed
    // pass through as they are.
    lst.Write("\xC9\xCD\xBB \x10 \xFE\r\n\x0C\r\n");
    lst.Close();
    EXPECT_FALSE(lst.TakeError());
    EXPECT_EQ(out, "    Maßstab: 1:43 Käfer öüÄÖÜ\r\n╔═╗ ► ■\r\n\x0C\r\n");
}

TEST_F(PrinterSink, CommandGetsTheBytesOnItsInput) {
    host::Printer lst("|cat > '" + Path("piped.prn") + "'");
    lst.Write("Zeile 1\r\n\x0C\r\n");
    // Close has to wait for the command to end, since the file it writes is read straight
    // afterwards.
    lst.Close();
    EXPECT_FALSE(lst.TakeError());
    EXPECT_EQ(ReadFile(Path("piped.prn")), "Zeile 1\r\n\x0C\r\n");
}

TEST_F(PrinterSink, CommandThatEndsEarlyOrFailsIsAnError) {
    {
        // Stops reading after 10 bytes: the writes after that fail with EPIPE
        // (and do not end this program).
        host::Printer lst("|head -c 10 > /dev/null", 4096);
        std::string line(100, 'x');
        // Up to 2,000,000 bytes are offered, far more than a pipe holds, so the failure is met
        // even if head ends late. The loop stops at the first error.
        for (int i = 0; i < 20000 && !lst.HasError(); ++i) lst.Write(line);
        lst.Close();
        EXPECT_TRUE(lst.TakeError());
    }
    {
        // The command reads everything and fails afterwards, so no write goes wrong; its exit
        // status, known at the close, is the one sign of the error.
        host::Printer lst("|cat > /dev/null; exit 3");
        lst.Write("x");
        lst.Close();
        EXPECT_TRUE(lst.TakeError());
    }
}

TEST_F(PrinterSink, StatusIsReadyOnlyWhenTheSinkCanBeUsedNow) {
    kttest::WriteFile(Path("exists.prn"), "");
    // The commands cover an assignment before the name, a full path with arguments, a name that
    // does not exist and no name at all. The assignment must not be taken for the command.
    struct Case {
        std::string setting;
        bool ready;
    } cases[] = {
        {Path("exists.prn"), true},
        {Path("new.prn"), true},  // created at the first bytes
        {Path("nodir/new.prn"), false},
        {dir.path(), false},  // a directory
        {"|cat", true},
        {"|LANG=C cat > /dev/null", true},
        {"|/bin/sh -c cat", true},
        {"|no-such-printer-command-xyz -o raw", false},
        {"|", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.setting);
        EXPECT_EQ(host::PrinterStatus(tc.setting) == host::kPrinterReady, tc.ready);
    }
    EXPECT_FALSE(kttest::Exists(Path("new.prn")));  // asking creates nothing
    // What the empty setting answers depends on the machine, so it is checked only where the
    // device /dev/lp0 does not exist.
    if (!kttest::Exists("/dev/lp0")) {
        EXPECT_NE(host::PrinterStatus(""), host::kPrinterReady);
    }
}

// --- the print program's terminal ------------------------------------------

TEST(DruckTerminal, OpensOnlyForAKeyAndGivesTheScreenBackAfterABox) {
    // Watches the terminal from outside; the lazy terminal owns it from the moment the factory
    // returns, so the pointer is good while lazy lives.
    scr::HeadlessTerminal* real = nullptr;
    int opened = 0;
    druck::LazyTerminal lazy([&] {
        ++opened;
        auto t = std::make_unique<scr::HeadlessTerminal>();
        t->Keys({'a', 'b'});
        real = t.get();
        return t;
    });
    lazy.Present(scr::Vid());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(lazy.Next(-1).code, 'a');
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(real->presents, 1);  // the screen is shown before the wait
    lazy.Release();
    EXPECT_EQ(real->suspends, 1);
    lazy.Present(scr::Vid());
    EXPECT_EQ(real->presents, 1);  // nothing drawn while given back
    // After Release the next wait resumes the terminal it already has. The factory is not called
    // again, as the unchanged count below shows.
    EXPECT_EQ(lazy.Next(-1).code, 'b');
    EXPECT_EQ(real->resumes, 1);
    EXPECT_EQ(opened, 1);
    lazy.Close(nullptr);
    EXPECT_EQ(real->closes, 1);

    // This factory returns no terminal and counts its calls on the same counter, so drawing and
    // closing without a wait can be shown not to call it.
    druck::LazyTerminal unused([&] {
        ++opened;
        return std::unique_ptr<scr::Terminal>();
    });
    unused.Present(scr::Vid());
    unused.Close(nullptr);
    EXPECT_EQ(opened, 1);
    // No terminal when a box needs one: the program ends with 1.
    try {
        unused.Next(-1);
        // Reached only if Next returns instead of throwing; without it the test would pass in that
        // case.
        ADD_FAILURE() << "no exit";
    } catch (const host::ProgramExit& e) {
        EXPECT_EQ(e.code, 1);
    }
}

// --- a printer that takes nothing ---------------------------------------------

// Processes whose command line holds the text (not the shell that asks).
bool Running(const std::string& text) {
    // Puts the first letter in brackets, so that "sleep 5" is searched for as "[s]leep 5". The
    // pattern matches the plain text, but not the command line of the shell that contains the
    // pattern itself.
    const std::string pattern = "[" + text.substr(0, 1) + "]" + text.substr(1);
    return std::system(("pgrep -f -- '" + pattern + "' > /dev/null").c_str()) == 0;
}

// A FIFO nobody reads, and a command that neither reads nor ends (with a
// little, or more than its pipe holds): after the patience a printer error,
// and at once, with no error, when the cancel check says so. Never a wait
// for ever; the command is ended, with what it started.
TEST_F(PrinterSink, NothingTakenIsAnErrorAfterThePatienceAndCancelEndsAtOnce) {
    const std::string fifo = Path("lpt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A time no other process sleeps, to find the command's by.
    const std::string sleep = "sleep 1000." + std::to_string(::getpid());
    // Two sleeps in a row keep the shell waiting as their parent. Ending just the first sleep
    // would let the shell start the second, so the test passes only when the whole group is gone.
    const std::string stuck = "|" + sleep + "; " + sleep;
    const std::string line = "    Modell-Nr.......: M1\r\n";
    // One line fits into the pipe, so with the stuck command the wait comes at the close. 20000
    // lines of 26 bytes are 520,000 bytes and fill the pipe while writing is still going on.
    struct Case {
        std::string setting;
        std::size_t lines;
        bool cancel;
    } cases[] = {
        {fifo, 1, false}, {fifo, 1, true},       {stuck, 1, false},
        {stuck, 1, true}, {stuck, 20000, false}, {stuck, 20000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting + ", " + std::to_string(c.lines) + (c.cancel ? ", cancelled" : ""));
        const auto start = std::chrono::steady_clock::now();
        int asked = 0;
        host::Printer lst(c.setting);
        lst.SetPatience(400);
        // Says yes when asked for the second time, so the printer is seen to ask repeatedly while
        // it waits. The count staying at 2 shows that it does not ask again once cancelled.
        lst.SetCancel([&] { return c.cancel && ++asked == 2; });
        for (std::size_t i = 0; i < c.lines; ++i) lst.Write(line);
        lst.Close();
        EXPECT_EQ(lst.Cancelled(), c.cancel);
        EXPECT_EQ(lst.TakeError(), !c.cancel);
        if (c.cancel) {
            EXPECT_EQ(asked, 2);
        }
        // A cancelled printer and a failed one both drop this line, but they report differently:
        // the failed one raises its error again, the cancelled one stays without.
        lst.Write(line);  // dropped; an error only when it was one
        lst.Close();
        EXPECT_EQ(lst.TakeError(), !c.cancel);
        // Far less than the 10 s a printer has without SetPatience.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        bool left = Running(sleep);
        // A process that was ended may take a moment to vanish, so the look is repeated for about
        // a second, 50 times 20 ms.
        for (int i = 0; i < 50 && left; ++i) {
            ::usleep(20000);
            left = Running(sleep);
        }
        EXPECT_FALSE(left) << "something of the command is left";
    }
}

// A FIFO whose reader comes late, a command that starts reading late, and
// one that reads a byte at a time are waited for: everything arrives, no error.
TEST_F(PrinterSink, ALateReaderGetsEverything) {
    const std::string fifo = Path("lpt");
    const std::string out = Path("out");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // About 249 KB, more than the 64 KiB a Linux pipe holds by default, so the writes must go on
    // waiting while the reader empties it.
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "Zeile " + std::to_string(i) + "\r\n";
    // In the last setting read takes the LF off and echo puts it back, while the CR stays in the
    // variable, so the copy is equal byte for byte.
    for (const std::string& setting : {fifo, "|sleep 0.3; cat > '" + out + "'",
                                       "|while read -r l; do echo \"$l\"; done > '" + out + "'"}) {
        SCOPED_TRACE(setting);
        std::remove(out.c_str());
        if (setting == fifo) {
            // The reader goes into the background so that system returns at once; it opens the
            // FIFO 0.3 seconds later, after the printer has begun to wait.
            const std::string reader = "(sleep 0.3; cat '" + fifo + "' > '" + out + "') &";
            ASSERT_EQ(std::system(reader.c_str()), 0);
        }
        host::Printer lst(setting, 512);
        lst.SetPatience(3000);
        lst.SetCancel([] { return false; });
        lst.Write(big);
        lst.Close();
        EXPECT_FALSE(lst.TakeError());
        // The FIFO's reader is no child of the printer, so Close cannot wait for it. The file is
        // given up to about 2 seconds to reach its full size.
        for (int i = 0; i < 100 && ReadFile(out).size() < big.size(); ++i) ::usleep(20000);
        EXPECT_EQ(ReadFile(out), big);
    }
}

// Cancelled while the printer takes nothing, the job ends as after the error
// window but without it; the patience running out shows the window.
TEST_F(Druck, APrinterThatTakesNothingIsCancelledOrShowsTheWindow) {
    // More than a pipe holds: the command is stuck before the end.
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(300));
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "patience");
        ClearShots();
        host::Printer lst("|sleep 1000." + std::to_string(::getpid()), 0);
        // The long patience in the cancelled case makes sure that it is the cancel check that ends
        // the job, not the time running out.
        lst.SetPatience(cancel ? 5000 : 300);
        lst.SetCancel([cancel] { return cancel; });
        if (!cancel) snap.Keys({scr::kEnter});
        // Continuous paper has no page prompts, so a screen recorded here can be nothing but the
        // error window.
        druck::RunJob(printjob::PrintJob{"AUTOS.KTD", 0, printjob::Kind::AllCards, 15, 3}, lst,
                      host::PrinterFeed::Continuous);
        EXPECT_EQ(lst.Cancelled(), cancel);
        EXPECT_FALSE(lst.TakeError());  // taken by the check
        if (cancel) {
            EXPECT_EQ(snap.shown.size(), 0u);
        } else {
            ASSERT_EQ(snap.shown.size(), 1u);
            EXPECT_TRUE(IsErrorWindow(snap.shown[0]));
            EXPECT_EQ(snap.Pending(), 0u);
        }
    }
}

// Esc typed on the terminal while druck waits without its screen: only Esc
// on its own counts, not the Esc that begins a cursor key; typed keys are not
// echoed meanwhile, and the terminal has its modes back afterwards.
TEST(EscWatch, SeesEscAloneAndGivesTheModesBack) {
    int master = -1;
    std::fflush(nullptr);
    // The child gets a terminal of its own as standard input and output; the test holds the other
    // end and plays both keyboard and screen. The child leaves with _exit, so it never runs the
    // rest of the test program.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // 1: Esc seen in a cursor key, 2: Esc alone not seen, 4: modes not back.
        int code = 0;
        termios before{}, after{};
        ::tcgetattr(STDIN_FILENO, &before);
        {
            // The inner block ends the watch before the modes are read again; they can be compared
            // only after its destructor has run.
            host::EscWatch watch;
            // Asks every 10 ms for up to the given time and stops at the first Esc, so the time is
            // a full wait when nothing comes and an upper limit when something does.
            auto seen = [&](int ms) {
                for (int i = 0; i < ms / 10; ++i, ::usleep(10000))
                    if (watch.Pressed()) return true;
                return false;
            };
            // W tells the parent that the watch is running, so that no key is sent while the
            // terminal still echoes. The exit code 9 lies outside the sums of 1, 2 and 4 and means
            // the report itself failed.
            if (::write(STDOUT_FILENO, "W", 1) != 1) ::_exit(9);
            // Waits until the cursor key has arrived, without reading it. Otherwise the 300 ms
            // that follow might pass before there was anything to judge.
            pollfd in{STDIN_FILENO, POLLIN, 0};
            ::poll(&in, 1, 5000);
            if (seen(300)) code |= 1;
            // A asks the parent for the single Esc, which is sent only after the check of the
            // cursor key is over, so the two cannot run together.
            if (::write(STDOUT_FILENO, "A", 1) != 1) ::_exit(9);
            if (!seen(5000)) code |= 2;
        }
        ::tcgetattr(STDIN_FILENO, &after);
        // The local flags hold echo and line mode, and VMIN the number of bytes a read waits for;
        // a change left in either would trouble the program that uses the terminal next.
        if (after.c_lflag != before.c_lflag || after.c_cc[VMIN] != before.c_cc[VMIN]) code |= 4;
        ::_exit(code);
    }
    std::string out;
    // Collects the child's output until the character has been seen, for at most 200 rounds of 50
    // ms. It also stops when the read fails, as happens on Linux once the child has closed its
    // side.
    auto until = [&](char c) {
        char buf[256];
        for (int i = 0; i < 200 && out.find(c) == std::string::npos; ++i) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
    };
    until('W');
    // The three bytes of cursor up go out in one write. Were they echoed, they would end up in out
    // and spoil the comparison with "WA" at the end.
    ASSERT_EQ(::write(master, "\x1b[A", 3), 3);
    until('A');
    ASSERT_EQ(::write(master, "\x1b", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    until('\0');  // what is left, up to the end of the terminal
    ::close(master);
    // Asked first because the exit code means something only if the child ended by itself and not
    // by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: Esc of a cursor key taken for Esc, 2: Esc missed, "
                                         "4: modes not given back";
    EXPECT_EQ(out, "WA");  // nothing typed was echoed
}

}  // namespace
