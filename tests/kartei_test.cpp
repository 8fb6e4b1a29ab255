// kartei: export and import round trips, refused rows, check and repair of
// damaged databases, the list, and the program's exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "kartei/check/check.h"
#include "kartei/common/report.h"
#include "kartei/exchange/csv.h"
#include "kartei/exchange/fields.h"
#include "kartei/export/export.h"
#include "kartei/export/list.h"
#include "kartei/import/importer.h"
#include "kartei/import/rows.h"
#include "store/database.h"
#include "store/lock.h"

namespace {

namespace fs = std::filesystem;
using kttest::ReadFile;
using kttest::WriteFile;

// Card fields hold code page 437 bytes, so each non-ASCII literal goes through here; "ü" is two
// bytes in UTF-8 and one byte in a field. The conversion is the lenient one: a character the code
// page lacks turns into "?" instead of failing.
std::string Cp(std::string_view utf8) {
    return cp437::FromUtf8(utf8);
}

// Cards with what a CSV or JSON writer must take care of: umlauts, quotes,
// commas, blanks at either end, empty fields, fields at their maximum, a
// backslash and a byte of the control range; some marked.
std::vector<store::CardRecord> TrickyCards() {
    // Tests pair these five cards with their own lists of marks by index, and card index 2 stays
    // empty on purpose. Adding or moving a card means adjusting the tests that count on five.
    std::vector<store::CardRecord> v(5);
    v[0].Set(store::ModellNr, Cp("H0-001"));
    v[0].Set(store::Bezeichnung, Cp("Müllwagen \"Öko\", groß"));
    v[0].Set(store::Massstab, Cp("1:87"));
    v[0].Set(store::Hersteller, Cp("Rübsam & Söhne"));
    v[1].Set(store::Bezeichnung, Cp("  Leerzeichen vorn und hinten "));
    v[1].Set(store::TechnischeDaten6, Cp("C:\\Pfad; \"x\" ,y"));
    // The length is given explicitly, as it is for the other raw byte strings here. These are the
    // stored bytes themselves, so Cp must not be applied to them.
    v[1].Set(store::Farbe, std::string("\x01\x7f\xdb", 3));  // ☺ ⌂ █
    // v[2] empty: every field empty.
    v[3].Set(store::Bezeichnung, std::string(27, 'B'));
    v[3].Set(store::Baujahr, "1999");
    v[3].Set(store::KatalogNr, Cp("ÄÖÜäöüß½°"));
    v[4].Set(store::Ersatzteile, ",");
    v[4].Set(store::Kennung, "\"");
    return v;
}

// Runs the program of the distribution folder; gives its exit status.
int RunKartei(const std::string& args, std::string* err = nullptr) {
    // The arguments reach a shell as they stand, so a caller does its own quoting, as the test
    // with --word '' does. Both streams land in the current folder under fixed names, and each run
    // overwrites those of the run before; read them before starting the next.
    const std::string cmd = std::string(KT_DIST_DIR) + "/kartei " + args + " >out.txt 2>err.txt";
    int status = std::system(cmd.c_str());
    if (err) *err = ReadFile("err.txt");
    // std::system gives a wait status, not the exit status, so the program's own 0, 1 or 2 has to
    // be taken out of it.
    return WEXITSTATUS(status);
}

// Common ground of the tests that touch files. They name files relative to the current folder and
// count on starting with it empty: one test checks that nothing but the input file lies there,
// another deletes everything in it between its cases.
class Kartei : public ::testing::Test {
  protected:
    // This reaches the calls made inside the test process. A program started by RunKartei is a
    // process of its own and decides about its progress bar by itself.
    void SetUp() override { kartei::SetProgressAllowed(false); }

    // Returns the exported bytes. The file is read back while out is still open, so ExportCards
    // must have handed over its last byte by the time it returns.
    static std::string Export(const std::string& db, kartei::Format f, bool marked = false) {
        const std::string path = dir_name() + "/out." + (f == kartei::Format::Csv ? "csv" : "json");
        kartei::Output out(path);
        kartei::ExportCards(db, f, marked, out);
        return ReadFile(path);
    }
    static std::string dir_name() { return fs::current_path().string(); }

    // Imports the bytes as a file; gives the outcome and collects the refusals.
    kartei::ImportOutcome Import(std::string_view bytes, kartei::Format f, const std::string& db,
                                 bool force = false) {
        // Clearing first lets a test import several times and still count just the refusals of the
        // latest run.
        refusals.clear();
        // The fixed names are why expected refusals start with "in.csv: " or "in.json: ". The
        // input file stays in the folder after the import, and the search for leftovers allows for
        // it.
        const std::string path = f == kartei::Format::Csv ? "in.csv" : "in.json";
        WriteFile(path, bytes);
        return kartei::ImportFile(path, path, f, db, force,
                                  [this](const std::string& s) { refusals.push_back(s); });
    }

    // Joins card, mark and count file into one string so that a single comparison covers the whole
    // database. The card file comes first because one test cuts it off again at the first "|",
    // which works as long as no card byte equals that character. It is also called with the mark
    // file deleted.
    std::string Files(const std::string& db) {
        return ReadFile(db) + "|" + ReadFile(store::MarkFileName(db)) + "|" +
               ReadFile(store::CountFileName(db));
    }

