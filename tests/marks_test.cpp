// Marks: marking the current card, marking by word, clearing all marks and
// visiting marked cards; the batched writes and block reads against the
// record-at-a-time store operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "dialogs/editors.h"
#include "main/cards/cardview.h"
#include "main/cards/commands.h"
#include "main/search/commands.h"
#include "main/search/search.h"
#include "main/shell/mainscreen.h"
#include "store/database.h"
#include "store/fixture_writes.h"
#include "support/main_screen.h"

namespace {

// Scans read in parts of the given bytes while this lives: 0 the programs'
// own size, 3 KiB parts of three cards each, so that a small database is
// read by several threads.
struct ScanParts {
    explicit ScanParts(std::size_t bytes) { store::SetScanPartBytes(bytes); }
    ~ScanParts() { store::SetScanPartBytes(0); }
};
constexpr std::size_t kPartSizes[] = {0, 3 * 1024};

using kt::App;
using scr::Attr;

// The text of an OK box on the screen of frame f, or "" when none shows.
std::string MessageIn(const scr::Video& f) {
    std::string row = scr::ScreenRow(f, 12);
    auto a = row.find("│ ");
    if (a == std::string::npos) return "";
    auto b = row.find(" │", a + 4);
    if (b == std::string::npos) return "";
    return row.substr(a + 4, b - a - 4);
}

std::string Record(const std::string& markFile, int n) {
    return kttest::ReadFile(markFile).substr(static_cast<std::size_t>(n) * 128, 128);
}

std::string MarkRecord(int word) {
    std::string r(128, '\0');
    r[0] = static_cast<char>(word & 0xFF);
    r[1] = static_cast<char>(word >> 8);
    return r;
}

const std::string kEdge = "═════════";

class Marks : public kttest::MainScreenTest {
  protected:
    // Runs a command that may show one OK box; gives its text ("" = none).
    std::string Run(const std::function<void(App&)>& command) {
        rec.shown.clear();
        rec.Keys({scr::kEnter});
        command(app);
        if (rec.Pending() == 1) {
            rec.Next(0);  // the Enter was not needed
            return "";
        }
        return rec.shown.empty() ? "" : MessageIn(rec.shown.back());
    }
    std::string MarkState() const { return Text(35, 9, 9); }
    scr::HeadlessTerminal& rec = term;
};

TEST_F(Marks, PlusMarksMinusUnmarksAndRepeatsOnlyBeep) {
    OpenNew(kttest::NumberedCards(10), 5);
    ASSERT_EQ(MarkState(), kEdge);

    EXPECT_EQ(Run(kt::MarkCurrentCard), "");
    EXPECT_EQ(MarkState(), " GEMERKT ");
    EXPECT_EQ(AttrAt(35, 9), Attr(app.Tit));
    EXPECT_EQ(Record("AUTOS.MAR", 5), MarkRecord(1));
    EXPECT_EQ(rec.beeps, 0);

    // A write would clear the filler: its bytes show that nothing was written.
    std::string bytes = kttest::ReadFile("AUTOS.MAR");
    bytes[5 * 128 + 100] = 'x';
    kttest::WriteFile("AUTOS.MAR", bytes);
    kt::MarkCurrentCard(app);
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_EQ(kttest::ReadFile("AUTOS.MAR"), bytes);

    kt::UnmarkCurrentCard(app);
    EXPECT_EQ(MarkState(), kEdge);
    EXPECT_EQ(AttrAt(35, 9), Attr(1, 7));
    EXPECT_EQ(Record("AUTOS.MAR", 5), MarkRecord(0));
    EXPECT_EQ(rec.beeps, 1);
    bytes = kttest::ReadFile("AUTOS.MAR");
    kt::UnmarkCurrentCard(app);
    EXPECT_EQ(rec.beeps, 2);
    EXPECT_EQ(kttest::ReadFile("AUTOS.MAR"), bytes);
    EXPECT_EQ(app.CurrentCard, 5);
}

TEST_F(Marks, MarkWordTwoShowsUnmarkedAndIsOverwrittenWithoutBeep) {
    OpenNew(kttest::NumberedCards(4), 1, {0, 2, 0, 0});
    EXPECT_EQ(MarkState(), kEdge);
    kt::MarkCurrentCard(app);
    EXPECT_EQ(Record("AUTOS.MAR", 1), MarkRecord(1));
    EXPECT_EQ(MarkState(), " GEMERKT ");

    OpenNew(kttest::NumberedCards(4), 1, {0, 2, 0, 0});
    kt::UnmarkCurrentCard(app);
    EXPECT_EQ(Record("AUTOS.MAR", 1), MarkRecord(0));
    EXPECT_EQ(rec.beeps, 0);
}

TEST_F(Marks, NoCardToMarkInAnEmptyDatabaseOnlyBeeps) {
    // A new database: the count file alone.
    kttest::WriteFile("NEU.DAT", "-1\r\n");
    for (int current : {-1, 0}) {
        app.WorkFile = "NEU.KTD";
        app.CurrentCard = current;
        int beeps = rec.beeps;
        kt::MarkCurrentCard(app);
        kt::UnmarkCurrentCard(app);
        EXPECT_EQ(rec.beeps, beeps + 2) << current;
    }
    EXPECT_FALSE(kttest::Exists("NEU.MAR"));
    // Behind the last card of a database with cards: the same.
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(3));
    app.WorkFile = "AUTOS.KTD";
    app.CurrentCard = 3;
    kt::MarkCurrentCard(app);
    EXPECT_EQ(kttest::ReadFile("AUTOS.MAR").size(), 3u * 128);
}

