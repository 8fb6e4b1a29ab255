// The card store: byte layouts, naming rule, count file, one-access operations.
#include "store/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "harness.h"
#include "store/fixture_writes.h"

using namespace store;
using kttest::ReadFile;
using kttest::TempDir;
using kttest::WriteFile;

// Walks the fields in record order and carries the end of each one to the next. The expected
// offsets are written out as numbers because they are the format on disk: a change in kLayout that
// moves a field fails here, even if reading and writing still agree with each other.
TEST(StoreLayout, FieldsLieAtTheirOffsetsAndFillTheRecord) {
    struct Case {
        Field f;
        int offset, max;
    } cases[] = {
        {ModellNr, 0, 12},
        {Kennung, 13, 12},
        {Bezeichnung, 26, 27},
        {Baujahr, 54, 4},
        {Antrieb, 59, 27},
        {Motorleistung, 87, 27},
        {Getriebe, 115, 27},
        {Massstab, 143, 10},
        {Laenge, 154, 4},
        {Breite, 159, 4},
        {Farbe, 164, 27},
        {TechnischeDaten1, 192, 33},
        {TechnischeDaten2, 226, 33},
        {TechnischeDaten3, 260, 33},
        {TechnischeDaten4, 294, 33},
        {TechnischeDaten5, 328, 33},
        {TechnischeDaten6, 362, 33},
        {Hersteller, 396, 22},
        {KatalogNr, 419, 22},
        {Ersatzteile, 442, 22},
    };
    int end = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(kLayout[c.f].offset, c.offset) << c.f;
        EXPECT_EQ(kLayout[c.f].maxLength, c.max) << c.f;
        EXPECT_EQ(c.offset, end) << "fields follow each other without gaps";
        // A field takes its length byte plus its full text length: ModellNr ends at 0 + 1 + 12 =
        // 13, where Kennung starts, and Ersatzteile at 442 + 1 + 22 = 465, the record size.
        end = c.offset + 1 + c.max;
        // A full-length text lands after the length byte.
        CardRecord r;
        // Five characters too many, so Set has to cut the text; the length byte must then hold the
        // maximum and not the length passed in.
        std::string text(c.max + 5, 'x');
        r.Set(c.f, text);
        EXPECT_EQ(r.raw[c.offset], c.max);
        EXPECT_EQ(r.Get(c.f), std::string(c.max, 'x'));
    }
    EXPECT_EQ(end, kRecordSize);
}

// The text of ModellNr fills bytes 1 to 12 and Kennung starts at 13. If Get took the damaged
// length of 200 at its word, it would run on through the fields behind.
TEST(StoreLayout, LengthByteAboveTheMaximumCountsAsTheMaximum) {
    CardRecord r;
    r.Set(Kennung, "ABC");
    r.raw[kLayout[ModellNr].offset] = 200;  // damaged
    EXPECT_EQ(r.Get(ModellNr).size(), 12u);
    EXPECT_EQ(r.Get(Kennung), "ABC");
}

TEST(StoreNames, CountAndMarkFilesFollowTheFirstDot) {
    EXPECT_EQ(CountFileName("AUTOS.KTD"), "AUTOS.DAT");
    EXPECT_EQ(MarkFileName("AUTOS.KTD"), "AUTOS.MAR");
    // Everything from the first dot on is replaced, so A.B.KTD and A.KTD share one count file and
    // one mark file. A name without a dot keeps nothing of itself and becomes just the extension.
    EXPECT_EQ(CountFileName("A.B.KTD"), "A.DAT");
    EXPECT_EQ(MarkFileName("A.B.KTD"), "A.MAR");
    EXPECT_EQ(CountFileName("daten/lkw.ktd"), "daten/lkw.DAT");
    EXPECT_EQ(CountFileName("OHNEPUNKT"), "DAT");
}