    kttest::TempDir dir;
    // Filled by the callback that Import passes on, in the order the importer reports.
    std::vector<std::string> refusals;
};

// ------------------------------------------------------------ round trip

TEST_F(Kartei, ExportThenImportGivesByteIdenticalFiles) {
    // Cards 1 and 4 are marked, so both values of the mark pass through both formats.
    kttest::MakeDatabase("AUTOS.KTD", TrickyCards(), {1, 0, 0, 1, 0});
    for (kartei::Format f : {kartei::Format::Csv, kartei::Format::Json}) {
        const std::string text = Export("AUTOS.KTD", f);
        // Only the card file goes; on the second round NEU.MAR and NEU.DAT of the first format
        // still lie there, and the import has to replace them. On the first round nothing exists
        // yet, which remove_all accepts without an error.
        fs::remove_all("NEU.KTD");
        auto r = Import(text, f, "NEU.KTD", true);
        ASSERT_EQ(r.status, kartei::ImportOutcome::Done) << (refusals.empty() ? "" : refusals[0]);
        EXPECT_EQ(r.cards, 5);
        EXPECT_EQ(ReadFile("NEU.KTD"), ReadFile("AUTOS.KTD"));
        EXPECT_EQ(ReadFile("NEU.MAR"), ReadFile("AUTOS.MAR"));
        EXPECT_EQ(ReadFile("NEU.DAT"), ReadFile("AUTOS.DAT"));
        // Comparing the second export as well shows that text to database to text is stable, not
        // just database to text to database.
        EXPECT_EQ(Export("NEU.KTD", f), text);
    }
}

// The example is copied next to the test's own files, so the distribution folder is only read.
TEST_F(Kartei, TheShippedExampleSurvivesTheRoundTrip) {
    for (const char* ext : {"KTD", "DAT", "MAR"})
        fs::copy_file(std::string(KT_DIST_DIR) + "/KARTOTEK." + ext,
                      std::string("KARTOTEK.") + ext);
    const std::string csv = Export("KARTOTEK.KTD", kartei::Format::Csv);
    ASSERT_EQ(Import(csv, kartei::Format::Csv, "ZWEI.KTD").status, kartei::ImportOutcome::Done);
    EXPECT_EQ(Files("ZWEI.KTD"), Files("KARTOTEK.KTD"));
}

// A database the program's own commands wrote (new cards, an edit, marks)
// comes back byte for byte. A delete leaves the old last slot behind the
// count: check names it in a note, and the round trip keeps every card,
// mark and the count while the slots behind the last card are not carried.
TEST_F(Kartei, RoundTripOfADatabaseMadeByTheProgramsCommands) {
    std::vector<store::CardRecord> cards = TrickyCards();
    // Each card is appended behind the previous one under its index from 0, so the database comes
    // into being through the first call and no MakeDatabase is involved.
    for (int i = 0; i < 5; ++i) store::AddCard("EIGEN.KTD", i, cards[i]);
    cards[2].Set(store::Hersteller, Cp("Märklin"));
    // The field held 27 characters and now holds 4. For the comparison byte for byte to succeed,
    // the 23 bytes behind the new text must have become zero; otherwise check would also note them
    // as filler.
    cards[3].Set(store::Bezeichnung, "kurz");  // shorter than before
    store::ReplaceCard("EIGEN.KTD", 2, cards[2]);
    store::ReplaceCard("EIGEN.KTD", 3, cards[3]);
    // Indexes count from 0, so these two calls mark cards 2 and 5 as the messages and exports
    // number them.
    store::SetMark("EIGEN.KTD", 1, 1);
    store::SetMark("EIGEN.KTD", 4, 1);
    std::vector<std::string> notes;
    // Hands back the number of problems and leaves the notes in the variable outside, overwritten
    // by each call. A reported problem fails the test with its own text, which says more than the
    // bare count would.
    auto check = [&](const std::string& db) {
        auto r = kartei::CheckDatabase(db, [](const std::string& p) { ADD_FAILURE() << p; });
        notes = r.notes;
        return r.problems;
    };
    ASSERT_EQ(check("EIGEN.KTD"), 0);
    // notes[0] is evaluated only when the expectation fails, and then there is at least one note.
    // The status assertions elsewhere ask refusals.empty() first because an import can fail
    // without having reported a refusal.
    EXPECT_TRUE(notes.empty()) << notes[0];
    for (kartei::Format f : {kartei::Format::Csv, kartei::Format::Json}) {
        ASSERT_EQ(Import(Export("EIGEN.KTD", f), f, "NEU.KTD", true).status,
                  kartei::ImportOutcome::Done);
        EXPECT_EQ(Files("NEU.KTD"), Files("EIGEN.KTD"));
    }

    // Five cards become four while both files keep their length. That leaves 5 * 1024 - 4 * 1024 =
    // 1024 bytes behind the last card in the card file and one record of 128 bytes in the mark
    // file, the figures expected in the notes.
    store::DeleteCard("EIGEN.KTD", 1, 4);
    ASSERT_EQ(check("EIGEN.KTD"), 0);
    const std::string tail =
        " Bytes hinter der letzten Karte (etwa Reste gelöschter Karten) – ohne Bedeutung für die "
        "Karten; export und import übernehmen sie nicht.";
    EXPECT_EQ(notes, (std::vector<std::string>{"Kartendatei EIGEN.KTD: 1024" + tail,
                                               "Markierungsdatei EIGEN.MAR: 128" + tail}));
    for (kartei::Format f : {kartei::Format::Csv, kartei::Format::Json}) {
        const std::string text = Export("EIGEN.KTD", f);
        ASSERT_EQ(Import(text, f, "NEU.KTD", true).status, kartei::ImportOutcome::Done);
        // Every byte up to the last card's slot and record.
        EXPECT_EQ(ReadFile("NEU.KTD"), ReadFile("EIGEN.KTD").substr(0, 4 * store::kSlotSize));
        // The mark file is cut the same way, to four records. The count file needs no cut, because
        // the delete has already written the new number.
        EXPECT_EQ(ReadFile("NEU.MAR"), ReadFile("EIGEN.MAR").substr(0, 4 * store::kMarkRecordSize));
        EXPECT_EQ(ReadFile("NEU.DAT"), ReadFile("EIGEN.DAT"));
        EXPECT_EQ(check("NEU.KTD"), 0);
        EXPECT_TRUE(notes.empty());
        EXPECT_EQ(Export("NEU.KTD", f), text);
    }
}

// Bytes without meaning that no export can carry: filler that is not zero
// (behind a field's text, behind byte 465, behind the mark word), records
// behind the last card and a count written another way. Check names each
// in a note and stays sound; export and import keep every meaningful byte,
// and a second round trip changes nothing.
TEST_F(Kartei, LeftoversAreNotedAndTheRoundTripKeepsEveryMeaningfulByte) {
    std::vector<store::CardRecord> cards = kttest::NumberedCards(3);
    kttest::MakeDatabase("ALT.KTD", cards, {1, 0, 1});
    std::string ktd = ReadFile("ALT.KTD"), mar = ReadFile("ALT.MAR");
    // The offset points at the field's length byte. "Karte 0" takes the seven bytes after it, so
    // byte 20 lies behind the text but still inside the 27 characters the field can hold.
    ktd[store::kLayout[store::Bezeichnung].offset + 20] = 'x';  // card 1: behind "Karte 0"
    // Byte 2 * 1024 + 900 of the file, in the part of the third slot that belongs to no field.
    ktd[2 * store::kSlotSize + 900] = 7;                        // card 3: behind byte 465
    // The mark word is the first two bytes of a 128-byte record, so byte 50 of the second record
    // does not change the mark.
    mar[store::kMarkRecordSize + 50] = 1;                       // card 2: behind its mark word
    mar += std::string(store::kMarkRecordSize, '\0');           // a record behind the last card
    WriteFile("ALT.KTD", ktd);
    WriteFile("ALT.MAR", mar);
    // A leading blank and no line end: the number is still read as 2, that is three cards, but the
    // bytes differ from what the program would write.
    WriteFile("ALT.DAT", " 2");
    auto r = kartei::CheckDatabase("ALT.KTD", [](const std::string& p) { ADD_FAILURE() << p; });
    EXPECT_EQ(r.problems, 0);
    const std::string tail =
        " – ohne Bedeutung für die Karten; export und import übernehmen sie nicht.";
    // The order is part of the expectation: first what concerns a whole file, then the filler in
    // the cards, then the filler in the marks. The filler of cards 1 and 3 shares one note, which
    // gives the number of cards and the first one.
    EXPECT_EQ(
        r.notes,
        (std::vector<std::string>{
            "Markierungsdatei ALT.MAR: 128 Bytes hinter der letzten Karte (etwa Reste gelöschter "
            "Karten)" +
                tail,
            "Zähldatei ALT.DAT ist anders geschrieben als »2« und CR LF" + tail,
            "Füllbytes ungleich 0 hinter dem Text eines Feldes oder hinter Byte 465 in 2 Karten "
            "(zuerst Karte 1)" +
                tail,
            "Füllbytes ungleich 0 hinter dem Markierungswort bei 1 Karte (zuerst Karte 2)" + tail,
        }));
    // The notes change no exit status.
    std::string err;
    EXPECT_EQ(RunKartei("check ALT", &err), 0) << err;
    EXPECT_NE(err.find("kartei: Hinweis: Zähldatei ALT.DAT ist anders"), std::string::npos) << err;

    for (kartei::Format f : {kartei::Format::Csv, kartei::Format::Json}) {
        const std::string text = Export("ALT.KTD", f);
        ASSERT_EQ(Import(text, f, "NEU.KTD", true).status, kartei::ImportOutcome::Done);
        // Whole files cannot be compared here, since the old one contains filler that the import
        // leaves out. Text by text and mark by mark, the two must agree.
        for (int n = 0; n < 3; ++n) {
            store::CardRecord back = store::ReadCardSlot("NEU.KTD", n);
            for (int i = 0; i < store::kFieldCount; ++i)
                EXPECT_EQ(back.Get(static_cast<store::Field>(i)),
                          cards[n].Get(static_cast<store::Field>(i)));
            EXPECT_EQ(store::ReadMark("NEU.KTD", n), store::ReadMark("ALT.KTD", n));
        }
        // The new files are in their normal form: exactly three slots, the count with CR LF, and
        // nothing left for check to note.
        EXPECT_EQ(ReadFile("NEU.KTD").size(), 3u * store::kSlotSize);
        EXPECT_EQ(ReadFile("NEU.DAT"), "2\r\n");
        EXPECT_TRUE(kartei::CheckDatabase("NEU.KTD", [](const std::string&) {}).notes.empty());
        // A fixed point from the first import on.
        const std::string first = Files("NEU.KTD");
        // The export has been read into memory in full before the import starts, so the database
        // can be replaced by its own text.
        ASSERT_EQ(Import(Export("NEU.KTD", f), f, "NEU.KTD", true).status,
                  kartei::ImportOutcome::Done);
        EXPECT_EQ(Files("NEU.KTD"), first);
        EXPECT_EQ(Export("NEU.KTD", f), text);
    }
}

TEST_F(Kartei, CsvAndJsonBytesOfOneCard) {
    std::vector<store::CardRecord> cards(1);
    cards[0].Set(store::ModellNr, "A,1");
    cards[0].Set(store::Bezeichnung, Cp("Sattelzug \"Groß\""));
    kttest::MakeDatabase("A.KTD", cards, {1});
    // The header names 22 columns and Bezeichnung is the fifth, so 17 empty fields follow it, each
    // showing up as one comma.
    const std::string empties = std::string(17, ',');
    // Quotes appear just where the content needs them: around "A,1" for its comma and around the
    // Bezeichnung for its own quotes, which are doubled. Empty fields stay bare, and lines end
    // with CR LF.
    EXPECT_EQ(Export("A.KTD", kartei::Format::Csv),
              "Nr,Markiert,Modell-Nr,Kennung,Bezeichnung,Baujahr,Antrieb,Motorleistung,Getriebe,"
              "Maßstab,Länge,Breite,Farbe,Technische Daten 1,Technische Daten 2,Technische Daten 3,"
              "Technische Daten 4,Technische Daten 5,Technische Daten 6,Hersteller,Katalog-Nr,"
              "Ersatzteile\r\n"
              "1,ja,\"A,1\",,\"Sattelzug \"\"Groß\"\"\"" +
                  empties + "\r\n");
    const std::string json = Export("A.KTD", kartei::Format::Json);
    // JSON puts each card on a line of its own, indented by two blanks. Nr is a number, while the
    // mark and the fields are texts, and the quotes inside a text get a backslash.
    EXPECT_TRUE(
        json.starts_with("[\n  {\"Nr\": 1, \"Markiert\": \"ja\", \"Modell-Nr\": \"A,1\", "
                         "\"Kennung\": \"\", \"Bezei"))
        << json;
    EXPECT_NE(json.find("\"Bezeichnung\": \"Sattelzug \\\"Groß\\\"\""), std::string::npos) << json;
    EXPECT_TRUE(json.ends_with("\"Ersatzteile\": \"\"}\n]\n")) << json;
}

// Cards at their longest spelling (every byte a control character, six
// bytes in JSON) fill more than the room a part starts with: the room grows
// and no card is cut or doubled.
TEST_F(Kartei, FullCardsOutgrowThePartsRoom) {
    std::vector<store::CardRecord> cards(1500);
    // The byte is 1 + (n + f) % 8, so it runs from 1 to 8: card 7 has 8 in its first field, card 8
    // starts again at 1. Neighbouring cards and fields therefore differ, and a card that is cut or
    // comes twice changes the result. Zero, tab and line feed stay out of it.
    for (std::size_t n = 0; n < cards.size(); ++n)
        for (int f = 0; f < store::kFieldCount; ++f)
            cards[n].Set(static_cast<store::Field>(f),
                         std::string(static_cast<std::size_t>(store::kLayout[f].maxLength),
                                     static_cast<char>(1 + (n + f) % 8)));
    kttest::MakeDatabase("A.KTD", cards, std::vector<int>(cards.size(), 1));
    // The expected text is put together in one go, card after card, with the same functions that
    // spell a single card. The test thus watches how parts are joined; how one card is spelled is
    // pinned by the test before it.
    std::string csv, json = "[";
    kartei::AppendCsvHeader(csv);
    for (std::size_t n = 0; n < cards.size(); ++n) {
        const uint8_t* rec = cards[n].raw.data();
        kartei::AppendCsvCard(csv, static_cast<int32_t>(n), rec, true);
        // AppendJsonCard writes the bare object, so the separators are added here: a comma and
        // line end before each card except the first.
        json += n ? ",\n  " : "\n  ";
        kartei::AppendJsonCard(json, static_cast<int32_t>(n), rec, true);
    }
    json += "\n]\n";
    // Guards the premise of the test. With shorter fields or fewer cards the text could fit into
    // the starting room, and the comparison would pass without any growth.
    ASSERT_GT(json.size(), std::size_t{2} << 20);
    EXPECT_EQ(Export("A.KTD", kartei::Format::Csv), csv);
    EXPECT_EQ(Export("A.KTD", kartei::Format::Json), json);
}

TEST_F(Kartei, MarkedOnlyKeepsTheCardNumbers) {
    // The third card has mark word 2, which counts as not marked. Marked are the cards 2 and 4,
    // with the texts M1 and M3 because NumberedCards counts from 0.
    kttest::MakeDatabase("A.KTD", kttest::NumberedCards(4), {0, 1, 2, 1});
    const std::string csv = Export("A.KTD", kartei::Format::Csv, true);
    // The leading line end ties the match to the start of a row, so a 2 somewhere else in the text
    // cannot satisfy it. A renumbered export would give 1 and 2 here instead of 2 and 4.
    EXPECT_NE(csv.find("\r\n2,ja,M1,"), std::string::npos);
    EXPECT_NE(csv.find("\r\n4,ja,M3,"), std::string::npos);
    EXPECT_EQ(csv.find(",M2,"), std::string::npos) << "mark word 2 is not marked";
    EXPECT_EQ(Export("A.KTD", kartei::Format::Json, true).find("\"Nr\": 1,"), std::string::npos);
}

TEST_F(Kartei, EmptyDatabaseExportsHeaderOrEmptyList) {
    // The count file holds the index of the last card, so -1 means no card at all. Neither a card
    // file nor a mark file exists, and both exports must manage without them.
    WriteFile("LEER.DAT", "-1\r\n");
    EXPECT_EQ(Export("LEER.KTD", kartei::Format::Json), "[]\n");
    const std::string csv = Export("LEER.KTD", kartei::Format::Csv);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1);
    // A header without rows is valid input and makes an empty database, whereas a file without a
    // header is refused.
    ASSERT_EQ(Import(csv, kartei::Format::Csv, "NEU.KTD").status, kartei::ImportOutcome::Done);
    EXPECT_EQ(ReadFile("NEU.DAT"), "-1\r\n");
}