TEST_F(Marks, EveryCommandWithoutADatabase) {
    std::function<void(App&)> commands[] = {kt::MarkCurrentCard, kt::UnmarkCurrentCard,
                                            [](App& a) { kt::MarkByField(a, 1); },
                                            kt::NextMarkedCard, kt::PreviousMarkedCard};
    app.WorkFile.clear();
    kt::DrawMainScreen(app);
    for (auto& command : commands) EXPECT_EQ(Run(command), "Keine Datei definiert.");
    long ops = host::sys::OperationCount();
    kt::UnmarkAll(app);
    EXPECT_EQ(host::sys::OperationCount(), ops);
}

TEST_F(Marks, VisitingMarkedCardsDoesNotWrap) {
    OpenNew(kttest::NumberedCards(10), 4, {0, 0, 1, 0, 0, 0, 0, 1, 0, 0});
    struct Step {
        std::function<void(App&)> command;
        int current;
        std::string message;
    } steps[] = {
        {kt::NextMarkedCard, 7, ""},     {kt::NextMarkedCard, 7, "Keine Karte gefunden."},
        {kt::PreviousMarkedCard, 2, ""}, {kt::PreviousMarkedCard, 2, "Keine Karte gefunden."},
        {kt::NextMarkedCard, 7, ""},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Run(s.command), s.message);
        EXPECT_EQ(app.CurrentCard, s.current);
        EXPECT_EQ(Text(39, 6, 6), kt::SixColumns(s.current + 1));
        EXPECT_EQ(MarkState(), " GEMERKT ");
    }
}

TEST_F(Marks, PreviousOnCardZeroAndAMissingMarkFile) {
    OpenNew(kttest::NumberedCards(5), 0, {1, 0, 0, 1, 0});
    EXPECT_EQ(Run(kt::PreviousMarkedCard), "Anfang der Datei erreicht.");
    EXPECT_EQ(app.CurrentCard, 0);

    std::filesystem::remove("AUTOS.MAR");
    app.CurrentCard = 2;
    EXPECT_EQ(Run(kt::NextMarkedCard), "Keine Karte gefunden.");
    EXPECT_EQ(Run(kt::PreviousMarkedCard), "Keine Karte gefunden.");
    EXPECT_EQ(app.CurrentCard, 2);
    EXPECT_FALSE(kttest::Exists("AUTOS.MAR"));
}

