// The card commands on small databases: what they write, in which order, what
// they show, and how they refuse.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>

#include "dialogs/editors.h"
#include "host/host.h"
#include "main/cards/commands.h"
#include "main/shell/mainscreen.h"
#include "store/database.h"
#include "store/fixture_writes.h"
#include "support/main_screen.h"

namespace {

using kttest::Exists;
using kttest::MakeDatabase;
using kttest::NumberedCards;
using kttest::ReadFile;
using kttest::WriteFile;
using scr::Attr;
using scr::Key;

// The names AUTOS.DAT and AUTOS.MAR written out in these tests follow from this one by
// CountFileName and MarkFileName, so they must change together.
constexpr const char* kWork = "AUTOS.KTD";

// The whole slot with its filler, which RecordAt leaves out. For a slot just at the end of the
// file it is empty, and beyond that substr throws.
std::string Slot(const std::string& ktd, int n) {
    return ktd.substr(n * 1024, 1024);
}

// Nothing checks that the slot is there; a test first asserts the file's size.
store::CardRecord RecordAt(const std::string& ktd, int n) {
    return store::DecodeCard(reinterpret_cast<const uint8_t*>(ktd.data()) + n * 1024);
}

// The word unsigned, 0 to 65535, where DecodeMark gives it signed. The casts keep a char from 0x80
// up from being extended with its sign.
int MarkAt(const std::string& mar, int n) {
    return static_cast<uint8_t>(mar[n * 128]) | (static_cast<uint8_t>(mar[n * 128 + 1]) << 8);
}

// Gives every filler byte of the card and mark files a value of its own, so
// that a rewritten slot or record shows.
void SoilFiller(const std::string& workFile) {
    std::string ktd = ReadFile(workFile);
    // Only whole slots are soiled, each in its 559 bytes from 465 on. The commands write zeros
    // there for a new card, so an 0xEE that is still in place tells of a slot nobody rewrote.
    for (std::size_t s = 0; s + 1024 <= ktd.size(); s += 1024)
        for (int i = 465; i < 1024; ++i) ktd[s + i] = static_cast<char>(0xEE);
    WriteFile(workFile, ktd);
    std::string markFile = store::MarkFileName(workFile);
    std::string mar = ReadFile(markFile);
    for (std::size_t r = 0; r + 128 <= mar.size(); r += 128)
        for (int i = 2; i < 128; ++i) mar[r + i] = static_cast<char>(0xDD);
    WriteFile(markFile, mar);
}

struct Files {
    std::string ktd, dat, mar;
    bool operator==(const Files&) const = default;
};

Files Snapshot() {
    return {ReadFile(kWork), Exists("AUTOS.DAT") ? ReadFile("AUTOS.DAT") : "-",
            Exists("AUTOS.MAR") ? ReadFile("AUTOS.MAR") : "-"};
}

class CardsCommands : public kttest::MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        app.WorkFile = kWork;
        kt::DrawMainScreen(app);
    }
    // Runs a command with a key script that it must use up exactly.
    void Run(void (*command)(kt::App&), std::initializer_list<int> keys) {
        // Screens of an earlier command would otherwise satisfy a search for this one's messages.
        peek.presented.clear();
        // Appended to what the test has already typed into the terminal. Too few keys end in
        // ScriptExhausted, too many in the check below.
        peek.Keys(keys);
        command(app);
        EXPECT_EQ(peek.Pending(), 0u) << "the command ended before the script did";
    }
    scr::HeadlessTerminal& peek = term;
};