// ------------------------------------------------------------ import

TEST_F(Kartei, ImportTakesColumnsByNameInAnyOrderAndMarkiertMayBeMissing) {
    // LF and CR LF are mixed within one file, and both end a row. The first row is sound, yet the
    // refusal of the second one stops the whole import.
    auto r = Import("Hersteller,Bezeichnung\nWiking,Käfer\r\n\"Rübsam, Söhne\",\"Bus\n\"\n",
                    kartei::Format::Csv, "A.KTD");
    // The second row's Bezeichnung holds a line end, which no field can.
    ASSERT_EQ(r.status, kartei::ImportOutcome::Refused);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0],
              "in.csv: Zeile 3, Spalte 2 (Bezeichnung): das Zeichen U+000A gibt es in Codepage 437 "
              "nicht");

    // The Nr column is known but has no effect on the place of a card: 99 ends up as the first
    // card, at index 0. Without a Markiert column the mark becomes 0.
    r = Import("Hersteller,Bezeichnung,Nr\nWiking,Käfer,99\n", kartei::Format::Csv, "A.KTD");
    ASSERT_EQ(r.status, kartei::ImportOutcome::Done);
    store::CardRecord c = store::ReadCardSlot("A.KTD", 0);
    EXPECT_EQ(c.Get(store::Hersteller), "Wiking");
    EXPECT_EQ(c.Get(store::Bezeichnung), Cp("Käfer"));
    EXPECT_EQ(store::ReadMark("A.KTD", 0), 0);
    EXPECT_EQ(store::ReadLastCard("A.KTD"), 0);
}