// A database of n empty cards (a sparse card file) with marks at the given cards.
void LargeDatabase(const std::string& workFile, int n, const std::vector<int>& marked) {
    kttest::WriteFile(workFile, "");
    std::filesystem::resize_file(workFile, static_cast<uintmax_t>(n) * 1024);
    std::string mar(static_cast<std::size_t>(n) * 128, '\0');
    for (int m : marked) mar[static_cast<std::size_t>(m) * 128] = 1;
    kttest::WriteFile(store::MarkFileName(workFile), mar);
    kttest::WriteFile(store::CountFileName(workFile), std::to_string(n - 1) + "\r\n");
}

TEST_F(Marks, VisitingAcrossBlocksOfTheMarkFile) {
    // Marks on both sides of the 8192-record block edges and at both ends.
    std::vector<int> marked = {0, 3, 8191, 8192, 16383, 16385, 19999};
    LargeDatabase("GROSS.KTD", 20000, marked);
    for (std::size_t part : kPartSizes) {
        ScanParts parts(part);
        Open("GROSS.KTD", 0);
        for (std::size_t k = 1; k < marked.size(); ++k) {
            EXPECT_EQ(Run(kt::NextMarkedCard), "") << part;
            EXPECT_EQ(app.CurrentCard, marked[k]) << part;
        }
        EXPECT_EQ(Run(kt::NextMarkedCard), "Keine Karte gefunden.") << part;
        Open("GROSS.KTD", 19999);
        for (std::size_t k = marked.size() - 1; k-- > 0;) {
            EXPECT_EQ(Run(kt::PreviousMarkedCard), "") << part;
            EXPECT_EQ(app.CurrentCard, marked[k]) << part;
        }
        EXPECT_EQ(Run(kt::PreviousMarkedCard), "Anfang der Datei erreicht.") << part;
    }
}

TEST_F(Marks, AShortMarkFileFailsWhereSingleReadsWould) {
    LargeDatabase("KURZ.KTD", 20000, {});
    std::filesystem::resize_file("KURZ.MAR", 12000 * 128 + 1);
    app.WorkFile = "KURZ.KTD";
    struct Case {
        int current;
        bool next;
    } cases[] = {{5, true}, {15000, false}, {12001, false}, {11990, true}};
    for (std::size_t part : kPartSizes) {
        ScanParts parts(part);
        for (const Case& c : cases) {
            app.CurrentCard = c.current;
            try {
                c.next ? kt::NextMarkedCard(app) : kt::PreviousMarkedCard(app);
                ADD_FAILURE() << c.current << " " << part;
            } catch (const host::DosError& e) {
                EXPECT_EQ(e.code(), 100);
            }
        }
        // Record 11999 is whole: a backward visit from 12000 finds nothing and says so.
        app.CurrentCard = 12000;
        EXPECT_EQ(Run(kt::PreviousMarkedCard), "Keine Karte gefunden.") << part;
    }
}

// Cards with the given Hersteller texts (others empty).
std::vector<store::CardRecord> Makers(std::vector<std::string> makers) {
    auto cards = kttest::NumberedCards(static_cast<int>(makers.size()));
    for (std::size_t i = 0; i < makers.size(); ++i) cards[i].Set(store::Hersteller, makers[i]);
    return cards;
}

std::vector<int> MarkedCards(const std::string& markFile) {
    std::string bytes = kttest::ReadFile(markFile);
    std::vector<int> v;
    for (std::size_t r = 0; r + 1 < bytes.size(); r += 128)
        if (bytes[r] == 1 && bytes[r + 1] == 0) v.push_back(static_cast<int>(r / 128));
    return v;
}

