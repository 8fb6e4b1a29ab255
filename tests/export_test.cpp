// Export of the marked cards into a new database: the name dialog and its
// checks, the overwrite question, the target's three files, and the source
// left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "dialogs/editors.h"
#include "main/cards/commands.h"
#include "main/search/commands.h"
#include "main/shell/mainscreen.h"
#include "store/database.h"
#include "store/fixture_writes.h"
#include "support/main_screen.h"

namespace {

using kt::App;
using scr::Attr;

// A mark record is 128 bytes with the mark word in front. Only the low byte is set here, which is
// enough for the small words used: MarkRecord(1) is a 1 followed by 127 zero bytes.
std::string MarkRecord(int word) {
    std::string r(128, '\0');
    r[0] = static_cast<char>(word);
    return r;
}

// Lists one level only and as a set, so two listings compare equal whatever order the directory
// gives them in.
std::set<std::string> Entries() {
    std::set<std::string> s;
    for (auto& e : std::filesystem::directory_iterator(".")) s.insert(e.path().filename().string());
    return s;
}

// Joins the bytes of the card, mark and count files into one string, so a single comparison taken
// before and after a command covers all three.
std::string Database(const std::string& workFile) {
    return kttest::ReadFile(workFile) + "|" + kttest::ReadFile(store::MarkFileName(workFile)) +
           "|" + kttest::ReadFile(store::CountFileName(workFile));
}

// Cards 0..n-1 whose slot filler is not zero, so that a copy of the whole
// slot would show.
void SourceDatabase(const std::string& workFile, int n, const std::vector<int>& marks) {
    kttest::MakeDatabase(workFile, kttest::NumberedCards(n), marks);
    std::string ktd = kttest::ReadFile(workFile);
    // Byte 1000 of a 1024-byte slot lies past the 465 bytes of card data. For card 2 that is file
    // offset 2 * 1024 + 1000 = 3048.
    for (int i = 0; i < n; ++i) ktd[static_cast<std::size_t>(i) * 1024 + 1000] = 'F';
    kttest::WriteFile(workFile, ktd);
}

class Export : public kttest::MainScreenTest {
  protected:
    // Only queues the keys. It must come before the command is called, because the command runs to
    // its end in one call and takes its input from this script.
    void Name(std::string_view typed) {
        rec.Type(typed);
        rec.Keys({scr::kEnter});
    }
    // Reads row 12 of the last screen on which a key was awaited. The full 80 columns are taken so
    // that callers can search for the text wherever the box stands.
    std::string LastMessage() const {
        return rec.shown.empty() ? "" : scr::ScreenText(rec.shown.back(), 1, 12, 80);
    }
    scr::HeadlessTerminal& rec = term;
};

// Cards 1, 4 and 6 carry mark word 1. Card 2 carries word 2 and must not be exported.
TEST_F(Export, MarkedCardsOneFourSixBecomeZeroOneTwo) {
    SourceDatabase("AUTOS.KTD", 10, {0, 1, 2, 0, 1, 0, 1, 0, 0, 0});
    std::string source = Database("AUTOS.KTD");
    Open("AUTOS.KTD", 3);
    auto before = scr::Vid().cells;
    Name("NEU");
    kt::ExportMarkedCards(app);

    // One screen is kept for each key awaited: N, E, U and Enter make four. A further question or
    // message would add to the count.
    ASSERT_EQ(rec.shown.size(), 4u) << "the name dialog only";
    const scr::Video& dialog = rec.shown.front();
    EXPECT_EQ(scr::ScreenText(dialog, 29, 10, 25), "┌───────────────────────┐");
    EXPECT_EQ(scr::ScreenText(dialog, 29, 11, 25), "│ Name der neuen Datei  │");
    EXPECT_EQ(scr::ScreenText(dialog, 37, 13, 8), "        ");
    // Cells count from 0 and columns from 1, so index 36 is column 37, the first of the
    // eight-column input field. Index 44 is column 45, the first one past it.
    EXPECT_EQ(dialog.cells[(13 - 1) * 80 + 36].attr, Attr(0, 3));
    EXPECT_EQ(dialog.cells[(13 - 1) * 80 + 44].attr, Attr(0, 7));
    bool notice = false;
    // The notice waits for no key, so it is not among the four screens in shown and has to be
    // looked for in the presented frames.
    for (const scr::Video& f : rec.presented)
        notice = notice ||
                 scr::ScreenText(f, 1, 13, 80).find("Datei wird erzeugt...") != std::string::npos;
    EXPECT_TRUE(notice);

    std::string ktd = kttest::ReadFile("NEU.KTD");
    ASSERT_EQ(ktd.size(), 3u * 1024);
    int old[] = {1, 4, 6};
    for (int k = 0; k < 3; ++k) {
        store::CardRecord card = store::ReadCardSlot("NEU.KTD", k);
        EXPECT_EQ(card, kttest::NumberedCard(old[k])) << k;
        // The 559 bytes from 465 to the slot's end must be zero. The source's 'F' at byte 1000
        // would turn up here at position 535 if whole slots were copied.
        EXPECT_EQ(ktd.substr(k * 1024 + 465, 559), std::string(559, '\0')) << "zero filler";
    }
    // Each exported card is marked in the new database too, one 128-byte record per card.
    EXPECT_EQ(kttest::ReadFile("NEU.MAR"), MarkRecord(1) + MarkRecord(1) + MarkRecord(1));
    // The count file holds the number of the last card, not how many there are: three cards give
    // 2.
    EXPECT_EQ(kttest::ReadFile("NEU.DAT"), "2\r\n");

    // The open database, its current card and the screen stay.
    EXPECT_EQ(Database("AUTOS.KTD"), source);
    EXPECT_EQ(app.WorkFile, "AUTOS.KTD");
    EXPECT_EQ(app.CurrentCard, 3);
    // The last three cells of row 25 are expected blank after the export, whatever they held
    // before, so the snapshot is adjusted before the full comparison.
    before[(25 - 1) * 80 + 77] = before[(25 - 1) * 80 + 78] = before[(25 - 1) * 80 + 79] =
        scr::Cell{' ', Attr(0, 7)};
    EXPECT_TRUE(scr::Vid().cells == before);
    EXPECT_EQ(rec.Pending(), 0u);
}

TEST_F(Export, NothingMarkedGivesEmptyFilesAndMinusOne) {
    // Card 1 has mark word 2, which does not count as marked, so no card qualifies.
    SourceDatabase("AUTOS.KTD", 5, {0, 2, 0, 0, 0});
    Open("AUTOS.KTD", 0);
    Name("LEER");
    kt::ExportMarkedCards(app);
    EXPECT_EQ(rec.Pending(), 0u) << "no message";
    EXPECT_EQ(rec.shown.size(), 5u);
    EXPECT_TRUE(kttest::Exists("LEER.KTD"));
    EXPECT_EQ(kttest::ReadFile("LEER.KTD"), "");
    EXPECT_TRUE(kttest::Exists("LEER.MAR"));
    EXPECT_EQ(kttest::ReadFile("LEER.MAR"), "");
    EXPECT_EQ(kttest::ReadFile("LEER.DAT"), "-1\r\n");
}

TEST_F(Export, WhatFollowsTheFirstDotIsDropped) {
    SourceDatabase("QUELLE.KTD", 3, {1, 1, 1});
    Open("QUELLE.KTD", 0);
    Name("AUTOS.XYZ");
    kt::ExportMarkedCards(app);
    // Comparing the complete listing also shows that no AUTOS.XYZ and no temporary file is left
    // behind.
    EXPECT_EQ(Entries(), (std::set<std::string>{"QUELLE.KTD", "QUELLE.MAR", "QUELLE.DAT",
                                                "AUTOS.KTD", "AUTOS.MAR", "AUTOS.DAT"}));
    EXPECT_EQ(kttest::ReadFile("AUTOS.DAT"), "2\r\n");
}

TEST_F(Export, OverwriteQuestion) {
    SourceDatabase("AUTOS.KTD", 4, {0, 1, 0, 0});
    std::string old = "alt";
    for (int answer : {int{'n'}, int{scr::kEsc}, int{'j'}}) {
        // The target is rebuilt for each answer, so that no round depends on what the one before
        // it left.
        kttest::WriteFile("ZIEL.KTD", old);
        kttest::WriteFile("ZIEL.MAR", old);
        kttest::WriteFile("ZIEL.DAT", "7\r\n");
        Open("AUTOS.KTD", 0);
        Name("ziel");
        rec.Keys({answer});
        kt::ExportMarkedCards(app);
        ASSERT_GE(rec.shown.size(), 1u);
        // The question stands on row 11, so LastMessage, which reads row 12, cannot be used here.
        EXPECT_NE(scr::ScreenText(rec.shown.back(), 1, 11, 80)
                      .find(" Die Datei existiert bereits ! Überschreiben ? "),
                  std::string::npos);
        if (answer == 'j') {
            EXPECT_EQ(kttest::ReadFile("ZIEL.KTD").size(), 1024u);
            EXPECT_EQ(kttest::ReadFile("ZIEL.MAR"), MarkRecord(1));
            EXPECT_EQ(kttest::ReadFile("ZIEL.DAT"), "0\r\n");
        } else {
            EXPECT_EQ(kttest::ReadFile("ZIEL.KTD"), old) << answer;
            EXPECT_EQ(kttest::ReadFile("ZIEL.MAR"), old);
            EXPECT_EQ(kttest::ReadFile("ZIEL.DAT"), "7\r\n");
        }
        EXPECT_EQ(rec.Pending(), 0u);
    }
    // Only the card file is asked about: a count file alone is replaced.
    std::filesystem::remove("ZIEL.KTD");
    // ZIEL.MAR and ZIEL.DAT still exist at this point. No answer is queued after the name, so a
    // question would find the script empty.
    Open("AUTOS.KTD", 0);
    Name("ZIEL");
    kt::ExportMarkedCards(app);
    EXPECT_EQ(kttest::ReadFile("ZIEL.DAT"), "0\r\n");
    EXPECT_EQ(rec.Pending(), 0u);
}

TEST_F(Export, InvalidAndUnsafeNamesCreateNothing) {
    SourceDatabase("AUTOS.KTD", 3, {1, 1, 1});
    struct Case {
        std::vector<int> keys;
        std::string typed;
    } cases[] = {
        {{}, ""},             // the initial blank left as it is
        {{scr::kCtrlY}, ""},  // emptied
        {{}, "  "},           // blanks only
        {{}, "../X"},
        {{}, "A/B"},
        {{}, ".."},
        {{}, "*"},
        {{}, "X*.KTD"},
        {{}, "A?B"},
    };
    for (const Case& c : cases) {
        Open("AUTOS.KTD", 0);
        auto before = Entries();
        // The case's own keys go first, to act on the field's initial content before anything is
        // typed. The extra Enter queued after the name closes the error message.
        rec.Keys(c.keys);
        Name(c.typed);
        rec.Keys({scr::kEnter});
        kt::ExportMarkedCards(app);
        EXPECT_NE(LastMessage().find("│ Ungültiger Name │"), std::string::npos) << c.typed;
        EXPECT_EQ(Entries(), before) << c.typed;
        // A file created one level up would not appear in Entries, so it is looked for separately.
        EXPECT_FALSE(std::filesystem::exists("../X.KTD"));
        EXPECT_EQ(rec.Pending(), 0u);
    }
}

TEST_F(Export, EscAndNoDatabase) {
    SourceDatabase("AUTOS.KTD", 3, {1, 1, 1});
    Open("AUTOS.KTD", 0);
    auto before = Entries();
    auto screen = scr::Vid().cells;
    // Typed without Name, which would add the Enter that accepts the dialog.
    rec.Type("NEU");
    rec.Keys({scr::kEsc});
    kt::ExportMarkedCards(app);
    EXPECT_EQ(Entries(), before);
    EXPECT_TRUE(scr::Vid().cells == screen);
    EXPECT_EQ(rec.Pending(), 0u);

    // With no database open the message comes in place of the name dialog, so a single Enter is
    // all the script needs.
    app.WorkFile.clear();
    rec.Keys({scr::kEnter});
    kt::ExportMarkedCards(app);
    EXPECT_NE(LastMessage().find("│ Keine Datei definiert. │"), std::string::npos);
    EXPECT_EQ(Entries(), before);
}

TEST_F(Export, TheOpenDatabaseIsNeverTheTarget) {
    SourceDatabase("AUTOS.KTD", 4, {1, 0, 1, 0});
    SourceDatabase("A.B.KTD", 2, {1, 1});
    // The hard link gives the open card file a second, unrelated name, so comparing names alone
    // would not recognise it.
    std::filesystem::create_hard_link("AUTOS.KTD", "LINK.KTD");
    std::string autos = Database("AUTOS.KTD"), ab = Database("A.B.KTD");
    std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string workFile, typed;
    } cases[] = {
        {"AUTOS.KTD", "AUTOS"},   {"AUTOS.KTD", "autos"},
        {"AUTOS.KTD", "Autos.X"}, {here + "/AUTOS.KTD", "AUTOS"},  // the same file by another path
        {"autos.ktd", "AUTOS"},   {"AUTOS.KTD", "LINK"},           // another name of the same file
        {"A.B.KTD", "A"},  // A.KTD would take A.B's A.DAT and A.MAR
    };
    for (const Case& c : cases) {
        Open(c.workFile, 1);
        auto before = Entries();
        Name(c.typed);
        // One Enter closes the refusal. An overwrite question shown first would need another key,
        // although the target's card file already exists in most of these cases.
        rec.Keys({scr::kEnter});
        kt::ExportMarkedCards(app);
        EXPECT_NE(LastMessage().find("│ Die aktuelle Datei kann nicht überschrieben werden ! │"),
                  std::string::npos)
            << c.workFile << " / " << c.typed;
        EXPECT_EQ(Entries(), before);
        EXPECT_EQ(Database("AUTOS.KTD"), autos);
        EXPECT_EQ(Database("A.B.KTD"), ab);
        EXPECT_EQ(rec.Pending(), 0u);
    }
    // A name that only begins alike is another database.
    Open("AUTOS.KTD", 0);
    Name("AUTOS2");
    kt::ExportMarkedCards(app);
    // Two of the four cards are marked, so the last card number is 1.
    EXPECT_EQ(kttest::ReadFile("AUTOS2.DAT"), "1\r\n");
}