TEST_F(Kartei, RefusedRowsNameLineColumnAndFieldAndWriteNothing) {
    struct Case {
        kartei::Format format;
        std::string input;
        std::string refusal;
    };
    // One character more than the 27 that Bezeichnung holds, so the limit itself is tested and not
    // just some long text.
    const std::string tooLong(28, 'x');
    // Places in JSON follow a pattern. A bad value is named at the opening quote of its key; an
    // object in the wrong place at the character behind its brace; and input that breaks off at
    // one past its end, as in the 17 characters of the unclosed list that give Zeichen 18. For an
    // unknown column the place is the key itself. Lines and characters count from 1.
    const std::vector<Case> cases = {
        {kartei::Format::Csv, "Nr,Bezeichnung\n1,ok\n2," + tooLong + "\n",
         "in.csv: Zeile 3, Spalte 2 (Bezeichnung): Text mit 28 Zeichen, das Feld fasst höchstens "
         "27"},
        {kartei::Format::Csv, "Modell-Nr,Farbe\n1,rot\n2,\"preis 5 €\"\n",
         "in.csv: Zeile 3, Spalte 2 (Farbe): das Zeichen U+20AC »€« gibt es in Codepage 437 nicht"},
        {kartei::Format::Csv, "Nr,Bezeichnung,Preis\n1,a,2\n",
         "in.csv: Zeile 1, Spalte 3: unbekannte Spalte »Preis«"},
        {kartei::Format::Csv, "Bezeichnung,Bezeichnung\n",
         "in.csv: Zeile 1, Spalte 2: Spalte »Bezeichnung« steht zweimal in der Kopfzeile"},
        {kartei::Format::Csv, "Markiert,Kennung\nvielleicht,x\n",
         "in.csv: Zeile 2, Spalte 1 (Markiert): »vielleicht« ist weder »ja« noch »nein«"},
        {kartei::Format::Csv, "Kennung,Farbe\na,b,c\n",
         "in.csv: Zeile 2: 3 Spalten, die Kopfzeile hat 2"},
        {kartei::Format::Csv, "Kennung\n\"offen\n",
         "in.csv: Zeile 2, Zeichen 1: das Anführungszeichen wird nicht geschlossen"},
        {kartei::Format::Csv, "Kennung\nab\"c\n",
         "in.csv: Zeile 2, Zeichen 3: Anführungszeichen mitten in einem Feld ohne "
         "Anführungszeichen"},
        {kartei::Format::Csv, "",
         "in.csv: die Datei ist leer; erwartet wird mindestens die Kopfzeile"},
        {kartei::Format::Json, "[\n {\"Baujahr\": \"1965\"},\n {\"Baujahr\": \"19650\"}\n]",
         "in.json: Zeile 3, Zeichen 3, Feld Baujahr: Text mit 5 Zeichen, das Feld fasst höchstens "
         "4"},
        {kartei::Format::Json, "[{\"Farbe\": \"rot\",\n  \"Preis\": 3}]",
         "in.json: Zeile 2, Zeichen 3: unbekannte Spalte »Preis«"},
        {kartei::Format::Json, "[{\"Farbe\": {\"a\": 1}}]",
         "in.json: Zeile 1, Zeichen 13: ein Objekt an dieser Stelle; erwartet wird eine Liste von "
         "Objekten mit Texten"},
        {kartei::Format::Json, "{\"Farbe\": \"rot\"}",
         "in.json: Zeile 1, Zeichen 2: ein Objekt an dieser Stelle; erwartet wird eine Liste von "
         "Objekten mit Texten"},
        {kartei::Format::Json, "[{\"Farbe\": \"rot\"}",
         "in.json: Zeile 1, Zeichen 18: kein gültiges JSON"},
        {kartei::Format::Json, "[{\"Markiert\": \"ja\", \"Farbe\": true}]",
         "in.json: Zeile 1, Zeichen 21, Feld Farbe: ein Wahrheitswert statt eines Textes"},
    };
    // All cases use the same target name without force, so a database left by one case would be
    // found by the checks after it or turn the next import into Exists.
    for (const Case& c : cases) {
        auto r = Import(c.input, c.format, "A.KTD");
        EXPECT_EQ(r.status, kartei::ImportOutcome::Refused) << c.input;
        ASSERT_FALSE(refusals.empty()) << c.input;
        // Only the beginning is compared, so an expected text may leave off the details at the end
        // of a message.
        EXPECT_EQ(refusals[0].substr(0, c.refusal.size()), c.refusal) << c.input;
        for (const char* f : {"A.KTD", "A.MAR", "A.DAT"})
            EXPECT_FALSE(kttest::Exists(f)) << c.input;
        // Looks through the whole folder, so temporary files of an import that was given up would
        // also be found.
        for (const auto& e : fs::directory_iterator("."))
            EXPECT_TRUE(e.path().filename().string().starts_with("in."))
                << e.path() << " left by " << c.input;
    }
}

TEST_F(Kartei, JsonReadsEveryEscapeSpacingAndPlainValue) {
    // Spacing of every kind, the short escapes, \u with both cases of hex,
    // a surrogate pair, numbers, null and true as texts.
    const std::string json =
        "\xEF\xBB\xBF [\r\n\t{ \"Nr\" : 7 ,\"Markiert\":true, \"Farbe\" : \"\\u00e4\\u00DF "
        "\\\"q\\\" \\\\ \\/\",\n"
        "  \"Baujahr\": 1965, \"Kennung\": -1.5e+3, \"Antrieb\": null, \"Getriebe\": \"\\t\"} ,\n"
        "{}, {\"Markiert\": false, \"Ersatzteile\": \"\\u263a\"}\n]\n ";
    auto r = Import(json, kartei::Format::Json, "A.KTD");
    ASSERT_EQ(r.status, kartei::ImportOutcome::Refused);
    // The tab reads as a tab, which no field can hold: refused where its key stands.
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0],
              "in.json: Zeile 3, Zeichen 57, Feld Getriebe: das Zeichen U+0009 gibt es in Codepage "
              "437 nicht");

    std::string ok = json;
    // Exchanges the four characters quote, backslash, t, quote for an empty text. The rest of the
    // input stays as it was, so the success that follows also shows that the tab alone caused the
    // refusal.
    ok.replace(ok.find("\"\\t\""), 4, "\"\"");
    r = Import(ok, kartei::Format::Json, "A.KTD");
    ASSERT_EQ(r.status, kartei::ImportOutcome::Done) << (refusals.empty() ? "" : refusals[0]);
    // The empty object between the other two counts as a card with every field empty and no mark.
    ASSERT_EQ(r.cards, 3);
    store::CardRecord c = store::ReadCardSlot("A.KTD", 0);
    EXPECT_EQ(c.Get(store::Farbe), Cp("äß \"q\" \\ /"));
    EXPECT_EQ(c.Get(store::Baujahr), "1965");
    // A number is taken over as it is spelled, not calculated: -1.5e+3 does not become -1500. null
    // turns into an empty text.
    EXPECT_EQ(c.Get(store::Kennung), "-1.5e+3");
    EXPECT_EQ(c.Get(store::Antrieb), "");
    // Markiert accepts true and false as well as "ja" and "nein", whereas a truth value in a text
    // field is refused.
    EXPECT_EQ(store::ReadMark("A.KTD", 0), 1);
    EXPECT_EQ(store::ReadMark("A.KTD", 2), 0);
    // U+263A has a place in the code page, as byte 1, so the escape arrives as that single byte.
    EXPECT_EQ(store::ReadCardSlot("A.KTD", 2).Get(store::Ersatzteile), "\x01");

    // A surrogate pair makes one character (outside the code page here).
    r = Import("[{\"Kennung\": \"\\ud83d\\uDE00\"}]", kartei::Format::Json, "B.KTD");
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0],
              "in.json: Zeile 1, Zeichen 3, Feld Kennung: das Zeichen U+1F600 »😀« gibt es in "
              "Codepage 437 nicht");
}

TEST_F(Kartei, JsonNamesAreKnownHoweverTheyAreWritten) {
    // Names as export writes them, in its order; the next one written with
    // escapes; names that only begin like the next one.
    auto r = Import(
        "[{\"Nr\": 1, \"Markiert\": \"ja\", \"Modell-N\\u0072\": \"A\", \"Kennung\": \"K\", "
        "\"Ma\\u00dfstab\": \"1:43\"},\n{\"Nr\": 2, \"Modell-Nr\": \"B\"}]",
        kartei::Format::Json, "A.KTD");
    ASSERT_EQ(r.status, kartei::ImportOutcome::Done) << (refusals.empty() ? "" : refusals[0]);
    store::CardRecord c = store::ReadCardSlot("A.KTD", 0);
    EXPECT_EQ(c.Get(store::ModellNr), "A");
    EXPECT_EQ(c.Get(store::Kennung), "K");
    EXPECT_EQ(c.Get(store::Massstab), "1:43");
    EXPECT_EQ(store::ReadCardSlot("A.KTD", 1).Get(store::ModellNr), "B");

    // Each name stands where an export has Modell-Nr: one is longer, one shorter, and one ends in
    // an escaped quote. Comparing only the common beginning, or taking the escaped quote for the
    // end of the name, would accept them.
    for (const char* name : {"Modell-Nr2", "Modell-N", "Modell-Nr\\\""}) {
        refusals.clear();
        r = Import(std::string("[{\"Nr\": 1, \"Markiert\": \"ja\", \"") + name + "\": \"A\"}]",
                   kartei::Format::Json, "B.KTD");
        EXPECT_EQ(r.status, kartei::ImportOutcome::Refused) << name;
        ASSERT_EQ(refusals.size(), 1u) << name;
        EXPECT_NE(refusals[0].find("unbekannte Spalte"), std::string::npos) << refusals[0];
    }
}