TEST_F(Marks, MarkByWordOnlySetsMarks) {
    OpenNew(Makers({"Ford", "Opel", "Ford-Werke", "ford", "Opel", "Ford", "FORD"}), 2,
            {0, 0, 0, 0, 1, 1, 2});
    rec.Type("Ford");
    rec.Keys({scr::kEnter});
    kt::MarkByField(app, 4);
    ASSERT_FALSE(rec.shown.empty());
    const scr::Video& dialog = rec.shown.front();
    EXPECT_EQ(scr::ScreenText(dialog, 35, 1, 11), "MARKIEREN  ");
    EXPECT_EQ(scr::ScreenText(dialog, 34, 11, 12), "Suchbegriff:");
    EXPECT_EQ(MarkedCards("AUTOS.MAR"), (std::vector<int>{0, 2, 4, 5}));
    EXPECT_EQ(Record("AUTOS.MAR", 6), MarkRecord(2)) << "other marks stay as they were";
    // The current card is shown afresh, now marked; no message.
    EXPECT_EQ(MarkState(), " GEMERKT ");
    EXPECT_EQ(Text(35, 1, 11), "           ") << "title gone";
    EXPECT_EQ(rec.Pending(), 0u);
}

TEST_F(Marks, MarkByBlanksAndFields) {
    OpenNew(Makers({"Ford  Werke", "Opel", "A B", "  "}), 0);
    // A single blank, Esc or an empty word: nothing at all is read or written.
    long ops = host::sys::OperationCount();
    rec.Type(" ");
    rec.Keys({scr::kEnter});
    kt::MarkByField(app, 4);
    rec.Type("Opel");
    rec.Keys({scr::kEsc});
    kt::MarkByField(app, 4);
    rec.Keys({scr::kEnter});
    kt::MarkByField(app, 4);
    EXPECT_EQ(host::sys::OperationCount(), ops);
    EXPECT_TRUE(MarkedCards("AUTOS.MAR").empty());

    rec.Type("  ");
    rec.Keys({scr::kEnter});
    kt::MarkByField(app, 4);
    EXPECT_EQ(MarkedCards("AUTOS.MAR"), (std::vector<int>{0, 3}));

    // Fields 1-4: ModellNr, Kennung, Bezeichnung, Hersteller.
    auto cards = kttest::NumberedCards(4);
    cards[0].Set(store::ModellNr, "X");
    cards[1].Set(store::Kennung, "X");
    cards[2].Set(store::Bezeichnung, "X");
    cards[3].Set(store::Hersteller, "X");
    for (int f = 1; f <= 4; ++f) {
        kttest::MakeDatabase("FELD.KTD", cards);
        Open("FELD.KTD", 0);
        rec.Type("X");
        rec.Keys({scr::kEnter});
        kt::MarkByField(app, f);
        EXPECT_EQ(MarkedCards("FELD.MAR"), std::vector<int>{f - 1}) << f;
    }
}

TEST_F(Marks, MarkByWordMakesAMissingMarkFileForEveryCard) {
    kttest::MakeDatabase("AUTOS.KTD", Makers({"Opel", "Ford", "Opel", "Opel"}));
    std::filesystem::remove("AUTOS.MAR");
    app.WorkFile = "AUTOS.KTD";
    app.CurrentCard = 3;
    kt::DrawMainScreen(app);
    rec.Type("Ford");
    rec.Keys({scr::kEnter});
    kt::MarkByField(app, 4);
    std::string expected = MarkRecord(0) + MarkRecord(1) + MarkRecord(0) + MarkRecord(0);
    EXPECT_EQ(kttest::ReadFile("AUTOS.MAR"), expected);
    // The card after the last match can be shown.
    EXPECT_EQ(Text(57, 19, 4), "Opel");
    EXPECT_EQ(MarkState(), kEdge);
}

// Mark files with odd contents: words 1 and 2, filler bytes that are not
// zero, a length that is no whole number of records.
std::string OddMarks(int records, int extraBytes) {
    std::string s;
    for (int r = 0; r < records; ++r) {
        std::string rec(128, static_cast<char>('a' + r % 26));
        rec[0] = static_cast<char>(r % 5 == 0 ? 1 : r % 7 == 0 ? 2 : 0);
        rec[1] = 0;
        s += rec;
    }
    return s + std::string(static_cast<std::size_t>(extraBytes), 'z');
}