// The export as one access per operation does it.
int32_t RecordByRecordExport(const std::string& source, const std::string& target) {
    int32_t last = store::ReadLastCard(source);
    kttest::WriteFile(target, "");
    int32_t k = 0;
    for (int32_t j = 0; j <= last; ++j) {
        // Here j walks the source while k advances only on a copy, which closes the gaps: marks 0,
        // 1, 2, 0, 1 send card 1 to slot 0 and card 4 to slot 1.
        if (store::ReadMark(source, j) == 1) {
            store::WriteCardSlot(target, k, store::ReadCardSlot(source, j), false);
            ++k;
        }
    }
    kttest::WriteFile(store::MarkFileName(target), "");
    for (int32_t n = 0; n < k; ++n) store::WriteMark(target, n, 1, false);
    // With nothing copied k is 0 and the count becomes -1, the value for an empty database.
    store::WriteLastCard(target, k - 1);
    return k;
}

TEST(ExportCopy, SameBytesAsRecordByRecord) {
    kttest::TempDir dir;
    // 5000 cards, marks across the block edges and more than one block of output.
    std::vector<int> marks(5000, 0);
    for (int i = 0; i < 5000; ++i)
        marks[i] = (i % 3 == 0 || (i >= 1020 && i < 1030)) ? 1 : (i % 11 == 0 ? 2 : 0);
    // 4999 is not a multiple of 3 and would stay unmarked. Setting it makes the very last source
    // card part of the copy, 1674 cards in all.
    marks[4999] = 1;
    SourceDatabase("QUELLE.KTD", 5000, marks);
    std::string source = Database("QUELLE.KTD");
    EXPECT_EQ(RecordByRecordExport("QUELLE.KTD", "REF.KTD"),
              store::CopyMarked("QUELLE.KTD", "NEU.KTD"));
    // A plain truth test keeps a failure from printing both databases, each well over a megabyte.
    EXPECT_TRUE(Database("NEU.KTD") == Database("REF.KTD"));
    EXPECT_TRUE(Database("QUELLE.KTD") == source);
}

TEST(ExportCopy, AReadErrorLeavesNoTarget) {
    kttest::TempDir dir;
    std::vector<int> marks(3000, 1);
    SourceDatabase("QUELLE.KTD", 3000, marks);
    // Slots 0 to 2199 stay whole and slot 2200 keeps only 10 bytes, while the count still promises
    // 3000 marked cards. The copy therefore fails after much of the work is done.
    std::filesystem::resize_file("QUELLE.KTD", 2200 * 1024 + 10);
    EXPECT_THROW(RecordByRecordExport("QUELLE.KTD", "REF.KTD"), host::DosError);
    EXPECT_THROW(store::CopyMarked("QUELLE.KTD", "NEU.KTD"), host::DosError);
    // The new database never took the place of the old (here: none).
    for (const char* name : {"NEU.KTD", "NEU.MAR", "NEU.DAT", "NEU.KT~", "NEU.MA~", "NEU.JNL"})
        EXPECT_FALSE(kttest::Exists(name)) << name;
}

}  // namespace