TEST_F(Kartei, MalformedJsonIsNamedAtItsPlace) {
    // The place is the first character that cannot be right: the q behind the backslash, the g
    // among the hex digits, the 1 after a leading 0. A bad surrogate is noticed once its six
    // characters are read, so the place is the one behind them. Characters count, not bytes: with
    // "ä" before it, the stray x is still number 18. A second Nr is let through, a second Farbe is
    // not.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[{\"Farbe\": \"a\\qb\"}]",
         "Zeile 1, Zeichen 15: kein gültiges JSON (unbekannte Escape-Folge \\q)"},
        {"[{\"Farbe\": \"\\udc00\"}]",
         "Zeile 1, Zeichen 19: kein gültiges JSON (\\uDC00 ist die zweite Hälfte"},
        {"[{\"Farbe\": \"\\ud800x\"}]",
         "Zeile 1, Zeichen 19: kein gültiges JSON (auf \\uD800 folgt nicht"},
        {"[{\"Farbe\": \"\\u00g0\"}]",
         "Zeile 1, Zeichen 17: kein gültiges JSON (nach \\u folgen nicht vier"},
        {"[{\"Farbe\": \"a\nb\"}]",
         "Zeile 1, Zeichen 14: kein gültiges JSON (ein Steuerzeichen (0x0A)"},
        {"[{\"Farbe\": \"a\" \"Kennung\": \"b\"}]",
         "Zeile 1, Zeichen 16: kein gültiges JSON (erwartet wird »,« oder »}«"},
        {"[{\"Farbe\" \"a\"}]", "Zeile 1, Zeichen 11: kein gültiges JSON (erwartet wird »:«"},
        {"[{\"Farbe\": tru}]",
         "Zeile 1, Zeichen 15: kein gültiges JSON (unerwartetes Zeichen: »}«)"},
        {"[{\"Farbe\": 01}]",
         "Zeile 1, Zeichen 13: kein gültiges JSON (erwartet wird »,« oder »}«, nicht »1«)"},
        {"[{\"Farbe\": \"a\"},\n]",
         "Zeile 2, Zeichen 1: kein gültiges JSON (unerwartetes Zeichen: »]«)"},
        {"[{\"Farbe\": \"ä\"}] x",
         "Zeile 1, Zeichen 18: kein gültiges JSON (nach dem Ende der Liste folgt noch »x«)"},
        {"[{\"Farbe\": \"a",
         "Zeile 1, Zeichen 14: kein gültiges JSON (die Datei endet mitten in einem Text)"},
        {"  ", "Zeile 1, Zeichen 3: kein gültiges JSON (die Datei enthält keinen Wert)"},
        {"[[1]]", "Zeile 1, Zeichen 3: eine Liste an dieser Stelle"},
        {"[\"a\"]", "Zeile 1, Zeichen 3: ein einzelner Wert"},
        {"[{\"Nr\": 1, \"Nr\": 2, \"Farbe\": \"a\", \"Farbe\": \"b\"}]",
         "Zeile 1, Zeichen 35: Spalte »Farbe« steht zweimal im Objekt"},
    };
    for (const auto& [input, refusal] : cases) {
        auto r = Import(input, kartei::Format::Json, "A.KTD");
        EXPECT_EQ(r.status, kartei::ImportOutcome::Refused) << input;
        // Exactly one refusal: once the syntax is broken, reading ends. Rows with wrong contents
        // are different, there the import goes on and collects further refusals.
        ASSERT_EQ(refusals.size(), 1u) << input;
        // "in.json: " has 9 characters; together with the expected text that is the part compared.
        EXPECT_EQ(refusals[0].substr(0, 9 + refusal.size()), "in.json: " + refusal) << input;
        EXPECT_FALSE(kttest::Exists("A.KTD")) << input;
    }
}

// Files larger than a read block: values, escapes and the places named in
// refusals come out the same wherever a block ends.
TEST_F(Kartei, LargeFilesReadTheSameAcrossBlocks) {
    std::string json = "[", csv = "Kennung,Bezeichnung\r\n";
    const int rows = 40000;
    for (int i = 0; i < rows; ++i) {
        // The padding runs from 0 to 22 characters, so rows differ in length and block ends meet
        // them at changing places. The longest Bezeichnung is ä, a quote and 22 x, 24 characters
        // in all, within the limit of 27.
        const std::string pad(static_cast<std::size_t>(i % 23), 'x');
        json += "\n {\"Kennung\": \"" + std::to_string(i) + "\", \"Bezeichnung\": \"\\u00e4\\\"" +
                pad + "\"},";
        csv += std::to_string(i) + ",\"ä\"\"" + pad + "\"\r\n";
    }
    json += "\n {\"Kennung\": \"zu lang fuer Kennung\"}\n]";
    csv += "zu lang fuer Kennung,\r\n";
    // Keeps the test honest: the input has to be longer than a block for its edges to matter.
    ASSERT_GT(json.size(), 2u << 20);
    auto r = Import(json, kartei::Format::Json, "A.KTD");
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0],
              "in.json: Zeile " + std::to_string(rows + 2) +
                  ", Zeichen 3, Feld Kennung: Text mit 20 Zeichen, das Feld fasst höchstens 12");
    r = Import(csv, kartei::Format::Csv, "A.KTD");
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0],
              "in.csv: Zeile " + std::to_string(rows + 2) +
                  ", Spalte 1 (Kennung): Text mit 20 Zeichen, das Feld fasst höchstens 12");

    for (kartei::Format f : {kartei::Format::Json, kartei::Format::Csv}) {
        std::string text = f == kartei::Format::Json ? json : csv;
        // Cuts off the faulty last row and keeps the sound ones. In JSON the cut starts at the
        // comma before it, because a comma before the closing bracket would be an error of its
        // own; the bracket is then put back.
        text.erase(text.rfind(f == kartei::Format::Json ? ",\n {\"Kennung\": \"zu" : "zu lang"));
        if (f == kartei::Format::Json) text += "\n]";
        fs::remove_all("B.KTD");
        r = Import(text, f, "B.KTD", true);
        ASSERT_EQ(r.status, kartei::ImportOutcome::Done) << (refusals.empty() ? "" : refusals[0]);
        ASSERT_EQ(r.cards, rows);
        // A sample from the start, the middle and the end. A lost or doubled row would shift the
        // numbers in Kennung, and i % 23 checks the length of the padding along with it.
        for (int i : {0, 1, 25000, rows - 1}) {
            store::CardRecord c = store::ReadCardSlot("B.KTD", i);
            EXPECT_EQ(c.Get(store::Kennung), std::to_string(i));
            EXPECT_EQ(c.Get(store::Bezeichnung),
                      Cp("ä\"") + std::string(static_cast<std::size_t>(i % 23), 'x'));
        }
    }
}

TEST_F(Kartei, EveryRefusalIsReportedNotOnlyTheFirst) {
    auto r = Import("Baujahr,Kennung\n12345,a\nok,b\n99999,c\n", kartei::Format::Csv, "A.KTD");
    EXPECT_EQ(r.refusals, 2);
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_NE(refusals[1].find("Zeile 4, Spalte 1 (Baujahr)"), std::string::npos);
}

TEST_F(Kartei, MoreCardsThanADatabaseHoldsAreRefused) {
    std::string csv = "Kennung\r\n";
    for (int i = 0; i < store::kMaxCardNumber + 2; ++i) csv += "k\r\n";
    auto r = Import(csv, kartei::Format::Csv, "A.KTD");
    EXPECT_EQ(r.status, kartei::ImportOutcome::Refused);
    // The limit is reported once and not again for what might follow.
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0],
              "in.csv: Zeile 200003: mehr als 200.001 Karten; eine Kartei fasst höchstens 200.001 "
              "Karten");
    EXPECT_FALSE(kttest::Exists("A.KTD"));
}

TEST_F(Kartei, AnExistingDatabaseIsReplacedOnlyWithForceAndOnlyWhenComplete) {
    kttest::MakeDatabase("ALT.KTD", kttest::NumberedCards(3), {1, 0, 1});
    const std::string before = Files("ALT.KTD");
    // The name is given in small letters and still has to find ALT.KTD. If it did not, the import
    // would create a second database beside it instead of answering Exists.
    EXPECT_EQ(Import("Kennung\nneu\n", kartei::Format::Csv, "alt.ktd").status,
              kartei::ImportOutcome::Exists);
    EXPECT_EQ(Files("ALT.KTD"), before);
    // The second row has 13 characters for a field of 12. The first row is sound, so this also
    // shows that rows are not written into the old database as they are read.
    EXPECT_EQ(
        Import("Kennung\nneu\n" + std::string(13, 'x') + "\n", kartei::Format::Csv, "alt.ktd", true)
            .status,
        kartei::ImportOutcome::Refused);
    EXPECT_EQ(Files("ALT.KTD"), before) << "a refused import leaves the old database";
    {
        // A writer of the database's folder (ktmain running a command).
        host::FolderLock held = store::TryLockForWriting("ALT.KTD");
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(Import("Kennung\nneu\n", kartei::Format::Csv, "ALT.KTD", true).status,
                  kartei::ImportOutcome::Locked);
        EXPECT_EQ(Files("ALT.KTD"), before);
    }
    ASSERT_EQ(Import("Kennung\nneu\n", kartei::Format::Csv, "ALT.KTD", true).status,
              kartei::ImportOutcome::Done);
    EXPECT_EQ(store::ReadLastCard("ALT.KTD"), 0);
    EXPECT_EQ(store::ReadCardSlot("ALT.KTD", 0).Get(store::Kennung), "neu");
    // One slot is left of three: the old file is replaced, not overwritten from its start, or two
    // old cards would remain behind the new one.
    EXPECT_EQ(ReadFile("ALT.KTD").size(), 1024u);
}

