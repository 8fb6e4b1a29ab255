// Damaged and hostile input: the count, card and mark files, the profile, the
// help file, the print job and typed names. Whatever the bytes, a reader ends
// in a value, a default, a message or the error window with its number; it
// never reads out of bounds and never overflows (the sanitizer build runs
// these too).
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <optional>

#include "druck/druck.h"
#include "frame/program.h"
#include "host/printer.h"
#include "main/cards/cardform.h"
#include "main/cards/cardview.h"
#include "main/cards/commands.h"
#include "main/cards/position_marker.h"
#include "main/database/names.h"
#include "main/search/commands.h"
#include "main/search/search.h"
#include "main/shell/help.h"
#include "main/shell/mainloop.h"
#include "main/shell/mainscreen.h"
#include "main/shell/profile.h"
#include "printjob/printjob.h"
#include "store/fixture_writes.h"
#include "support/main_screen.h"

namespace {

using kttest::MakeDatabase;
using kttest::NumberedCards;
using kttest::WriteFile;
using namespace std::string_literals;

// The DOS error number a call ends with; 0 when it ends normally.
int ErrorOf(const std::function<void()>& f) {
    // Only DosError is turned into a number. Another kind of exception passes through to the test,
    // so it cannot be mistaken for a normal end.
    try {
        f();
        return 0;
    } catch (const host::DosError& e) {
        return e.code();
    }
}

// Gives the tests an app with its work file set and a way to build databases whose count, card and
// mark files disagree. The commands under test then meet the mismatch through their usual file
// access.
class Damaged : public kttest::MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        app.WorkFile = kttest::kWorkFile;
    }
    // A database of `cards` numbered cards whose count file holds `count`;
    // the card and mark files cut to the given sizes when asked.
    static void Database(int cards, const std::string& count,
                         std::optional<uintmax_t> cardBytes = {},
                         std::optional<uintmax_t> markBytes = {}) {
        // The order matters: a sound database is made first, then its count file is overwritten
        // and the other two are resized. A card slot takes 1024 bytes and a mark slot 128.
        // Resizing can also lengthen a file, and the added bytes are zero.
        MakeDatabase("AUTOS.KTD", NumberedCards(cards));
        WriteFile("AUTOS.DAT", count);
        if (cardBytes) std::filesystem::resize_file("AUTOS.KTD", *cardBytes);
        if (markBytes) std::filesystem::resize_file("AUTOS.MAR", *markBytes);
    }

    // A second name for the fixture's terminal, not a second terminal: keys queued through peek
    // are the ones the commands read.
    scr::HeadlessTerminal& peek = term;
};

// --- the count file ----------------------------------------------------------

TEST(DamagedCount, FirstWholeNumberOrInvalidNumericFormat) {
    kttest::TempDir dir;
    // Blanks, tabs and line ends before the number are skipped. The number must then be followed
    // by a blank, a line end, the end-of-file mark or the end of the text, and must fit 32 bits;
    // otherwise the call ends with error 106. With 4094 blanks in front, the 41 fills bytes 4095
    // and 4096; with 4095, only the 4 would lie inside the head, and the result is an error, not
    // 4.
    struct Case {
        const char* what;
        std::string text;
        std::optional<int32_t> last;  // nothing: error 106
    } cases[] = {
        {"no cards", "-1\r\n", -1},
        {"highest number", "2147483647\r\n", INT32_MAX},
        {"lowest number", "-2147483648\r\n", INT32_MIN},
        {"one above", "2147483648\r\n", {}},
        {"one below", "-2147483649\r\n", {}},
        {"twenty digits", "99999999999999999999\r\n", {}},
        {"negative below -1", "-5\r\n", -5},
        {"followed by junk", "-5abc\r\n", {}},
        {"followed by a blank and junk", "-5 abc\r\n", -5},
        {"blanks and line ends first", " \t\r\n\r\n  7\r\n", 7},
        {"no line end", "41", 41},
        {"end-of-file mark", "41\x1a", 41},
        {"empty", "", {}},
        {"only line ends", "\r\n\r\n", {}},
        {"NUL byte", "\0"s, {}},
        {"NUL inside the number",
         "4\0"s
         "1\r\n",
         {}},
        {"sign only", "-\r\n", {}},
        {"over-long number", std::string(5000, '7'), {}},
        {"junk after a number runs on", "41" + std::string(10000, 'x'), {}},
        {"a long rest after the number", "41\r\n" + std::string(100000, 'x'), 41},
        // The reader takes the first 4096 bytes: a number that ends there is
        // read whole, never cut to its first digits.
        {"number ends at the head's end", std::string(4094, ' ') + "41\r\n", 41},
        {"number crosses the head's end", std::string(4095, ' ') + "41\r\n", {}},
        {"number beyond the head", std::string(5000, ' ') + "41\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("AUTOS.DAT", c.text);
        int32_t last = 0;
        // The value is passed out through last, because ErrorOf gives back nothing but the error
        // number.
        int code = ErrorOf([&] { last = store::ReadLastCard("AUTOS.KTD"); });
        if (c.last) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(last, *c.last);
        } else {
            EXPECT_EQ(code, host::kInvalidNumericFormat);
        }
    }
    // A missing count file has its own number, distinct from a file whose content is no number.
    std::filesystem::remove("AUTOS.DAT");
    EXPECT_EQ(ErrorOf([] { store::ReadLastCard("AUTOS.KTD"); }), host::kFileNotFound);
}