TEST(MarkWrites, BatchedMarksLeaveTheBytesOfSingleWrites) {
    struct Case {
        int records, extra;
        std::vector<int32_t> marks;
    } cases[] = {
        {100, 0, {0, 1, 2, 50, 99}},
        {100, 70, {3, 100, 105}},  // past a ragged end: zeros in the gap
        {20000, 5, {0, 8191, 8192, 8193, 16383, 16384, 19999, 20000, 30000}},
        {0, 0, {7}},
        {50, 0, {}},
    };
    kttest::TempDir dir;
    for (const Case& c : cases) {
        ScanParts parts(c.records == 20000 ? 3 * 1024 : 0);
        kttest::WriteFile("REF.MAR", OddMarks(c.records, c.extra));
        kttest::WriteFile("NEU.MAR", OddMarks(c.records, c.extra));
        for (int32_t n : c.marks) store::WriteMark("REF.KTD", n, 1, false);
        // The cards named carry a byte the match looks for (it may run on
        // several threads, so it goes by the record, not by the order).
        int32_t last = c.records - 1;
        for (int32_t n : c.marks) last = std::max(last, n);
        std::string slots(static_cast<std::size_t>(last + 1) * 1024, '\0');
        for (int32_t n : c.marks) slots[static_cast<std::size_t>(n) * 1024 + 1] = 'x';
        kttest::WriteFile("NEU.KTD", slots);
        store::MarkWhere("NEU.KTD", last, [&](const uint8_t* rec) { return rec[1] == 'x'; });
        EXPECT_TRUE(kttest::ReadFile("NEU.MAR") == kttest::ReadFile("REF.MAR")) << c.records;
    }
}

TEST(MarkWrites, UnmarkAllLeavesTheBytesOfSingleWrites) {
    struct Case {
        int last, records, extra;
    } cases[] = {
        {9, 10, 0},       {9, 30, 11},  // records behind the last card keep their bytes
        {9, 4, 3},                      // a short file grows to the last card
        {9000, 9001, 0},                // more than one block of 8192 records
        {9000, 8000, 77}, {-1, 5, 0},
    };
    kttest::TempDir dir;
    for (const Case& c : cases) {
        kttest::WriteFile("REF.MAR", OddMarks(c.records, c.extra));
        kttest::WriteFile("REF.DAT", std::to_string(c.last) + "\r\n");
        for (int32_t n = 0; n <= c.last; ++n) store::WriteMark("REF.KTD", n, 0, false);
        kttest::WriteFile("NEU.MAR", OddMarks(c.records, c.extra));
        kttest::WriteFile("NEU.DAT", std::to_string(c.last) + "\r\n");
        App app;
        app.WorkFile = "NEU.KTD";
        kt::UnmarkAll(app);
        EXPECT_TRUE(kttest::ReadFile("NEU.MAR") == kttest::ReadFile("REF.MAR"))
            << c.last << " " << c.records;
    }
}

TEST_F(Marks, AfterUnmarkAllNoCardIsMarked) {
    OpenNew(kttest::NumberedCards(6), 0, {1, 1, 0, 1, 2, 1});
    kt::UnmarkAll(app);
    kt::ShowCard(app);
    EXPECT_EQ(MarkState(), kEdge);
    EXPECT_EQ(Run(kt::NextMarkedCard), "Keine Karte gefunden.");
    EXPECT_TRUE(MarkedCards("AUTOS.MAR").empty());
}

TEST_F(Marks, MarkByWordMarksWhatItFoundBeforeAReadError) {
    auto cards = kttest::NumberedCards(3000);
    for (int i : {10, 1500, 2600}) cards[i].Set(store::Hersteller, "Ford");
    kttest::MakeDatabase("KURZ.KTD", cards);
    std::filesystem::resize_file("KURZ.KTD", 2500 * 1024 + 100);
    app.WorkFile = "KURZ.KTD";
    for (std::size_t part : kPartSizes) {
        ScanParts parts(part);
        kttest::WriteFile("KURZ.MAR", std::string(3000 * 128, '\0'));
        rec.Type("Ford");
        rec.Keys({scr::kEnter});
        EXPECT_THROW(kt::MarkByField(app, 4), host::DosError);
        EXPECT_EQ(MarkedCards("KURZ.MAR"), (std::vector<int>{10, 1500})) << part;
    }
}

}  // namespace