TEST(KarteiText, Cp437ConversionBothWays) {
    std::string out;
    char32_t bad = 0;
    ASSERT_TRUE(cp437::ToCp437("Maßstab ½ █ ☺", out, bad));
    // 13 bytes for 13 characters, although the UTF-8 text is longer. The strict direction accepts
    // ☺ as byte 1, a value that is a control character in ASCII.
    EXPECT_EQ(out, std::string("Ma\xe1stab \xab \xdb \x01", 13));
    std::string back;
    cp437::AppendUtf8(back, out, cp437::Zero::Keep);
    EXPECT_EQ(back, "Maßstab ½ █ ☺");
    out.clear();
    EXPECT_FALSE(cp437::ToCp437("ab\xff", out, bad));
    // A byte that is not valid UTF-8 is reported as U+FFFD, so the caller has a character to name
    // in a refusal.
    EXPECT_EQ(bad, 0xFFFDu);
    out.clear();
    EXPECT_FALSE(cp437::ToCp437("x\ty", out, bad)) << "a tab is no character of a field";
    EXPECT_EQ(bad, 0x9u);
    // A zero byte comes back as itself from an export, as a blank on screen.
    const std::string zero("a\0\x81", 3);
    back.clear();
    cp437::AppendUtf8(back, zero, cp437::Zero::Keep);
    EXPECT_EQ(back, std::string("a\0ü", 4));
    EXPECT_EQ(cp437::ToUtf8(zero), "a ü");
    out.clear();
    ASSERT_TRUE(cp437::ToCp437(back, out, bad));
    EXPECT_EQ(out, zero);
    // Every byte's glyph comes back as the byte, both ways; what the strict
    // direction refuses, the lenient one writes as "?".
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string utf8 = cp437::ToUtf8(one);
        out.clear();
        EXPECT_TRUE(cp437::ToCp437(utf8, out, bad) && out == one) << b;
        EXPECT_EQ(cp437::FromUtf8(utf8), one) << b;
    }
    // The tab, the invalid byte and the euro sign each become one "?", so the length in characters
    // is kept.
    EXPECT_EQ(cp437::FromUtf8("x\ty\xff€"), "x?y??");
}

// ------------------------------------------------------------ check and repair

struct Damage {
    // Besides labelling failures, this text is compared below to recognise the case without a mark
    // file, so rewording that entry changes the test.
    const char* what;
    // Runs in the current folder after the sound files have been written there.
    std::function<void()> apply;
    std::vector<std::string> problems;
    std::vector<std::string> changes;
};

// Adds nothing to the fixture; it gives the tests of check and repair a suite name of their own to
// be selected by.
class KarteiRepair : public Kartei {};

TEST_F(KarteiRepair, EachDamageIsReportedMendedAndTheSecondCheckIsClean) {
    // Overwrites bytes in place, so the file keeps its length; one that is too short is first
    // filled up with zeros to reach the spot.
    auto patch = [](const char* file, long off, std::string bytes) {
        std::string s = ReadFile(file);
        if (s.size() < off + bytes.size()) s.resize(off + bytes.size(), '\0');
        s.replace(off, bytes.size(), bytes);
        WriteFile(file, s);
    };
    // Repair trusts the files more than the count: 5 means six cards, four exist, so the count
    // becomes 3 and both problems go with that one change. A mark file of 257 bytes has one byte
    // of its third record, too little for the word, so marks 3 and 4 are missing. Length byte 80
    // becomes 24, because the three zeros at the end are not text. Bytes 02 01 read low byte first
    // are 258. Check is called with "a.ktd", so the missing file is named a.MAR.
    const std::vector<Damage> damages = {
        {"count not a number",
         [] { WriteFile("A.DAT", "zwei\r\n"); },
         {"Zähldatei A.DAT: keine ganze Zahl am Anfang"},
         {"Zähldatei A.DAT: ohne Zahl → 3 (letzte vorhandene Karte; 4 Karten)"}},
        {"count above capacity",
         [] { WriteFile("A.DAT", "300000\r\n"); },
         {"Zähldatei A.DAT: 300000 liegt außerhalb von -1 bis 200000 (letzte Karte)"},
         {"Zähldatei A.DAT: 300000 → 3 (letzte vorhandene Karte; 4 Karten)"}},
        {"count beyond the card file",
         [] { WriteFile("A.DAT", "5\r\n"); },
         {"Kartendatei A.KTD zu kurz: Karten 5 bis 6 fehlen",
          "Markierungsdatei A.MAR zu kurz: Markierung für Karten 5 bis 6 fehlt"},
         {"Zähldatei A.DAT: 5 → 3 (letzte vorhandene Karte; 4 Karten)"}},
        {"mark file short",
         [] { fs::resize_file("A.MAR", 128 * 2 + 1); },
         {"Markierungsdatei A.MAR zu kurz: Markierung für Karten 3 bis 4 fehlt"},
         {"Markierungsdatei A.MAR: Karten 3 bis 4 erhalten die Markierung 0"}},
        {"mark file missing",
         [] { fs::remove("A.MAR"); },
         {"Markierungsdatei a.MAR fehlt: Markierung für Karten 1 bis 4 fehlt"},
         {"Markierungsdatei A.MAR: Karten 1 bis 4 erhalten die Markierung 0"}},
        {"length byte above the maximum",
         [&] {
             // Bezeichnung of card 2 (offset 26): 27 characters, the last three zero bytes.
             patch("A.KTD", 1024 + 26,
                   std::string(1, '\x50') + std::string(24, 'Q') + std::string(3, '\0'));
         },
         {"Karte 2, Feld Bezeichnung: Längenbyte 80 über dem Höchstwert 27"},
         {"Karte 2, Feld Bezeichnung: Längenbyte 80 → 24"}},
        {"mark word other than 0 and 1",
         [&] { patch("A.MAR", 3 * 128, std::string("\x02\x01", 2)); },
         {"Karte 4: Markierungswort 258 ist weder 0 noch 1"},
         {"Karte 4: Markierungswort 258 → 0"}},
    };
    for (const Damage& d : damages) {
        // Backup folders of the previous case lie here too, so whole trees have to go, not just
        // files.
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        kttest::MakeDatabase("A.KTD", kttest::NumberedCards(4), {1, 0, 1, 0});
        d.apply();
        // Taken after the damage and before the check, it serves twice: to show that check wrote
        // nothing, and as the content the backup must have.
        const std::string damaged = Files("A.KTD");
        std::vector<std::string> problems;
        auto r =
            kartei::CheckDatabase("a.ktd", [&](const std::string& s) { problems.push_back(s); });
        EXPECT_EQ(problems, d.problems) << d.what;
        EXPECT_EQ(r.problems, static_cast<int64_t>(d.problems.size()));
        EXPECT_EQ(Files("A.KTD"), damaged) << "check never writes: " << d.what;

        std::vector<std::string> changes;
        auto rep =
            kartei::RepairDatabase("A.KTD", [&](const std::string& s) { changes.push_back(s); });
        EXPECT_EQ(changes, d.changes) << d.what;
        ASSERT_FALSE(rep.backupDir.empty());
        EXPECT_EQ(rep.backupDir.find("A-Sicherung-"), 0u);
        for (const char* f : {"A.KTD", "A.MAR", "A.DAT"}) {
            // The backup holds the files as repair found them. One that was missing cannot be in
            // it, even though repair creates it anew.
            const bool removed =
                std::string(d.what) == "mark file missing" && std::string(f) == "A.MAR";
            EXPECT_EQ(kttest::Exists(rep.backupDir + "/" + f), !removed) << d.what << " " << f;
        }
        // Up to the first separator, damaged is the card file. The backup has to carry the damaged
        // bytes, not the mended ones.
        EXPECT_EQ(ReadFile(rep.backupDir + "/A.KTD"), damaged.substr(0, damaged.find('|')));
        std::vector<std::string> again;
        EXPECT_EQ(kartei::CheckDatabase("A.KTD", [&](const std::string& s) { again.push_back(s); })
                      .problems,
                  0)
            << d.what << ": " << (again.empty() ? "" : again[0]);
        // No card with bytes was lost: the four cards keep their texts.
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(store::ReadCardSlot("A.KTD", n).Get(store::ModellNr), "M" + std::to_string(n))
                << d.what;
    }
}