// --- card and mark files under the real commands ------------------------------

TEST_F(Damaged, CommandsEndInTheirValueMessageOrErrorNumber) {
    using Command = void (*)(kt::App&);
    // The highest 32-bit number, so that a command adding 1 to the count or the current card
    // stands right at the overflow. The cases refer to this string, which outlives them.
    const std::string huge = "2147483647\r\n";
    struct Case {
        const char* what;
        // Called when the case's turn comes, not when the table is built, since all cases write to
        // the same file names.
        std::function<void()> files;
        int32_t current;
        Command command;
        // The same shortfall ends differently by command: with a mark file of one slot and a count
        // of 2, ShowCard shows card 2 as unmarked and ends normally, while NextMarkedCard, which
        // has to read on from card 0, ends with 100.
        int code;       // DOS error number; 0 when the command ends normally
        // ShowCard and NextCard can change the number even when no card is shown: on a count of
        // -5, showing card 0 leaves -1. At the highest number NextCard stays where it is and
        // beeps.
        int32_t after;  // CurrentCard afterwards
        int beeps = 0;
        std::string message = "";   // a box shown (UTF-8); "" for none
        // Two blanks and the empty string differ here: two blanks demand an empty field, the empty
        // string skips the check. The record ends 465 bytes into its slot; a file that stops one
        // byte earlier still shows M2.
        std::string modellNr = "";  // what (16, 10) shows afterwards; "" not looked at
    } cases[] = {
        // A card or mark word the files fall short of shows empty and unmarked.
        {"card file shorter than the count says", [] { Database(3, "4\r\n"); }, 3, kt::ShowCard, 0,
         3, 0, "", "  "},
        {"last slot ends inside its record", [] { Database(3, "2\r\n", 2 * 1024 + 464); }, 2,
         kt::ShowCard, 0, 2, 0, "", "M2"},
        {"last slot ends with its record", [] { Database(3, "2\r\n", 2 * 1024 + 465); }, 2,
         kt::ShowCard, 0, 2, 0, "", "M2"},
        {"card file no multiple of a slot", [] { Database(3, "2\r\n", 3 * 1024 + 100); }, 1,
         kt::ShowCard, 0, 1, 0, "", "M1"},
        {"count file with junk", [] { Database(3, "2x\r\n"); }, 0, kt::ShowCard, 106, 0},
        {"count file empty", [] { Database(3, ""); }, 0, kt::ShowCard, 106, 0},
        {"count file of NUL bytes", [] { Database(3, "\0\0\0"s); }, 0, kt::ShowCard, 106, 0},
        {"mark file shorter than the count", [] { Database(3, "2\r\n", {}, 128); }, 2, kt::ShowCard,
         0, 2, 0, "", "M2"},
        {"mark file ends inside the mark word", [] { Database(3, "2\r\n", {}, 2 * 128 + 1); }, 2,
         kt::ShowCard, 0, 2, 0, "", "M2"},
        {"mark file ends after the mark word", [] { Database(3, "2\r\n", {}, 2 * 128 + 2); }, 2,
         kt::ShowCard, 0, 2, 0, "", "M2"},
        {"mark file shorter: next marked card", [] { Database(3, "2\r\n", {}, 128); }, 0,
         kt::NextMarkedCard, 100, 0},

        {"huge count: the first card", [&] { Database(3, huge); }, 0, kt::ShowCard, 0, 0, 0, "",
         "M0"},
        {"huge count: next card past the card file", [&] { Database(3, huge); }, 2, kt::NextCard, 0,
         3, 0, "", "  "},
        {"huge count: last card", [&] { Database(3, huge); }, 0, kt::ShowLastCard, 0, INT32_MAX},
        {"huge count: next marked card", [&] { Database(3, huge); }, 0, kt::NextMarkedCard, 100, 0},
        {"huge count: new card", [&] { Database(3, huge); }, 0, kt::NewCard, 0, 0, 0,
         "Dateikapazität erreicht !"},
        {"huge count: duplicate", [&] { Database(3, huge); }, 0, kt::DuplicateCurrentCard, 0, 0, 0,
         "Dateikapazität erreicht !"},
        {"next card after the highest number", [&] { Database(3, huge); }, INT32_MAX, kt::NextCard,
         0, INT32_MAX, 1},

        {"count -5: show", [] { Database(3, "-5\r\n"); }, 0, kt::ShowCard, 0, -1, 1},
        {"count -5: next card", [] { Database(3, "-5\r\n"); }, -1, kt::NextCard, 0, -1, 1},
        {"count -5: last card", [] { Database(3, "-5\r\n"); }, 0, kt::ShowLastCard, 0, 0},
        {"count -5: mark", [] { Database(3, "-5\r\n"); }, 0, kt::MarkCurrentCard, 0, 0, 1},
        {"count -5: delete", [] { Database(3, "-5\r\n"); }, 0, kt::DeleteCurrentCard, 0, 0, 0,
         "Keine Karte vorhanden."},
        {"count -5: duplicate", [] { Database(3, "-5\r\n"); }, 0, kt::DuplicateCurrentCard, 0, 0, 0,
         "Keine Karte vorhanden."},
        {"count -5: next marked card", [] { Database(3, "-5\r\n"); }, 0, kt::NextMarkedCard, 0, 0,
         0, "Keine Karte gefunden."},
        {"lowest count: show", [] { Database(3, "-2147483648\r\n"); }, 0, kt::ShowCard, 0, -1, 1},

        // A current card of -5 comes only from a damaged profile; start-up shows
        // no card then, and the next card (-4) is no slot of the card file.
        {"current -5: next card", [] { Database(3, "2\r\n"); }, -5, kt::NextCard, 100, -4},
        {"current -5: previous card", [] { Database(3, "2\r\n"); }, -5, kt::PreviousCard, 0, -5},
        {"current -5: previous marked", [] { Database(3, "2\r\n"); }, -5, kt::PreviousMarkedCard, 0,
         -5, 0, "Keine Karte gefunden."},
        {"current -5: mark", [] { Database(3, "2\r\n"); }, -5, kt::MarkCurrentCard, 0, -5, 1},
        {"current -5: next marked", [] { Database(3, "2\r\n"); }, -5, kt::NextMarkedCard, 100, -5},
        {"lowest current: next marked", [] { Database(3, "2\r\n"); }, INT32_MIN, kt::NextMarkedCard,
         100, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.files();
        scr::ResetVideo();
        kt::DrawMainScreen(app);
        // Drawing the main screen is not part of the case, so its screens and beeps are dropped
        // before the command runs.
        peek.shown.clear();
        peek.beeps = 0;
        // Enter is queued only where a box is expected. A box that comes up unasked finds no key
        // to close it.
        if (!c.message.empty()) peek.Keys({scr::kEnter});
        // The app is shared by all cases, so the number the last command left behind is replaced
        // here.
        app.CurrentCard = c.current;
        EXPECT_EQ(ErrorOf([&] { c.command(app); }), c.code);
        EXPECT_EQ(app.CurrentCard, c.after);
        EXPECT_EQ(peek.beeps, c.beeps);
        if (!c.message.empty()) {
            EXPECT_TRUE(kttest::Saw(peek.shown, c.message));
        }
        // An Enter still queued would mean that the expected box did not wait for a key.
        EXPECT_EQ(peek.Pending(), 0u);
        if (!c.modellNr.empty()) {
            EXPECT_EQ(Text(16, 10, 2), c.modellNr);
        }
    }
}

TEST_F(Damaged, NewCardOnANegativeCountFailsBeforeWritingAnything) {
    // The new card's number, -5 + 1, is no slot: the write fails and the
    // files stay as they were.
    Database(2, "-5\r\n");
    // The card and mark files are kept as bytes, so that even a change that leaves their sizes
    // alone is noticed.
    const std::string cards = kttest::ReadFile("AUTOS.KTD"), marks = kttest::ReadFile("AUTOS.MAR");
    kt::DrawMainScreen(app);
    peek.Keys({scr::kEsc});
    EXPECT_EQ(ErrorOf([&] { kt::NewCard(app); }), host::kDiskWriteError);
    EXPECT_EQ(kttest::ReadFile("AUTOS.KTD"), cards);
    EXPECT_EQ(kttest::ReadFile("AUTOS.MAR"), marks);
    // The count must not move ahead of the card: had it been raised first, the file would now say
    // -4 for a card that was not written.
    EXPECT_EQ(kttest::ReadFile("AUTOS.DAT"), "-5\r\n");
}

TEST_F(Damaged, LengthBytesAboveTheMaximumShowTheMaximumAndNoMore) {
    // Every byte of the record is 'X' (88): every length byte lies above its
    // field's maximum.
    store::CardRecord card;
    // This fills the length bytes along with the text, so each field claims 88 characters, and Get
    // has to cut that to the field's maximum.
    card.raw.fill('X');
    for (int f = 0; f < store::kFieldCount; ++f)
        EXPECT_EQ(card.Get(static_cast<store::Field>(f)),
                  std::string(store::kLayout[f].maxLength, 'X'))
            << f;
    // 255 is the largest length a byte can claim. Only the sizes are compared this time.
    store::CardRecord all255;
    all255.raw.fill(255);
    for (int f = 0; f < store::kFieldCount; ++f)
        EXPECT_EQ(all255.Get(static_cast<store::Field>(f)).size(),
                  static_cast<std::size_t>(store::kLayout[f].maxLength))
            << f;

    MakeDatabase("AUTOS.KTD", {card});
    kt::DrawMainScreen(app);
    app.CurrentCard = 0;
    kt::ShowCard(app);
    // Each value fills its maximum; the rest of its cleared area stays blank.
    for (const kt::FieldPlace& p : kt::kFieldPlaces) {
        // The view must be at least as wide as the field's maximum: the blanks expected after the
        // value are counted as viewWidth - max, which may not go below zero.
        const int max = store::kLayout[p.field].maxLength;
        EXPECT_EQ(Text(p.col, p.row, p.viewWidth),
                  std::string(max, 'X') + std::string(p.viewWidth - max, ' '))
            << p.field;
    }
}

TEST_F(Damaged, ErrorWindowShowsTheNumberAndEndsTheProgramWithIt) {
    // code is both the exit code of the run and the number in the error window; 0 means that
    // start-up ends normally and no window appears.
    struct Case {
        const char* what;
        std::function<void()> files;
        int code;
    } cases[] = {
        {"count file with junk", [] { Database(3, "-5abc\r\n"); }, 106},
        // Files that fall short of the count still open: no error window.
        {"card file shorter than the count", [] { Database(3, "9\r\n"); }, 0},
        {"mark file shorter than the count", [] { Database(3, "9\r\n", 10 * 1024, 128); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.files();
        // The profile opens the database on its last card; start-up shows it.
        WriteFile("Kartotek.PRO", "x\r\n.WORKFILE:AUTOS.KTD\r\n.KARTE   :9\r\n");
        peek.shown.clear();
        // Enter is there to close the error window. It is queued for the cases without a window
        // too, so the keys left over are not checked here.
        peek.Keys({scr::kEnter});
        int exit = frame::RunWithTerminal(
            peek,
            [] {
                // The run uses an app of its own, so the work file and the card come from the
                // profile just written and not from the fixture.
                kt::App a;
                kt::StartUp(a);
                return 0;
            },
            true);
        // The error does not reach the test as an exception: RunWithTerminal shows the window and
        // returns the number, 106 for the junk count.
        EXPECT_EQ(exit, c.code);
        if (c.code != 0) {
            EXPECT_TRUE(kttest::Saw(peek.shown, "Nummer  : " + std::to_string(c.code)));
        } else {
            EXPECT_FALSE(kttest::Saw(peek.shown, "Programmbearbeitung beendet !"));
        }
        // The run was handed the terminal. Setting it again keeps the next case independent of
        // what the run left in place.
        scr::SetTerminal(&peek);
    }
}

// --- card numbers at the ends of their range ----------------------------------

TEST(DamagedNumbers, PositionBarAndCounterAtTheEndsOfTheRange) {
    // The marker has the places 0 to 17. The first card stands at 0 and the last at 17, and a
    // single card, 0 of 0, counts as the last. The middle of the range gives 8.50, which is
    // rounded up to 9.
    struct Case {
        int32_t current, last;
        int m;
    } cases[] = {
        {0, INT32_MAX, 0},
        {INT32_MAX, INT32_MAX, 17},
        {INT32_MAX - 1, INT32_MAX, 17},
        {1073741823, INT32_MAX, 9},  // x = 8.50
        {0, 0, 17},
        // Never drawn (the card view reads no card there), but no overflow either.
        {-5, 3, 0},
        {0, -5, 0},
        {-1, -1, 0},
        {INT32_MIN, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kt::MarkerOffset(c.current, c.last), c.m) << c.current << " of " << c.last;
        kt::BarCells cells = kt::SearchBarCells(c.current, c.last);
        // The cells may be an empty stretch, with from one above to, but not more inverted than
        // that; column 76 is the right-hand limit.
        EXPECT_LE(cells.from, cells.to + 1);
        EXPECT_LE(cells.to, 76);
    }
    // The sum is made in 64 bits, since adding 1 to the highest card number would overflow in 32.
    // Six columns are a minimum width: -4 is padded on the left, while a ten-digit number is shown
    // whole.
    EXPECT_EQ(kt::SixColumns(int64_t{INT32_MAX} + 1), "2147483648");
    EXPECT_EQ(kt::SixColumns(int64_t{-5} + 1), "    -4");
}

TEST_F(Damaged, HighestCardNumberPagesAndMarksWithoutOverflow) {
    // Card number 2147483647 in real files: a card file of 2 TiB and a mark
    // file of 256 GiB, both sparse, so nothing but their last slot is written.
    WriteFile("AUTOS.DAT", "2147483647\r\n");
    // The empty files come first because resize_file works on existing files only.
    WriteFile("AUTOS.KTD", "");
    WriteFile("AUTOS.MAR", "");
    std::error_code ec;
    // INT32_MAX is widened before 1 is added. The product, 2147483648 slots of 1024 bytes, is 2
    // TiB.
    std::filesystem::resize_file("AUTOS.KTD", (uintmax_t{INT32_MAX} + 1) * 1024, ec);
    // The second resize is tried only after the first has worked, as its success would clear the
    // error kept in ec.
    if (!ec) std::filesystem::resize_file("AUTOS.MAR", (uintmax_t{INT32_MAX} + 1) * 128, ec);
    if (ec) GTEST_SKIP() << "this file system holds no sparse file of 2 TiB: " << ec.message();
    // Card 9 is written unmarked into the last slot, so M9 on the screen proves that the read went
    // to the far end of the file.
    store::WriteCardSlot("AUTOS.KTD", INT32_MAX, kttest::NumberedCard(9), false);

    kt::DrawMainScreen(app);
    kt::ShowLastCard(app);
    EXPECT_EQ(app.CurrentCard, INT32_MAX);
    EXPECT_EQ(Text(16, 10, 2), "M9");
    EXPECT_EQ(Text(54, 5, 1), "█") << "the marker on the last cell";
    // The screen counts cards from 1, so card 2147483647 shows as 2147483648, a number that no
    // longer fits 32 bits.
    EXPECT_EQ(Text(39, 6, 10), "2147483648");

    kt::NextCard(app);
    EXPECT_EQ(app.CurrentCard, INT32_MAX) << "no card after the highest number";
    EXPECT_EQ(peek.beeps, 1);

    // Marking the last card gives NextMarkedCard something to find at the very end of the range.
    kt::MarkCurrentCard(app);
    EXPECT_EQ(Text(35, 9, 9), " GEMERKT ");
    kt::PreviousCard(app);
    EXPECT_EQ(app.CurrentCard, INT32_MAX - 1);
    // The slot before the last was never written and reads as zeros, which shows as an empty card.
    EXPECT_EQ(Text(16, 10, 2), "  ");
    // The search starts behind the current card, at the highest number itself, and has to stop
    // there without counting on.
    kt::NextMarkedCard(app);
    EXPECT_EQ(app.CurrentCard, INT32_MAX);

    peek.Keys({scr::kEnter});
    kt::DuplicateCurrentCard(app);
    EXPECT_TRUE(kttest::Saw(peek.shown, "Dateikapazität erreicht !"));
    // The refused duplicate must leave the count as it was, since there is no higher number to
    // store.
    EXPECT_EQ(kttest::ReadFile("AUTOS.DAT"), "2147483647\r\n");
}

// --- the profile -------------------------------------------------------------

TEST(DamagedProfile, ValuesReadByTheLineRulesOrAsZero) {
    kttest::TempDir dir;
    // The lines count by position: first line, work file, card, then the colours and the shadow
    // switch. The cases below replace one line at a time.
    const std::vector<std::string> good = {"PX-KARTEI 1.0   Profildatei",
                                           ".WORKFILE:AUTOS.KTD",
                                           ".KARTE   :41",
                                           ".MENUFORE:1",
                                           ".MENUBACK:2",
                                           ".MSGWFORE:3",
                                           ".MSGWBACK:4",
                                           ".HELPFORE:5",
                                           ".HELPBACK:6",
                                           ".TITFORE :7",
                                           ".TITBACK :8",
                                           ".SCHATTEN:1"};
    // Builds the profile with one line replaced. line counts from 1, so 0 replaces nothing, and
    // end is put after each line, the last one included.
    auto with = [&](int line, const std::string& text, const std::string& end = "\r\n") {
        std::string s;
        for (int i = 0; i < 12; ++i) s += (i + 1 == line ? text : good[i]) + end;
        return s;
    };
    // CR, LF or both end a line; with no line end at all the text is a single first line and the
    // values behind it are empty or 0. Numbers are cut to their columns before they are read:
    // 2147483647 becomes 21474836 in eight columns and 1234 becomes 123 in three. A plus sign, a
    // trailing blank or a NUL makes the whole number 0, but -5 is taken as it is.
    struct Case {
        const char* what;
        std::string text;
        std::string workFile;
        int32_t card;
        int menuFore, schatten;
    } cases[] = {
        {"intact", with(0, ""), "AUTOS.KTD", 41, 1, 1},
        {"LF only", with(0, "", "\n"), "AUTOS.KTD", 41, 1, 1},
        {"CR only", with(0, "", "\r"), "AUTOS.KTD", 41, 1, 1},
        {"no line ends at all", with(0, "", ""), "", 0, 0, 0},
        {"empty", "", "", 0, 0, 0},
        {"NUL in the name", with(2, ".WORKFILE:AU\0TOS.KTD"s), "AU\0TOS.KTD"s, 41, 1, 1},
        {"NUL in a number",
         with(3,
              ".KARTE   :4\0"s
              "1"),
         "AUTOS.KTD", 0, 1, 1},
        {"NUL in a colour",
         with(4,
              ".MENUFORE:\0"s
              "1"),
         "AUTOS.KTD", 41, 0, 1},
        {"NUL line", with(4, std::string(13, '\0')), "AUTOS.KTD", 41, 0, 1},
        {"over-long name", with(2, ".WORKFILE:" + std::string(300, 'N')), std::string(255, 'N'), 41,
         1, 1},
        {"over-long first line", with(1, std::string(1000, 'x')), "AUTOS.KTD", 41, 1, 1},
        {"card number cut to 8 columns", with(3, ".KARTE   :2147483647"), "AUTOS.KTD", 21474836, 1,
         1},
        {"card -5", with(3, ".KARTE   :-5"), "AUTOS.KTD", -5, 1, 1},
        {"plus sign", with(3, ".KARTE   :+5"), "AUTOS.KTD", 0, 1, 1},
        {"trailing blank", with(4, ".MENUFORE:1 "), "AUTOS.KTD", 41, 0, 1},
        {"colour cut to 3 columns", with(4, ".MENUFORE:1234"), "AUTOS.KTD", 41, 123, 1},
        {"key missing", with(12, "1"), "AUTOS.KTD", 41, 1, 0},
        // Only the first 64 KiB are read: lines behind a longer first line
        // count as missing, so their values are 0.
        {"first line beyond the read", with(1, std::string(70000, 'x')), "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("Kartotek.PRO", c.text);
        kt::App app;
        // The defaults go in before the read, as a damaged line gives 0 and does not fall back on
        // them.
        kt::SetDefaults(app, 3);
        kt::ReadProfile(app);
        EXPECT_EQ(app.WorkFile, c.workFile);
        EXPECT_EQ(app.CurrentCard, c.card);
        EXPECT_EQ(app.Menu.fore, c.menuFore);
        EXPECT_EQ(app.Schatten, c.schatten);
    }
}

// --- the help file -----------------------------------------------------------

TEST(DamagedHelp, TopicsOfDamagedFiles) {
    kttest::TempDir dir;
    // A topic is a header line, a title line and the body lines up to the next header or the end
    // of the text. Title and body lines are cut to 50 characters and the body to 11 lines, so a
    // megabyte in one line or 20000 empty lines give a small result. A header with no line after
    // it gives an empty topic.
    struct Case {
        const char* what;
        std::string file;
        std::string title;
        std::vector<std::string> body;
    } cases[] = {
        {"NUL bytes are characters", " 1 1\r\nTi\0tel\r\n\0\0\r\n 1 2\r\n"s, "Ti\0tel"s, {"\0\0"s}},
        {"no line ends at all", " 1 1 Titel und Text", "", {}},
        {"header as the last line", "x\r\n 1 1", "", {}},
        {"title as the last line without end", " 1 1\r\nTitel", "Titel", {}},
        {"CR only", " 1 1\rTitel\rText\r 1 2\r", "Titel", {"Text"}},
        {"LF only", " 1 1\nTitel\nText\n 1 2\n", "Titel", {"Text"}},
        {"endless header line", " 1 1" + std::string(1 << 20, 'x'), "", {}},
        {"endless title", " 1 1\r\n" + std::string(1 << 20, 'T'), std::string(50, 'T'), {}},
        {"endless body line",
         " 1 1\r\nT\r\n" + std::string(1 << 20, 'b') + "\r\n 1 2",
         "T",
         {std::string(50, 'b')}},
        {"many body lines", " 1 1\r\nT\r\n" + std::string(20000, '\n'), "T",
         std::vector<std::string>(11, "")},
        {"line ends only", std::string(20000, '\r'), "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("KARTOTEK.HLP", c.file);
        kt::HelpTopic t = kt::ReadHelpTopic("KARTOTEK.HLP", " 1 1");
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.body, c.body);
        // The same bytes are read once from the file and once from memory, and both ways must give
        // the same topic.
        kt::HelpTopic fromText = kt::HelpTopicOfText(c.file, " 1 1");
        EXPECT_EQ(fromText.title, t.title);
        EXPECT_EQ(fromText.body, t.body);
    }
}

// --- the print job and the print program ------------------------------------

TEST(DamagedJob, DamagedJobsAreRefusedWhole) {
    // A job is five lines: name, card, kind and two colours. Each line must end in CR LF; CR alone
    // does not do. A number is refused for its length as well as its value: 0000000000001 is only
    // 1 but has 13 digits. The name is treated more mildly: a NUL is accepted and an over-long
    // name is cut.
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"NUL in a number",
         "A.KTD\r\n0\r\n1\0"s
         "\r\n15\r\n3\r\n",
         false},
        {"NUL in the name", "A\0.KTD\r\n0\r\n1\r\n15\r\n3\r\n"s, true},
        {"no line ends", "A.KTD 0 1 15 3", false},
        {"CR only", "A.KTD\r0\r1\r15\r3\r", false},
        {"kind above 16 bits", "A.KTD\r\n0\r\n40000\r\n15\r\n3\r\n", false},
        {"card below 32 bits", "A.KTD\r\n-2147483649\r\n1\r\n15\r\n3\r\n", false},
        {"number of 13 digits", "A.KTD\r\n0000000000001\r\n1\r\n15\r\n3\r\n", false},
        {"negative colour", "A.KTD\r\n0\r\n1\r\n-1\r\n3\r\n", false},
        {"over-long name", std::string(100000, 'N') + "\r\n0\r\n1\r\n15\r\n3\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<printjob::PrintJob> job = printjob::ParsePrintJob(c.text);
        EXPECT_EQ(job.has_value(), c.ok);
        if (job) {
            // An accepted name is cut to 255 bytes, even when the text held 100000.
            EXPECT_LE(job->workFile.size(), 255u);
        }
    }
    // From the file only its first 64 KiB are read: a longer first line
    // leaves the job without its numbers, and nothing is printed.
    kttest::TempDir dir;
    // ParsePrintJob accepts this same text in the table above; here it fails because the 64 KiB
    // read hold nothing but the name.
    WriteFile("druck.$%&", std::string(100000, 'N') + "\r\n0\r\n1\r\n15\r\n3\r\n");
    EXPECT_FALSE(printjob::ReadPrintJob());
}

TEST_F(Damaged, PrintJobsOnDamagedDatabasesEndInThePrinterErrorWindow) {
    // printed is what reaches the printer before the job stops, so a heading or the first cards
    // can stand there although the window appears. With a huge count and two cards, both titles
    // are printed and the third card brings the window. A mark file of 130 bytes holds the mark
    // words of cards 0 and 1 but not that of card 2.
    struct Case {
        const char* what;
        std::function<void()> files;
        int32_t card;
        int kind;
        std::string printed;
        bool window;
    } cases[] = {
        {"card -5", [] { Database(3, "2\r\n"); }, -5, 1, "", true},
        {"highest card number", [] { Database(3, "2\r\n"); }, INT32_MAX, 1, "", true},
        {"lowest card number", [] { Database(3, "2\r\n"); }, INT32_MIN, 1, "", true},
        {"count with junk", [] { Database(3, "2x\r\n"); }, 0, 4, "", true},
        {"count -5: no titles", [] { Database(3, "-5\r\n"); }, 0, 4,
         "Karteikarten-Titel\r\n" + std::string(75, '-') + "\r\n", false},
        {"count -5: no cards", [] { Database(3, "-5\r\n"); }, 0, 2, "", false},
        {"huge count: the cards there are", [] { Database(2, "2147483647\r\n"); }, 0, 4,
         "Karteikarten-Titel\r\n" + std::string(75, '-') + "\r\nM0,Karte 0\r\nM1,Karte 1\r\n",
         true},
        {"mark file shorter than the count", [] { Database(3, "2\r\n", {}, 130); }, 0, 5,
         "Liste der Titel aller markierten Karten\r\n" + std::string(79, '-') + "\r\n", true},
    };
    const std::string lpt = dir.path() + "/lpt1.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.files();
        // The last case's output is removed before the new printer is opened, so that it cannot
        // pass for this one's.
        std::filesystem::remove(lpt);
        peek.shown.clear();
        // Enter closes the error window and is queued only where one is expected.
        if (c.window) peek.Keys({scr::kEnter});
        host::Printer printer(lpt);
        druck::RunJob({"AUTOS.KTD", c.card, static_cast<printjob::Kind>(c.kind), 15, 3}, printer);
        // The printer still exists at this point, so RunJob must have brought its output to the
        // file by the time it returns.
        EXPECT_EQ(kttest::ReadFile(lpt), c.printed);
        EXPECT_EQ(kttest::Saw(peek.shown, "FEHLER beim Zugriff auf den Drucker !"), c.window);
        EXPECT_EQ(peek.Pending(), 0u);
    }
}

// --- typed names -------------------------------------------------------------

TEST(DamagedNames, ControlBytesAndLongNames) {
    // The s suffix keeps the bytes behind a NUL; a plain literal would end there. Control bytes
    // and 0x7F are refused, and blanks around two dots do not hide them.
    for (const std::string& bad : {"A\0B"s, "\0"s, "A\x7f"s, "A\r\n"s, "\x1b[2J"s, " .. "s})
        EXPECT_FALSE(kt::IsSafeTypedName(bad)) << bad;
    // Length, bytes above 0x7F and single dots inside a name are no reason to refuse it.
    for (const std::string& ok : {std::string(300, 'N'), "\x84\x94\x81\xe1"s, "A.B.C"s})
        EXPECT_TRUE(kt::IsSafeTypedName(ok)) << ok;
    // The extension is added without cutting the name; a typed dot at the end is not doubled, so a
    // lone dot gives .KTD.
    EXPECT_EQ(kt::TypedCardFileName(std::string(300, 'N')), std::string(300, 'N') + ".KTD");
    EXPECT_EQ(kt::TypedCardFileName("."), ".KTD");
}

}  // namespace
