// The database as a whole: scans of cards with their marks, and writing a
// whole new database beside an old one.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"
#include "store/database.h"
#include "store/fixture_writes.h"

namespace {

using kttest::MakeDatabase;
using kttest::NumberedCard;
using kttest::NumberedCards;
using kttest::ReadFile;

// Joins the bytes of the card, mark and count files into one string, so that a single comparison
// covers the whole database. The bars keep the parts apart: a database without cards reads
// "||-1\r\n".
std::string Files(const std::string& workFile) {
    store::DatabaseFiles f = store::FilesOf(workFile);
    return ReadFile(f.card) + "|" + ReadFile(f.mark) + "|" + ReadFile(f.count);
}

// A directory iterator gives names in no fixed order, so they are sorted before a test compares
// them with a written list.
std::vector<std::string> DirNames() {
    std::vector<std::string> v;
    for (auto& e : std::filesystem::directory_iterator(".")) v.push_back(e.path().filename());
    std::sort(v.begin(), v.end());
    return v;
}

TEST(StoreDatabase, ForEachCardGivesEveryCardWithItsMarkAndStopsWhenAsked) {
    kttest::TempDir dir;
    // Across a block edge of the card file (1024 slots a block).
    std::vector<int> marks(1500, 0);
    for (int i = 0; i < 1500; i += 7) marks[i] = 1;
    // 1499 is no multiple of 7 (7 * 214 = 1498), so the last card gets a mark that no other card
    // has.
    marks[1499] = 2;
    MakeDatabase("A.KTD", NumberedCards(1500), marks);
    int seen = 0, ticks = 0;
    store::ForEachCard(
        "A.KTD",
        [&](int32_t n, const uint8_t* rec, int16_t mark) {
            EXPECT_EQ(n, seen);
            EXPECT_EQ(store::DecodeCard(rec), NumberedCard(n));
            EXPECT_EQ(mark, marks[n]);
            ++seen;
            return true;
        },
        [&] { ++ticks; });
    EXPECT_EQ(seen, 1500);
    EXPECT_GT(ticks, 0);
    seen = 0;
    // The comma counts the card before the test decides: card 9 is counted and then gives false,
    // so ten cards, 0 to 9, are seen.
    store::ForEachCard("A.KTD", [&](int32_t n, const uint8_t*, int16_t) { return ++seen, n < 9; });
    EXPECT_EQ(seen, 10);
}

TEST(StoreDatabase, WriterLeavesTheBytesOfSingleWritesAndReplacesAnOldDatabaseWhole) {
    kttest::TempDir dir;
    // The reference: card by card, as the card commands write.
    const int kCards = 2100;  // more than two blocks of slots
    for (int n = 0; n < kCards; ++n) {
        store::WriteCardSlot("REF.KTD", n, NumberedCard(n), n == 0);
        store::WriteMark("REF.KTD", n, static_cast<int16_t>(n % 5 == 0 ? 1 : n % 3), n == 0);
    }
    // The count file holds the number of the last card, 2099, while Commit below returns how many
    // cards were written, 2100.
    store::WriteLastCard("REF.KTD", kCards - 1);
    for (bool old : {false, true}) {
        SCOPED_TRACE(old);
        // The old database is longer than the new one, so cards or marks left over from it would
        // show in the comparison.
        if (old) MakeDatabase("NEU.KTD", NumberedCards(3000), std::vector<int>(3000, 1));
        store::DatabaseWriter w("NEU.KTD");
        for (int n = 0; n < kCards; ++n)
            w.Add(NumberedCard(n), static_cast<int16_t>(n % 5 == 0 ? 1 : n % 3));
        EXPECT_EQ(w.Commit(), kCards);
        // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both strings, each
        // with over 2 MB of card slots.
        EXPECT_TRUE(Files("NEU.KTD") == Files("REF.KTD"));
    }
    // Nothing is left beside the database.
    EXPECT_EQ(DirNames(), (std::vector<std::string>{"NEU.DAT", "NEU.KTD", "NEU.MAR", "REF.DAT",
                                                    "REF.KTD", "REF.MAR"}));
}

TEST(StoreDatabase, AWriterDroppedBeforeCommitLeavesTheOldDatabase) {
    kttest::TempDir dir;
    MakeDatabase("NEU.KTD", NumberedCards(5), {0, 1, 0, 1, 1});
    const std::string before = Files("NEU.KTD");
    {
        // The inner block ends the writer's life before the files are compared, so whatever its
        // destructor does is part of the test.
        store::DatabaseWriter w("NEU.KTD");
        for (int n = 0; n < 2000; ++n) w.Add(NumberedCard(n + 100), 1);
    }
    EXPECT_TRUE(Files("NEU.KTD") == before);
    EXPECT_EQ(DirNames(), (std::vector<std::string>{"NEU.DAT", "NEU.KTD", "NEU.MAR"}));
}

TEST(StoreDatabase, AnEmptyWriterMakesADatabaseWithoutCards) {
    kttest::TempDir dir;
    store::DatabaseWriter w("LEER.KTD");
    // No cards give a count of 0 from Commit, but the file says -1, the last card number of an
    // empty database.
    EXPECT_EQ(w.Commit(), 0);
    EXPECT_EQ(Files("LEER.KTD"), "||-1\r\n");
}

}  // namespace