// A large card file is read in parts side by side: what each part finds
// must come out as one reading in card order would give it.
TEST_F(KarteiRepair, ALargeDatabaseIsReportedInCardOrderWhereverItsFaultsLie) {
    // The files are written directly instead of through MakeDatabase. All zeros mean 40000 empty,
    // unmarked cards, so whatever check finds comes from the bytes set below.
    constexpr int kCards = 40000;
    std::string cards(static_cast<std::size_t>(kCards) * 1024, '\0');
    std::string marks(static_cast<std::size_t>(kCards) * 128, '\0');
    const int bez = store::kLayout[store::Bezeichnung].offset;
    auto slot = [&](int n) { return static_cast<std::size_t>(n) * 1024; };
    auto mark = [&](int n) { return static_cast<std::size_t>(n) * 128; };
    // The three wrong length bytes lie near the start, in the middle and in the very last card, so
    // that they fall far apart in the file. 28 is the smallest value that is too high.
    cards[slot(1) + bez] = '\x50';       // 80
    cards[slot(12000) + bez] = '\x1c';   // 28
    cards[slot(39999) + bez] = '\xff';   // 255
    // Neither this byte nor the one behind the empty text touches a field's content, so both must
    // turn up in the notes and not among the problems.
    cards[slot(20000) + 700] = 'x';      // filler behind the record
    cards[slot(30000) + bez + 1] = 'X';  // behind an empty text
    // The word is signed: 02 00 is 2, FF FF is -1. Neither counts as marked, which leaves the
    // three cards set to 1 below.
    marks[mark(5)] = '\x02';
    marks[mark(33333)] = '\xff';
    marks[mark(33333) + 1] = '\xff';
    for (int n : {7, 25000, 39998}) marks[mark(n)] = '\x01';
    marks[mark(35000) + 5] = '\x01';
    WriteFile("G.KTD", cards);
    WriteFile("G.MAR", marks);
    WriteFile("G.DAT", "39999\r\n");

    std::vector<std::string> problems;
    auto r = kartei::CheckDatabase("G.KTD", [&](const std::string& s) { problems.push_back(s); });
    // All faults of the card file come before those of the mark file, each group by rising card
    // number. Card 6 therefore follows card 40000. Messages count from 1, the indexes above from
    // 0.
    const std::vector<std::string> expected = {
        "Karte 2, Feld Bezeichnung: Längenbyte 80 über dem Höchstwert 27",
        "Karte 12001, Feld Bezeichnung: Längenbyte 28 über dem Höchstwert 27",
        "Karte 40000, Feld Bezeichnung: Längenbyte 255 über dem Höchstwert 27",
        "Karte 6: Markierungswort 2 ist weder 0 noch 1",
        "Karte 33334: Markierungswort -1 ist weder 0 noch 1",
    };
    EXPECT_EQ(problems, expected);
    EXPECT_EQ(r.problems, 5);
    EXPECT_EQ(r.cards, kCards);
    EXPECT_EQ(r.marked, 3);
    const std::string lost =
        " – ohne Bedeutung für die Karten; export und import übernehmen sie nicht.";
    EXPECT_EQ(
        r.notes,
        (std::vector<std::string>{
            "Füllbytes ungleich 0 hinter dem Text eines Feldes oder hinter Byte 465 in 2 Karten "
            "(zuerst Karte 20001)" +
                lost,
            "Füllbytes ungleich 0 hinter dem Markierungswort bei 1 Karte (zuerst Karte 35001)" +
                lost}));

    // A sound one of the same size: nothing but its figures.
    cards.assign(cards.size(), '\0');
    marks.assign(marks.size(), '\0');
    WriteFile("G.KTD", cards);
    WriteFile("G.MAR", marks);
    auto sound = kartei::CheckDatabase("G.KTD", [](const std::string& p) { ADD_FAILURE() << p; });
    EXPECT_EQ(sound.problems, 0);
    EXPECT_EQ(sound.marked, 0);
    EXPECT_TRUE(sound.notes.empty());
}

TEST_F(KarteiRepair, SoundDatabaseIsLeftAloneAndABackupNeverOverwritesAnOlderOne) {
    kttest::MakeDatabase("A.KTD", kttest::NumberedCards(2));
    const std::string before = Files("A.KTD");
    auto r = kartei::RepairDatabase("A.KTD", [](const std::string&) {});
    // An empty folder name tells that nothing needed mending and no backup was made.
    EXPECT_TRUE(r.backupDir.empty());
    EXPECT_EQ(Files("A.KTD"), before);

    WriteFile("A.DAT", "7\r\n");
    auto first = kartei::RepairDatabase("A.KTD", [](const std::string&) {});
    // The second repair follows at once, so the two may fall into the same second. The folder
    // names must differ even then, and each backup must keep the count it was made for.
    WriteFile("A.DAT", "9\r\n");
    auto second = kartei::RepairDatabase("A.KTD", [](const std::string&) {});
    ASSERT_FALSE(first.backupDir.empty());
    EXPECT_NE(first.backupDir, second.backupDir);
    EXPECT_EQ(ReadFile(first.backupDir + "/A.DAT"), "7\r\n");
    EXPECT_EQ(ReadFile(second.backupDir + "/A.DAT"), "9\r\n");
}

TEST_F(KarteiRepair, MissingDatabaseIsAFileError) {
    // A database that is not there cannot be checked, so this is an exception and not a reported
    // problem. The program shows the same difference with status 2 instead of 1.
    EXPECT_THROW(kartei::CheckDatabase("NICHTDA.KTD", [](const std::string&) {}),
                 kartei::FileError);
}

// ------------------------------------------------------------ list

TEST_F(Kartei, ListMatchesBytesExactlyAndFitsTheWidth) {
    std::vector<store::CardRecord> cards(3);
    // The field holds 27 characters of this text, up to "sehr". At 80 columns the list has 25 for
    // it: 24 characters and the ellipsis.
    cards[0].Set(store::Bezeichnung, "OmniBus Stadtlinie mit sehr langem Namen");
    cards[1].Set(store::Bezeichnung, "Omnibus");
    cards[2].Set(store::Bezeichnung, Cp("Bus für Überland"));
    cards[2].Set(store::Hersteller, Cp("Größe"));
    kttest::MakeDatabase("A.KTD", cards, {0, 0, 1});
    // The word is converted first, because the list compares it with the stored code page bytes.
    // The width is passed in, so the result does not depend on a terminal.
    auto list = [&](std::optional<store::Field> f, std::string word, bool marked, int width) {
        kartei::ListFilter filter{f, Cp(word), marked};
        kartei::Output out("list.txt");
        kartei::ListCards("A.KTD", filter, width, out);
        return ReadFile("list.txt");
    };
    const std::string bus = list(store::Bezeichnung, "Bus", false, 80);
    EXPECT_EQ(bus,
              "Nr Modell-Nr   Bezeichnung               Maßstab   Hersteller           Markiert\n"
              " 1             OmniBus Stadtlinie mit s…\n"
              " 3             Bus für Überland                    Größe                ja\n");
    const std::string lower = list(store::Bezeichnung, "bus", false, 80);
    EXPECT_EQ(lower.find(" 1 "), std::string::npos) << "case counts: OmniBus";
    EXPECT_NE(lower.find(" 2 "), std::string::npos) << "Omnibus";
    // The marked list must be the header plus the row of card 3. Its length is worked out from the
    // list above: from " 3 " to the end is the last row, up to the first line end is the header.
    // This holds because card 3 comes last there.
    EXPECT_EQ(list(std::nullopt, "", true, 80).size(),
              bus.size() - bus.find(" 3 ") + bus.find('\n') + 1);
    // A wide terminal shows every field whole.
    EXPECT_NE(list(std::nullopt, "", false, 120).find("OmniBus Stadtlinie mit sehr"),
              std::string::npos);
    // The empty word is in every field, as the search has it.
    EXPECT_EQ(list(store::Bezeichnung, "", false, 80), list(std::nullopt, "", false, 80));
    // Names are found without regard to capitals and with ss for ß, as well as in the spelling of
    // the headings. An unknown name gives no field.
    EXPECT_EQ(kartei::FieldByName("massstab"), store::Massstab);
    EXPECT_EQ(kartei::FieldByName("Katalog-Nr"), store::KatalogNr);
    EXPECT_FALSE(kartei::FieldByName("Preis"));
}