// Enter closes the message. Row 12 is the text row of a message box, and the search is bound to
// it.
TEST_F(CardsCommands, WithoutADatabaseEachCommandSaysSo) {
    app.WorkFile.clear();
    struct Case {
        void (*command)(kt::App&);
        std::string text;
    } cases[] = {
        {kt::NewCard, "Keine Datei definiert !"},
        {kt::EditCurrentCard, "Keine Datei definiert."},
        {kt::DeleteCurrentCard, "Keine Datei definiert."},
        {kt::DuplicateCurrentCard, "Keine Datei in Bearbeitung."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Run(c.command, {Key::kEnter});
        EXPECT_TRUE(kttest::Saw(peek.presented, c.text, 12));
    }
}

// Ten cards have the numbers 0 to 9, so 12 and -3 are both outside. A refused command also leaves
// CurrentCard alone: 12 stays 12 and is not moved to a card that exists.
TEST_F(CardsCommands, CommandsOnTheCurrentCardNeedOneAndChangeNothingWithout) {
    struct Case {
        const char* name;
        int cards;  // -1: only a count file saying -1
        int32_t current;
        const char* removed;  // a file taken away first, or null
        std::string text;
    } cases[] = {
        {"no card, current 0", 0, 0, nullptr, "Keine Karte vorhanden."},
        {"no card, current -1", 0, -1, nullptr, "Keine Karte vorhanden."},
        {"only a count file", -1, 0, nullptr, "Keine Karte vorhanden."},
        {"current behind the last card", 10, 12, nullptr, "Keine Karte vorhanden."},
        {"current below 0", 10, -3, nullptr, "Keine Karte vorhanden."},
        {"count file missing", 10, 2, "AUTOS.DAT", "Datei konnte nicht gefunden werden."},
    };
    for (const Case& c : cases) {
        for (auto command :
             {kt::EditCurrentCard, kt::DeleteCurrentCard, kt::DuplicateCurrentCard}) {
            SCOPED_TRACE(c.name);
            // Each command gets its files anew, so that nothing of the case before, such as a
            // removed count file, plays a part.
            std::filesystem::remove("AUTOS.KTD");
            std::filesystem::remove("AUTOS.MAR");
            if (c.cards < 0) {
                WriteFile("AUTOS.DAT", "-1\r\n");
                WriteFile("AUTOS.KTD", "");  // keeps Snapshot simple
            } else {
                MakeDatabase(kWork, NumberedCards(c.cards));
            }
            // Comes after MakeDatabase, which would write the file again.
            if (c.removed) std::filesystem::remove(c.removed);
            Files before = Snapshot();
            app.CurrentCard = c.current;
            auto screen = scr::Vid().cells;
            Run(command, {Key::kEnter});
            EXPECT_TRUE(kttest::Saw(peek.presented, c.text, 12));
            EXPECT_TRUE(Snapshot() == before);
            EXPECT_EQ(app.CurrentCard, c.current);
            // Cells hold character and colour, so this also finds a message box that was put away
            // with the wrong colours.
            EXPECT_TRUE(scr::Vid().cells == screen);
        }
    }
}

// A count of -1 means no card, whatever the other files hold. Had the leftovers stayed, the files
// would still be 3000 and 300 bytes long instead of one slot and one record.
TEST_F(CardsCommands, NewCardInAnEmptyDatabaseCreatesTheCardAndMarkFiles) {
    WriteFile("AUTOS.DAT", "-1\r\n");
    // Files of those names left over from earlier are emptied.
    WriteFile("AUTOS.KTD", std::string(3000, 'x'));
    WriteFile("AUTOS.MAR", std::string(300, 'x'));
    peek.Type("Bus");
    peek.Keys({Key::kEnter});
    peek.Type("K1");
    // Esc ends the form and keeps what was typed: "K1" is stored though no Enter followed it.
    Run(kt::NewCard, {Key::kEsc});

    std::string ktd = ReadFile("AUTOS.KTD");
    ASSERT_EQ(ktd.size(), 1024u);
    store::CardRecord want;
    want.Set(store::ModellNr, "Bus");
    want.Set(store::Kennung, "K1");  // the fields the form never reached stay empty
    EXPECT_EQ(RecordAt(ktd, 0), want);
    EXPECT_EQ(ktd.substr(465), std::string(559, '\0'));
    EXPECT_EQ(ReadFile("AUTOS.MAR"), std::string(128, '\0'));
    EXPECT_EQ(ReadFile("AUTOS.DAT"), "0\r\n");

    EXPECT_EQ(app.CurrentCard, 0);
    EXPECT_EQ(Text(16, 10, 4), "Bus ");
    // Card 0 is shown as 1; the screen counts from 1, the files from 0.
    EXPECT_EQ(Text(39, 6, 16), "     1 von allen");
    EXPECT_EQ(Text(54, 5, 1), "█");
    EXPECT_EQ(Trimmed(1), " PX-KARTOTHEK 1.0") << "the entry screen is gone";
    EXPECT_EQ(scr::ScreenStackDepth(), 0);
}

TEST_F(CardsCommands, NewCardShowsTheEntryScreen) {
    OpenNew(NumberedCards(10), 9, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    // Card 9 is marked and shown as such before the command, so the plain frame found there later
    // proves that the entry screen hides the state.
    ASSERT_EQ(Text(35, 9, 9), " GEMERKT ");
    // No keys: the form stops at its first key, and the screen can be read.
    EXPECT_THROW(kt::NewCard(app), scr::ScriptExhausted);

    EXPECT_EQ(Text(35, 1, 10), "ERFASSEN  ");
    EXPECT_EQ(AttrAt(35, 1), Attr(app.Tit));
    EXPECT_EQ(Text(34, 8, 12), " Neue Karte ");
    EXPECT_EQ(AttrAt(34, 8), Attr(app.Tit));
    EXPECT_EQ(Text(33, 9, 13), "═════════════") << "the mark state is hidden";
    EXPECT_EQ(Text(36, 5, 21), "│ ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓█ │");
    EXPECT_EQ(AttrAt(54, 5), Attr(14, 0));
    EXPECT_EQ(Text(39, 6, 6), "    11") << "the new card's number counted from 1";
    EXPECT_EQ(Text(1, 25, 50), "←↑↓→=Bewegen    ◄─┘ =Nächstes Feld    Esc =Beenden");
    struct Colour {
        int col;
        bool title;
    } colours[] = {{1, true},   {4, true},   {5, false}, {12, false}, {16, true},  {20, true},
                   {21, false}, {34, false}, {38, true}, {42, true},  {43, false}, {50, false}};
    // Each pair gives the first and last column of a key name or of its explanation. The blanks at
    // 16 and 20 and at 38 and 42 belong to the key names and carry their colour.
    for (const Colour& c : colours)
        EXPECT_EQ(AttrAt(c.col, 25), c.title ? Attr(app.Tit) : Attr(1, 7)) << c.col;
    // The form starts on an empty ModellNr, the rest of the values are blank.
    EXPECT_EQ(Text(16, 10, 12), "            ");
    EXPECT_EQ(AttrAt(16, 10), Attr(0, 3));
    EXPECT_EQ(Text(16, 11, 27), std::string(27, ' '));
    // The cursor stands on the first column of ModellNr, the field the form starts on.
    EXPECT_EQ(scr::WhereX(), 16);
    EXPECT_EQ(scr::WhereY(), 10);
}

// Ten slots are 10240 bytes and ten mark records 1280. Both stretches are compared with their
// soiled filler, so rewriting an old card with its own contents would show too. The mark of card
// 9, the one shown before, must not pass to the new card.
TEST_F(CardsCommands, NewCardIsAppendedUnmarkedAndShown) {
    MakeDatabase(kWork, NumberedCards(10), {1, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    SoilFiller(kWork);
    Files before = Snapshot();
    app.CurrentCard = 9;
    kt::ShowCard(app);
    Run(kt::NewCard, {'Z', Key::kEsc});

    Files after = Snapshot();
    EXPECT_EQ(after.ktd.substr(0, 10240), before.ktd) << "the other cards stay as they were";
    ASSERT_EQ(after.ktd.size(), 11u * 1024);
    EXPECT_EQ(RecordAt(after.ktd, 10).Get(store::ModellNr), "Z");
    EXPECT_EQ(after.mar.substr(0, 1280), before.mar);
    EXPECT_EQ(after.mar.substr(1280), std::string(128, '\0'));
    EXPECT_EQ(after.dat, "10\r\n");
    EXPECT_EQ(app.CurrentCard, 10);
    EXPECT_EQ(Text(39, 6, 6), "    11");
    EXPECT_EQ(Text(33, 9, 13), "═════════════");
    EXPECT_EQ(Trimmed(25), "") << "the legend is gone";
}

TEST_F(CardsCommands, CapacityEndsAtCardNumber200000ForNewCardsOnly) {
    MakeDatabase(kWork, NumberedCards(1));
    // The count runs far ahead of the one card present. The new card then goes to slot 200000,
    // beyond the end of the card file, without 200000 cards having to be made.
    WriteFile("AUTOS.DAT", "199999\r\n");
    app.CurrentCard = 0;
    Run(kt::NewCard, {'N', Key::kEsc});
    EXPECT_EQ(ReadFile("AUTOS.DAT"), "200000\r\n");
    // kMaxCardNumber is itself a valid number: the step from 199999 to 200000 succeeds and the
    // next one is refused.
    EXPECT_EQ(store::ReadCardSlot(kWork, 200000).Get(store::ModellNr), "N");
    EXPECT_EQ(app.CurrentCard, 200000);
    EXPECT_EQ(Text(39, 6, 6), "200001");

    // The card file is 205 MB now (sparse): compare sizes, not bytes.
    auto sizes = [] {
        return std::vector<uintmax_t>{std::filesystem::file_size("AUTOS.KTD"),
                                      std::filesystem::file_size("AUTOS.MAR")};
    };
    auto full = sizes();
    // One Enter is the whole script, so the refusal has to come before the entry form, which would
    // ask for more keys.
    Run(kt::NewCard, {Key::kEnter});
    EXPECT_TRUE(kttest::Saw(peek.presented, "Dateikapazität erreicht !", 12));
    EXPECT_EQ(sizes(), full);
    EXPECT_EQ(ReadFile("AUTOS.DAT"), "200000\r\n");
    EXPECT_EQ(app.CurrentCard, 200000);

    // Duplicating still appends.
    app.CurrentCard = 0;
    // The limit is not asked here: the copy of card 0 gets number 200001, one above
    // kMaxCardNumber.
    Run(kt::DuplicateCurrentCard, {});
    EXPECT_EQ(ReadFile("AUTOS.DAT"), "200001\r\n");
    EXPECT_EQ(store::ReadCardSlot(kWork, 200001).Get(store::ModellNr), "M0");
    EXPECT_EQ(app.CurrentCard, 200001);
}

TEST_F(CardsCommands, EditAnsweredNoLeavesTheFileUntouched) {
    MakeDatabase(kWork, NumberedCards(5));
    SoilFiller(kWork);
    Files before = Snapshot();
    app.CurrentCard = 2;
    kt::ShowCard(app);
    auto screen = scr::Vid().cells;
    // The character goes into the form, Esc ends the form and N answers the question about
    // overwriting. The changed text was on the screen by then, so the card must be drawn again
    // with its old values.
    Run(kt::EditCurrentCard, {'X', Key::kEsc, 'N'});
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_TRUE(scr::Vid().cells == screen) << "the card is shown as before";

    // The entry screen while the form ran, and the question with the legend gone.
    const scr::Video* form = kttest::FirstShowing(peek.presented, " Editieren ", 8);
    ASSERT_NE(form, nullptr);
    EXPECT_NE(scr::ScreenRow(*form, 1).find("ERFASSEN  "), std::string::npos);
    EXPECT_NE(scr::ScreenRow(*form, 25).find("=Nächstes Feld"), std::string::npos);
    const scr::Video* question =
        kttest::FirstShowing(peek.presented, " Datensatz überschreiben ? ", 11);
    ASSERT_NE(question, nullptr);
    // Row 25 is already blank under the question, since the legend's keys belong to the form.
    EXPECT_EQ(scr::ScreenRow(*question, 25), std::string(80, ' '));
    EXPECT_EQ(question->At(1, 25).attr, Attr(0, 7));
    // Layout A puts Ja at column 33; in layout B it would start at 35.
    EXPECT_EQ(scr::ScreenText(*question, 33, 13, 4), " Ja ") << "layout A";
}

// Typing replaces the character under the cursor, so X on "M2" gives "X2". Enter goes on to
// Kennung, Esc ends the form, and the last Enter takes the preselected Ja.
TEST_F(CardsCommands, EditAnsweredYesWritesTheCardInPlace) {
    MakeDatabase(kWork, NumberedCards(5), {0, 0, 1});
    SoilFiller(kWork);
    Files before = Snapshot();
    app.CurrentCard = 2;
    kt::ShowCard(app);
    Run(kt::EditCurrentCard, {'X', Key::kEnter, 'k', Key::kEsc, Key::kEnter});

    Files after = Snapshot();
    store::CardRecord want = kttest::NumberedCard(2);
    want.Set(store::ModellNr, "X2");
    want.Set(store::Kennung, "k");
    EXPECT_EQ(RecordAt(after.ktd, 2), want);
    // Slots 0 and 1, and slots 3 and up, must match to the byte, filler included. Slot 2 is judged
    // by its record alone.
    EXPECT_EQ(after.ktd.substr(0, 2048), before.ktd.substr(0, 2048));
    EXPECT_EQ(after.ktd.substr(3072), before.ktd.substr(3072));
    EXPECT_EQ(after.mar, before.mar);
    EXPECT_EQ(after.dat, before.dat);
    EXPECT_EQ(Text(16, 10, 3), "X2 ");
    EXPECT_EQ(Text(38, 10, 2), "k ");
    EXPECT_EQ(Text(35, 9, 9), " GEMERKT ");
    EXPECT_EQ(Trimmed(25), "");
}

// With marks on 3, 4 and 7 and card 3 deleted, the mark of 3 goes with its card and the others
// move down to 3 and 6. The card before the deleted one is shown afterwards, or card 0 when the
// first was deleted. Deleting the only card leaves a count of -1.
TEST_F(CardsCommands, DeleteMovesLaterCardsAndTheirMarksDown) {
    struct Case {
        const char* name;
        int cards;
        std::vector<int> marks;
        int32_t deleted;
        std::vector<int> remaining;   // old numbers of the cards left, in order
        std::vector<int> marksAfter;  // mark words of records 0 ... cards-1
        int32_t shown;
    } cases[] = {
        {"card 3 of 0-9",
         10,
         {0, 0, 0, 1, 1, 0, 0, 1, 0, 0},
         3,
         {0, 1, 2, 4, 5, 6, 7, 8, 9},
         {0, 0, 0, 1, 0, 0, 1, 0, 0, 0},
         2},
        {"card 0 of 0-4", 5, {1, 0, 1, 0, 0}, 0, {1, 2, 3, 4}, {0, 1, 0, 0, 0}, 0},
        {"the last card", 5, {0, 0, 0, 0, 1}, 4, {0, 1, 2, 3}, {0, 0, 0, 0, 0}, 3},
        {"the only card", 1, {1}, 0, {}, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDatabase(kWork, NumberedCards(c.cards), c.marks);
        SoilFiller(kWork);
        Files before = Snapshot();
        app.CurrentCard = c.deleted;
        kt::ShowCard(app);
        Run(kt::DeleteCurrentCard, {'J'});

        Files after = Snapshot();
        ASSERT_EQ(after.ktd.size(), before.ktd.size()) << "the card file keeps its length";
        int left = static_cast<int>(c.remaining.size());
        // Moved cards are compared by record, since the soiled filler of a moved slot is left open
        // here.
        for (int n = 0; n < left; ++n)
            EXPECT_EQ(RecordAt(after.ktd, n), RecordAt(before.ktd, c.remaining[n])) << n;
        EXPECT_EQ(Slot(after.ktd, left), std::string(1024, '\0')) << "old last slot: an empty card";
        // Slots below the deleted card keep even their filler: the move must not touch them.
        for (int n = 0; n < c.deleted; ++n) EXPECT_EQ(Slot(after.ktd, n), Slot(before.ktd, n));
        ASSERT_EQ(after.mar.size(), before.mar.size());
        for (int n = 0; n < c.cards; ++n) EXPECT_EQ(MarkAt(after.mar, n), c.marksAfter[n]) << n;
        EXPECT_EQ(after.dat, std::to_string(left - 1) + "\r\n");

        EXPECT_TRUE(kttest::Saw(peek.presented, "Datensatz wird gelöscht...", 13));
        EXPECT_EQ(Row(13).find("gelöscht"), std::string::npos) << "the notice is gone";
        EXPECT_EQ(Text(78, 25, 3), "   ");
        EXPECT_EQ(app.CurrentCard, c.shown);
        if (left > 0) {
            // The blank after the number shows that nothing of a longer old value is left behind
            // it.
            std::string m = "M" + std::to_string(c.remaining[c.shown]);
            EXPECT_EQ(Text(16, 10, static_cast<int>(m.size()) + 1), m + " ");
        } else {
            EXPECT_EQ(Text(16, 10, 12), std::string(12, ' ')) << "the value areas are blank";
            EXPECT_EQ(Text(16, 11, 27), std::string(27, ' '));
        }
        // The next case starts from a freshly drawn screen, without the values or blanks this one
        // leaves.
        kt::DrawMainScreen(app);
    }
}

// All three files, the whole screen and the current number are compared. The command may ask, but
// must not write before the answer.
TEST_F(CardsCommands, DeleteAnsweredNoChangesNothing) {
    OpenNew(NumberedCards(4), 1, {0, 1, 0, 0});
    Files before = Snapshot();
    auto screen = scr::Vid().cells;
    Run(kt::DeleteCurrentCard, {'n'});
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_TRUE(scr::Vid().cells == screen);
    EXPECT_EQ(app.CurrentCard, 1);
    const scr::Video* question =
        kttest::FirstShowing(peek.presented, " Aktuelle Karte löschen ? ", 11);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(scr::ScreenText(*question, 35, 13, 4), " Ja ") << "layout B";
}

// The marks of 2 and 4 move to 1 and 3. Record 4 would take the word of card 5, which the file
// does not hold, and so gets 0. The card file is complete, and the count falls from 9 to 8 as
// usual.
TEST_F(CardsCommands, DeleteCopesWithAShortOrMissingMarkFile) {
    MakeDatabase(kWork, NumberedCards(10));
    // Only records 0-4, with marks on 2 and 4.
    std::string mar(5 * 128, '\0');
    mar[2 * 128] = 1;
    mar[4 * 128] = 1;
    WriteFile("AUTOS.MAR", mar);
    app.CurrentCard = 1;
    Run(kt::DeleteCurrentCard, {'J'});
    std::string after = ReadFile("AUTOS.MAR");
    ASSERT_EQ(after.size(), 5u * 128) << "records the file lacks are not created";
    int want[] = {0, 1, 0, 1, 0};  // record 4 took the mark of card 5, which had none
    for (int n = 0; n < 5; ++n) EXPECT_EQ(MarkAt(after, n), want[n]) << n;
    EXPECT_EQ(ReadFile("AUTOS.DAT"), "8\r\n");

    std::filesystem::remove("AUTOS.MAR");
    // After the first deletion slot 3 holds M4. Deleting it brings M5 there, which the last check
    // reads. A missing mark file neither stops the command nor is created by it.
    app.CurrentCard = 3;
    peek.Keys({'J', Key::kEnter});  // Enter for the view's missing-file message
    kt::DeleteCurrentCard(app);
    EXPECT_FALSE(Exists("AUTOS.MAR"));
    EXPECT_EQ(ReadFile("AUTOS.DAT"), "7\r\n");
    EXPECT_EQ(store::ReadCardSlot(kWork, 3).Get(store::ModellNr), "M5");
}

// One slot or record at a time, with the store's single operations.
void ReferenceDelete(const std::string& workFile, int32_t deleted, int32_t last) {
    // Ascending order matters: slot n is read before the next round overwrites it. When the last
    // card is deleted the loop does not run, and only the clearing below is left.
    for (int32_t n = deleted + 1; n <= last; ++n) {
        store::WriteCardSlot(workFile, n - 1, store::ReadCardSlot(workFile, n), false);
        store::WriteMark(workFile, n - 1, store::ReadMark(workFile, n), false);
    }
    store::CardRecord empty;
    empty.Clear();
    store::WriteCardSlot(workFile, last, empty, false);
    store::WriteMark(workFile, last, 0, false);
}

// The plain move of one slot at a time is the measure; DeleteCard must leave the same card and
// mark files, byte for byte.
TEST(CardsMove, BlockMoveLeavesTheBytesOfTheOneSlotAtATimeMove) {
    kttest::TempDir dir;
    const int32_t last = 2100;  // more than two blocks of slots
    // A fixed seed, so a failure comes back with the same bytes in the next run. Random length
    // bytes often exceed a field's maximum, so the move has to carry raw bytes and not texts.
    std::mt19937 rng(4711);
    auto randomBytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    };
    // Random slots with random filler; the last slot ends after its record,
    // which a single read accepts. Mark words of all kinds.
    const std::string ktd = randomBytes(last * 1024 + 465);
    const std::string mar = randomBytes((last + 1) * 128);
    // A block of 1 MiB holds 1024 slots, so 1022 to 1024 and 2047 lie at block edges. 0 moves the
    // most cards, 2099 a single one and 2100 none.
    for (int32_t deleted : {0, 1, 1022, 1023, 1024, 2047, 2099, 2100}) {
        SCOPED_TRACE(deleted);
        for (const char* base : {"REF.", "BLK."}) {
            // Both sets are written again for each number, because the deletion before has changed
            // them.
            WriteFile(std::string(base) + "KTD", ktd);
            WriteFile(std::string(base) + "MAR", mar);
        }
        ReferenceDelete("REF.KTD", deleted, last);
        store::DeleteCard("BLK.KTD", deleted, last);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two files of 2 MB each.
        EXPECT_TRUE(ReadFile("BLK.KTD") == ReadFile("REF.KTD"));
        EXPECT_TRUE(ReadFile("BLK.MAR") == ReadFile("REF.MAR"));
    }
}

TEST(CardsMove, ATooShortCardFileFailsWhereASingleReadWould) {
    kttest::TempDir dir;
    MakeDatabase("A.KTD", NumberedCards(5));
    try {
        // The caller claims cards 0 to 9 but the file ends after card 4, so the move meets a
        // missing slot at card 5, with several cards before it that could already have been moved.
        store::DeleteCard("A.KTD", 0, 9);
        FAIL() << "no error";
    } catch (const host::DosError& e) {
        EXPECT_EQ(e.code(), host::kDiskReadError);
    }
    // Nothing has moved: the database is as it was, nothing left beside it.
    for (int n = 0; n < 5; ++n) EXPECT_EQ(store::ReadCardSlot("A.KTD", n), kttest::NumberedCard(n));
    // The count must still be 4; a count written ahead of the cards would show here.
    EXPECT_EQ(store::ReadLastCard("A.KTD"), 4);
    EXPECT_FALSE(kttest::Exists("A.KT~"));
    EXPECT_FALSE(kttest::Exists("A.JNL"));
}

TEST_F(CardsCommands, DuplicateAppendsAnUnmarkedCopy) {
    MakeDatabase(kWork, NumberedCards(10), {0, 0, 0, 0, 0, 1});
    SoilFiller(kWork);
    Files before = Snapshot();
    app.CurrentCard = 5;
    kt::ShowCard(app);
    // The empty script shows that duplicating asks nothing: a question would run out of keys.
    Run(kt::DuplicateCurrentCard, {});
    Files after = Snapshot();
    EXPECT_EQ(after.ktd.substr(0, 10240), before.ktd);
    // The record is copied but not the soiled filler of card 5, in whose place stand 1024 - 465 =
    // 559 zeros. Its mark is not copied either, as the zero record at the end of the mark file
    // shows.
    EXPECT_EQ(Slot(after.ktd, 10), Slot(before.ktd, 5).substr(0, 465) + std::string(559, '\0'));
    EXPECT_EQ(after.mar.substr(0, 1280), before.mar);
    EXPECT_EQ(after.mar.substr(1280), std::string(128, '\0'));
    EXPECT_EQ(after.dat, "10\r\n");
    EXPECT_EQ(app.CurrentCard, 10);
    EXPECT_EQ(Text(16, 10, 3), "M5 ");
    EXPECT_EQ(Text(39, 6, 6), "    11");
    EXPECT_EQ(Text(35, 9, 9), "═════════");
}

// A database opens when its three files are there and the card and mark
// record of its last card can be read.
::testing::AssertionResult Opens(const std::string& workFile) {
    for (const std::string& f :
         {workFile, store::CountFileName(workFile), store::MarkFileName(workFile)})
        if (!host::FileExists(f)) return ::testing::AssertionFailure() << f << " missing";
    try {
        int32_t last = store::ReadLastCard(workFile);
        // A count of -1 is an empty database, which opens without a record being read.
        if (last >= 0) {
            store::ReadCardSlot(workFile, last);
            store::ReadMark(workFile, last);
        }
    } catch (const host::DosError& e) {
        return ::testing::AssertionFailure() << e.what();
    }
    return ::testing::AssertionSuccess();
}

// Each command is stopped at its first file operation, then at its second, and so on, until it
// runs through. After each stop the database must open, whether the command's change was made or
// not. Opens does no recovery of its own, so the files have to serve just as the stop left them.
TEST_F(CardsCommands, AnInterruptedCommandLeavesADatabaseThatOpens) {
    struct Case {
        const char* name;
        std::function<void()> make;
        void (*command)(kt::App&);
        std::vector<int> keys;
        int32_t current;
    } cases[] = {
        {"first new card",
         [] {
             // One card is made and then uncounted, so all three files exist even when the command
             // stops at its very first operation.
             MakeDatabase(kWork, NumberedCards(1));
             WriteFile("AUTOS.DAT", "-1\r\n");
         },
         kt::NewCard,
         {'A', Key::kEsc},
         0},
        {"new card",
         [] { MakeDatabase(kWork, NumberedCards(3)); },
         kt::NewCard,
         {'A', Key::kEsc},
         0},
        {"duplicate",
         [] { MakeDatabase(kWork, NumberedCards(3)); },
         kt::DuplicateCurrentCard,
         {},
         1},
        {"delete",
         [] {
             MakeDatabase(kWork, NumberedCards(3), {0, 1, 1});
         },
         kt::DeleteCurrentCard,
         {'J'},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool completed = false;
        // The loop ends with the first k beyond the command's last operation, when the fault no
        // longer strikes. The limit of 200 turns a command that never completes into a failed
        // check instead of an endless run.
        for (long k = 1; !completed && k < 200; ++k) {
            c.make();
            scr::ResetVideo();
            kt::DrawMainScreen(app);
            // A new terminal for each round: a command cut short leaves keys unread, and they must
            // not reach the next one.
            scr::HeadlessTerminal fresh;
            scr::SetTerminal(&fresh);
            fresh.Keys(c.keys);
            app.CurrentCard = c.current;
            // The program stops at the k-th file operation: it and all after it fail.
            host::sys::SetFaultPlan({k, true, EIO, false});
            try {
                c.command(app);
                completed = true;
            } catch (const host::DosError&) {
            } catch (const scr::ScriptExhausted&) {  // stopped at a message box
            }
            // Must come before Opens, whose own file operations would fail as well.
            host::sys::ClearFaults();
            EXPECT_TRUE(Opens(kWork)) << "stopped at operation " << k;
        }
        EXPECT_TRUE(completed);
        // The terminal of the last round is gone with its loop body, so the lasting one is set
        // again before anything is drawn.
        scr::SetTerminal(&peek);
        scr::ResetVideo();
        kt::DrawMainScreen(app);
    }
}

}  // namespace