// Blanks and line ends before the number are skipped, and what follows the next blank or line end
// is ignored. A number with letters attached, a lone sign, a value too large for 32 bits or no
// number at all raises 106.
TEST(StoreCount, ParsesTheFirstWholeNumber) {
    EXPECT_EQ(ParseCount("-1\r\n"), -1);
    EXPECT_EQ(ParseCount("0\r\n"), 0);
    EXPECT_EQ(ParseCount("  \r\n 41\r\nrest"), 41);
    EXPECT_EQ(ParseCount("200000"), 200000);
    EXPECT_EQ(FormatCount(41), "41\r\n");
    EXPECT_EQ(FormatCount(-1), "-1\r\n");
    for (std::string_view bad : {"", "abc", "12x\r\n", "-", "99999999999", "\r\n"}) {
        try {
            ParseCount(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const host::DosError& e) {
            EXPECT_EQ(e.code(), 106) << bad;
        }
    }
}

TEST(StoreFiles, SlotsAndMarksLieAtTheirPlaces) {
    TempDir dir;
    CardRecord card;
    card.Set(ModellNr, "4711");
    // The literal is in two pieces because d and e are hex digits: written in one, the escape
    // would swallow them.
    card.Set(Ersatzteile,
             "R\x84"
             "der");
    // Only the first write creates the file; a true flag on a later slot would empty it and lose
    // the slots before.
    for (int n = 0; n <= 3; ++n)
        WriteCardSlot("AUTOS.KTD", n, n == 3 ? card : CardRecord{}, n == 0);
    for (int n = 0; n <= 3; ++n) WriteMark("AUTOS.KTD", n, n == 3 ? 1 : 0, n == 0);
    WriteLastCard("AUTOS.KTD", 3);

    std::string ktd = ReadFile("AUTOS.KTD");
    ASSERT_EQ(ktd.size(), 4u * 1024);
    // Slot 3 starts at 3 * 1024 = 3072. The record takes 465 bytes of it and the remaining 559 are
    // filler; mark 3 lies likewise at 3 * 128 = 384.
    EXPECT_EQ(ktd.substr(3072, 465), std::string(card.raw.begin(), card.raw.end()));
    EXPECT_EQ(ktd.substr(3072 + 465, 1024 - 465), std::string(559, '\0')) << "filler is zero";
    std::string mar = ReadFile("AUTOS.MAR");
    ASSERT_EQ(mar.size(), 4u * 128);
    EXPECT_EQ(mar.substr(384, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(ReadFile("AUTOS.DAT"), "3\r\n");

    EXPECT_EQ(ReadLastCard("autos.ktd"), 3) << "names match without regard to case";
    EXPECT_EQ(ReadCardSlot("AUTOS.KTD", 3), card);
    EXPECT_EQ(ReadMark("AUTOS.KTD", 3), 1);
    EXPECT_EQ(ReadMark("AUTOS.KTD", 2), 0);
}

TEST(StoreFiles, MarkRecordHoldsItsWordLowByteFirstAndZerosBehind) {
    struct Case {
        int16_t word;
        uint8_t low, high;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {0x0102, 2, 1}, {-1, 0xFF, 0xFF}, {-32768, 0, 0x80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        std::array<uint8_t, kMarkRecordSize> rec;
        // EncodeMark has to write all bytes of the record, not just the two of the word, or old
        // buffer contents would reach the mark file.
        rec.fill(0xAA);  // what a reused buffer held before
        EncodeMark(rec.data(), c.word);
        EXPECT_EQ(rec[0], c.low);
        EXPECT_EQ(rec[1], c.high);
        EXPECT_TRUE(std::all_of(rec.begin() + 2, rec.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(DecodeMark(rec.data()), c.word);
    }
}

TEST(StoreFiles, MissingOrShortFilesRaiseTheirDosNumbers) {
    TempDir dir;
    // Gives the number of the DosError that fn raises, or 0 when it returns normally.
    auto codeOf = [](auto fn) {
        try {
            fn();
        } catch (const host::DosError& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(codeOf([] { ReadLastCard("NIX.KTD"); }), 2);
    // One slot and one mark, so number 0 exists and number 1 starts exactly at the end of the
    // file, which raises 100.
    WriteFile("KURZ.KTD", std::string(1024, '\0'));
    WriteFile("KURZ.MAR", std::string(128, '\0'));
    WriteFile("KURZ.DAT", "kaputt\r\n");
    EXPECT_EQ(codeOf([] { ReadCardSlot("KURZ.KTD", 1); }), 100);
    EXPECT_EQ(codeOf([] { ReadMark("KURZ.KTD", 1); }), 100);
    EXPECT_EQ(codeOf([] { ReadLastCard("KURZ.KTD"); }), 106);
    // Slot 0 can be read although the count file is damaged: reading a card does not consult the
    // count.
    EXPECT_EQ(codeOf([] { ReadCardSlot("KURZ.KTD", 0); }), 0);
}

TEST(StoreFiles, NamesThatAreNoRegularFileAreRefusedAtOnce) {
    // A FIFO nobody writes into would hold a reader at its open for ever.
    TempDir dir;
    ASSERT_EQ(::mkfifo("AUTOS.KTD", 0644), 0);
    ASSERT_EQ(::mkfifo("AUTOS.MAR", 0644), 0);
    ASSERT_EQ(::mkfifo("AUTOS.DAT", 0644), 0);
    std::filesystem::create_directory("ORDNER.KTD");
    // The time limit turns a call that hangs into a failed check instead of a test run that never
    // ends. The table can hold the calls as plain function pointers because their lambdas capture
    // nothing.
    auto codeOf = [](void (*fn)()) {
        return kttest::ExitCodeWithin(5000, [fn] {
            try {
                fn();
            } catch (const host::DosError& e) {
                return e.code();
            }
            return 0;
        });
    };
    struct Case {
        const char* what;
        void (*fn)();
    } cases[] = {
        {"card", [] { ReadCardSlot("AUTOS.KTD", 0); }},
        {"card, written", [] { WriteCardSlot("AUTOS.KTD", 0, CardRecord{}, false); }},
        {"card, created", [] { WriteCardSlot("AUTOS.KTD", 0, CardRecord{}, true); }},
        {"mark", [] { ReadMark("AUTOS.KTD", 0); }},
        {"count", [] { ReadLastCard("AUTOS.KTD"); }},
        {"folder", [] { ReadCardSlot("ORDNER.KTD", 0); }},
        {"small file", [] { host::ReadSmallFile("AUTOS.DAT"); }},
        {"file date", [] { host::FileDateTime("AUTOS.KTD"); }},
    };
    for (const Case& c : cases) EXPECT_EQ(codeOf(c.fn), 5) << c.what;
    EXPECT_TRUE(host::FileExists("AUTOS.KTD")) << "it is there; reading it is what fails";
}

TEST(StoreFiles, CreateFlagEmptiesTheFileFirst) {
    TempDir dir;
    // Longer than the one slot written next, so without the emptying the bytes from 1024 on would
    // remain. The mark file below is likewise longer than its single record of 128 bytes.
    WriteFile("A.KTD", std::string(5000, 'x'));
    WriteCardSlot("A.KTD", 0, CardRecord{}, true);
    EXPECT_EQ(ReadFile("A.KTD"), std::string(1024, '\0'));
    WriteFile("A.MAR", std::string(1000, 'x'));
    WriteMark("A.KTD", 0, 1, true);
    EXPECT_EQ(ReadFile("A.MAR").size(), 128u);
}

TEST(StoreFiles, BlockReaderGivesTheSameBytesAsSingleReads) {
    TempDir dir;
    kttest::MakeDatabase("B.KTD", kttest::NumberedCards(2500), {});
    BlockReader reader("B.KTD", kSlotSize, kRecordSize);
    // The numbers cross the block edge at 1024, reach the last card in a block that is only partly
    // filled, and then jump back to 7, so the reader must also serve a block it has already left.
    for (int n : {0, 1, 1023, 1024, 1025, 2499, 7})
        EXPECT_EQ(DecodeCard(reader.Get(n)), ReadCardSlot("B.KTD", n)) << n;
    // 2500 is one past the last card, 2499.
    EXPECT_THROW(reader.Get(2500), host::DosError);
}