// Read in parts of three cards by several threads, a database gives the
// bytes it gives when read in one: across part edges, with marks, only the
// marked or the matching cards, and a short card file ends with the same
// read error after the same cards.
TEST_F(Kartei, ExportAndListReadInPartsGiveTheSameBytes) {
    auto cards = kttest::NumberedCards(40);
    std::vector<int> marks(40, 0);
    // With three cards to a part, edges lie between indexes 2 and 3 and between 5 and 6. Marks at
    // 2, 3 and 5 and matches at 6 and 7 sit right beside them.
    for (int i : {0, 2, 3, 5, 17, 39}) marks[i] = 1;
    std::vector<store::CardRecord> tricky = TrickyCards();
    // Puts the five special cards at indexes 4, 12, 20, 28 and 36, spread over different parts.
    for (int i = 0; i < 5; ++i) cards[static_cast<std::size_t>(i) * 8 + 4] = tricky[i];
    for (int i : {1, 6, 7, 30}) cards[i].Set(store::Bezeichnung, "Bus " + std::to_string(i));
    kttest::MakeDatabase("A.KTD", cards, marks);
    kttest::MakeDatabase("KURZ.KTD", cards, marks);
    // Leaves 25 whole cards and 200 bytes of the next, so reading fails in the middle of a card
    // and well behind the first part.
    std::filesystem::resize_file("KURZ.KTD", 25 * 1024 + 200);
    // Turns one run into a single string: the error code if there was one, the database's name,
    // and what had been written up to then. Comparing these strings covers the error and the cards
    // before it together.
    auto run = [&](const std::string& db, const std::function<void(kartei::Output&)>& fn) {
        kartei::Output out("out.txt");
        std::string result;
        try {
            fn(out);
        } catch (const host::DosError& e) {
            // The exception has cut the run short, so the output is closed before its file is read
            // back.
            out.Close();
            result = "error " + std::to_string(e.code()) + ": ";
        }
        return result + db + "\n" + ReadFile("out.txt");
    };
    // Seven results for each database: csv and json, each with all cards and with the marked ones,
    // then three lists. Index 0 is thus the full csv of A.KTD and index 7 that of KURZ.KTD, which
    // the last two checks rely on.
    auto all = [&] {
        std::vector<std::string> v;
        for (const char* db : {"A.KTD", "KURZ.KTD"}) {
            for (kartei::Format f : {kartei::Format::Csv, kartei::Format::Json})
                for (bool marked : {false, true})
                    v.push_back(run(
                        db, [&](kartei::Output& out) { kartei::ExportCards(db, f, marked, out); }));
            for (kartei::ListFilter filter :
                 {kartei::ListFilter{}, kartei::ListFilter{store::Bezeichnung, "Bus", false},
                  kartei::ListFilter{std::nullopt, "", true}})
                v.push_back(
                    run(db, [&](kartei::Output& out) { kartei::ListCards(db, filter, 80, out); }));
        }
        return v;
    };
    const std::vector<std::string> whole = all();
    // Three slots to a part. The setting holds for the whole process, so it is put back with 0
    // right after the second pass; otherwise later tests would read in tiny parts too.
    store::SetScanPartBytes(3 * 1024);
    const std::vector<std::string> parts = all();
    store::SetScanPartBytes(0);
    ASSERT_EQ(whole.size(), parts.size());
    for (std::size_t k = 0; k < whole.size(); ++k) EXPECT_EQ(parts[k], whole[k]) << k;
    // Two checks on the content itself, since equal strings alone would also come from two runs
    // that went wrong the same way: the last card is there, and the short file really gave error
    // 100.
    EXPECT_NE(whole[0].find("\r\n40,ja,"), std::string::npos);
    EXPECT_EQ(whole[7].rfind("error 100: KURZ.KTD", 0), 0u);
}

// ------------------------------------------------------------ the program

TEST_F(Kartei, ExitStatusesAndGermanMessages) {
    std::string err;
    EXPECT_EQ(RunKartei("--help", &err), 0);
    EXPECT_NE(err.find("Aufruf: kartei"), std::string::npos) << "help goes to standard error";
    EXPECT_EQ(ReadFile("out.txt"), "");
    EXPECT_EQ(RunKartei("export --help", &err), 0);
    EXPECT_NE(err.find("--marked"), std::string::npos);
    // The statuses tested here: 0 for success, 1 when the data is at fault, such as a refused row
    // or a damaged database, and 2 when the call cannot be carried out, such as a missing option,
    // file or format.
    EXPECT_EQ(RunKartei("", &err), 2);
    EXPECT_NE(err.find("Ein Befehl fehlt"), std::string::npos);
    EXPECT_EQ(RunKartei("export A --format xml", &err), 2);
    // A field without a word to look for is an incomplete call.
    EXPECT_EQ(RunKartei("list A --field Bezeichnung", &err), 2);
    EXPECT_EQ(RunKartei("check NICHTDA", &err), 2);
    EXPECT_NE(err.find("NICHTDA.KTD"), std::string::npos) << err;

    kttest::MakeDatabase("A.KTD", kttest::NumberedCards(2), {0, 1});
    EXPECT_EQ(RunKartei("check a", &err), 0);
    // Compared in full, so any additional note or progress text on standard error would fail the
    // test.
    EXPECT_EQ(err, "kartei: A.KTD: 2 Karten, 1 markiert – in Ordnung.\n");
    EXPECT_EQ(RunKartei("export A.ktd --format json -o x.json", &err), 0);
    // The format comes from the ending of the input file, so x.txt below leaves the program
    // without one.
    EXPECT_EQ(RunKartei("import x.json B", &err), 0);
    EXPECT_EQ(Files("B.KTD"), Files("A.KTD"));
    EXPECT_EQ(RunKartei("import x.json B", &err), 2) << "B exists";
    EXPECT_EQ(RunKartei("import x.txt C", &err), 2) << "no format";
    WriteFile("bad.csv", "Preis\n1\n");
    EXPECT_EQ(RunKartei("import bad.csv C", &err), 1);
    EXPECT_NE(err.find("kartei: bad.csv: Zeile 1, Spalte 1: unbekannte Spalte »Preis«"),
              std::string::npos)
        << err;
    // The last card would be number 6 while two exist: check reports it with status 1. Repair
    // gives 0 and checks once more itself, which is where the line with "Nachprüfung" comes from.
    WriteFile("A.DAT", "5\r\n");
    EXPECT_EQ(RunKartei("check A", &err), 1);
    EXPECT_EQ(RunKartei("repair A", &err), 0) << err;
    EXPECT_NE(err.find("Nachprüfung: A.KTD: 2 Karten, 1 markiert – in Ordnung."), std::string::npos)
        << err;
    // Piped: no progress bar, data only on standard output.
    EXPECT_EQ(RunKartei("list A", &err), 0);
    EXPECT_EQ(err, "kartei: 2 von 2 Karten.\n");
    EXPECT_EQ(ReadFile("out.txt").substr(0, 3), "Nr ");
    // An empty word is no search: the command says so, as the search's
    // dialog takes Enter on an empty word for no search at all.
    EXPECT_EQ(RunKartei("list A --field Bezeichnung --word ''", &err), 2);
    EXPECT_EQ(err, "kartei: Das Suchwort ist leer.\n");
}

TEST_F(Kartei, ADatabaseInAnotherFolderIsNamedWithItsPath) {
    // The dot in the folder's name is deliberate: whoever looks for the extension from the front
    // would cut the path at "sub/dir".
    fs::create_directories("sub/dir.x");
    kttest::MakeDatabase("sub/dir.x/AUTOS.KTD", kttest::NumberedCards(1));
    // MakeDatabase names the other files by the first dot: write them where they belong.
    WriteFile("sub/dir.x/AUTOS.DAT", "0\r\n");
    WriteFile("sub/dir.x/AUTOS.MAR", std::string(128, '\0'));
    std::string err;
    EXPECT_EQ(RunKartei("check sub/dir.x/autos", &err), 0) << err;
    EXPECT_EQ(RunKartei("export sub/dir.x/AUTOS -o a.csv", &err), 0) << err;
    EXPECT_TRUE(kttest::Exists("a.csv"))
        << "the output path is taken from where kartei was started";
}

}  // namespace
