// The shipped files: the distribution folder is complete, the example
// database keeps the store's rules and matches its readable source, and the
// text files are code page 437 with CR LF line ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "dist/tools/example_source.h"
#include "frame/version.h"
#include "install/install.h"
#include "store/store.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;
using kttest::ReadFile;

// Both macros come from the build and must expand to string literals. Shipped files are looked up
// under the first folder, the checked-in ones they are compared with under the second.
const std::string kDist = KT_DIST_DIR;
const std::string kSource = KT_SOURCE_DIR;

// A missing file is noted with EXPECT, since ASSERT needs a function that returns void. The read
// goes on after that, so a caller that indexes into the result has to check its size first.
std::string Shipped(std::string_view name) {
    std::string path = kDist + "/" + std::string(name);
    EXPECT_TRUE(fs::is_regular_file(path)) << path << " is missing: build the distribution folder";
    return ReadFile(path);
}

// --------------------------------------------------------- the folder

TEST(DistFolder, HoldsTheCopiedFilesAndTheInstallerOnly) {
    // The installer is added by hand beside the names of the copy list. Comparing sets makes the
    // directory order irrelevant and fails both ways: on a file that is absent and on a stray one.
    std::set<std::string> expected = {"install"};
    for (std::string_view name : inst::kCopyList) expected.insert(std::string(name));
    std::set<std::string> present;
    for (const auto& e : fs::directory_iterator(kDist))
        present.insert(e.path().filename().string());
    EXPECT_EQ(present, expected);

    for (std::string_view prog :
         {"install", "ktmain", "druck", "kartei", "kartotek", "l", "liesdoc"}) {
        std::string path = kDist + "/" + std::string(prog);
        // Existence has to be asked first: the status of a missing path carries perms::unknown,
        // whose bits include owner_exec, so the mask test alone would pass for a program that is
        // not there.
        EXPECT_TRUE(fs::exists(path) &&
                    (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none)
            << prog << " is not an executable file";
    }
}

// One version for the whole system, answered on standard output.
TEST(DistFolder, EveryProgramAnswersItsVersion) {
    kttest::TempDir dir;
    for (std::string_view prog : {"ktmain", "druck", "install", "kartei", "kartotek"}) {
        SCOPED_TRACE(prog);
        // Standard input is /dev/null so that a program which waits for a key meets the end of
        // file instead of hanging the test. The two outputs go to separate files because the error
        // output must stay empty.
        const std::string cmd =
            kDist + "/" + std::string(prog) + " --version >out.txt 2>err.txt </dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(ReadFile("out.txt"), std::string(frame::kVersionLine) + "\n");
        EXPECT_EQ(ReadFile("err.txt"), "");
    }
    EXPECT_EQ(std::string(frame::kVersionLine), "PX-KARTOTHEK " + std::string(frame::kVersion));
}

TEST(DistFolder, ShippedTextsAreTheCheckedInOnes) {
    for (std::string_view name :
         {"KARTOTEK.DOC", "KARTOTEK.HLP", "PROLIST.TXT", "kartotek", "l", "liesdoc"}) {
        SCOPED_TRACE(name);
        // Compared byte for byte, so a copy step that touched line ends or converted the character
        // set would show here.
        EXPECT_EQ(Shipped(name), ReadFile(kSource + "/dist/" + std::string(name)));
    }
}

// ------------------------------------------------ the example database

TEST(DistExample, KeepsTheStoreRules) {
    const std::string ktd = Shipped("KARTOTEK.KTD");
    const std::string mar = Shipped("KARTOTEK.MAR");
    // The count file holds the index of the last card, not the number of cards: 39 stands for 40
    // cards. Formatting the parsed value again must give the same bytes, which rules out a count
    // written in some other form.
    const int32_t lastCard = store::ParseCount(Shipped("KARTOTEK.DAT"));
    EXPECT_EQ(Shipped("KARTOTEK.DAT"), store::FormatCount(lastCard));
    const int cards = lastCard + 1;
    EXPECT_GE(cards, 40);
    EXPECT_LE(cards, 60);
    // ASSERT, because the loop below walks both buffers through raw pointers; with a wrong size it
    // would read past their ends.
    ASSERT_EQ(ktd.size(), static_cast<std::size_t>(cards) * store::kSlotSize);
    ASSERT_EQ(mar.size(), static_cast<std::size_t>(cards) * store::kMarkRecordSize);

    int marked = 0, umlauts = 0;
    const std::string german = "\x84\x94\x81\x8E\x99\x9A\xE1";  // äöüÄÖÜß
    for (int n = 0; n < cards; ++n) {
        SCOPED_TRACE(n);
        const auto* slot = reinterpret_cast<const uint8_t*>(ktd.data()) + n * store::kSlotSize;
        // A field is a length byte at its offset followed by the characters, so the text runs from
        // offset + 1 to offset + length. The length is checked against the layout before the loop
        // trusts it as a bound.
        for (int f = 0; f < store::kFieldCount; ++f) {
            const store::FieldLayout& l = store::kLayout[f];
            ASSERT_LE(slot[l.offset], l.maxLength) << "field " << f;
            for (int i = 1; i <= slot[l.offset]; ++i) {
                uint8_t c = slot[l.offset + i];
                // The byte is unsigned here; as a signed char an umlaut from 0x80 up would be
                // negative and fail the comparison. What is ruled out are the control characters
                // below the blank.
                EXPECT_GE(c, 0x20) << "field " << f;
                if (german.find(static_cast<char>(c)) != std::string::npos) ++umlauts;
            }
        }
        EXPECT_FALSE(store::DecodeCard(slot).Get(store::Bezeichnung).empty());
        const int16_t word = store::DecodeMark(reinterpret_cast<const uint8_t*>(mar.data()) +
                                               n * store::kMarkRecordSize);
        EXPECT_TRUE(word == 0 || word == 1) << word;
        marked += word == 1;
    }
    // At least one card is marked and at least one is not, so the example has something to show
    // for the marked lists as well as for the difference from the full ones.
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, cards);
    EXPECT_GT(umlauts, 0);
}

TEST(DistExample, MatchesItsReadableSource) {
    example::Parsed parsed = example::Parse(ReadFile(kSource + "/dist/example/kartotek.txt"));
    ASSERT_EQ(parsed.error, "");
    const std::string ktd = Shipped("KARTOTEK.KTD");
    const std::string mar = Shipped("KARTOTEK.MAR");
    ASSERT_EQ(ktd.size(), parsed.cards.size() * store::kSlotSize);
    for (std::size_t n = 0; n < parsed.cards.size(); ++n) {
        SCOPED_TRACE(n);
        // The comparison covers kRecordSize bytes from the start of each slot, while the step from
        // card to card is kSlotSize. Bytes of a slot behind the record are therefore not compared
        // with the source.
        EXPECT_EQ(
            ktd.substr(n * store::kSlotSize, store::kRecordSize),
            std::string(parsed.cards[n].record.raw.begin(), parsed.cards[n].record.raw.end()));
        // Looks at the first byte of the mark record; that the whole word is 0 or 1 is checked in
        // KeepsTheStoreRules.
        EXPECT_EQ(mar[n * store::kMarkRecordSize], parsed.cards[n].marked ? 1 : 0);
    }
}

// ------------------------------------------- the example source reader

constexpr const char* kBlock =
    "ModellNr: H0-7\n"
    "Kennung: \n"
    "Bezeichnung: Kühlwagen Größe 2\n"
    "Baujahr: 1961\n"
    "Antrieb:\n"
    "Motorleistung: 90 PS\n"
    "Getriebe: 4-Gang\n"
    "Massstab: 1:87\n"
    "Laenge: 98\n"
    "Breite: 29,5\n"
    "Farbe: weiß\n"
    "Technik1: a\n"
    "Technik2: \n"
    "Technik3: \n"
    "Technik4: \n"
    "Technik5: \n"
    "Technik6: f\n"
    "Hersteller: Eulenbach\n"
    "KatalogNr: 12\n"
    "Ersatzteile: \n"
    "Gemerkt: ja\n";

TEST(DistExampleSource, ReadsCardsInCodePage437) {
    std::string text = std::string("# Kommentar\n#\n\n") + kBlock + "\n" + kBlock;
    // rfind hits the second block, so the first card stays marked and the second becomes unmarked;
    // 11 is the length of the text replaced.
    text.replace(text.rfind("Gemerkt: ja"), 11, "Gemerkt: nein");
    example::Parsed p = example::Parse(text);
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.cards.size(), 2u);
    const store::CardRecord& c = p.cards[0].record;
    // The literal is broken after \xE1 because a hex escape swallows every hex digit that follows:
    // the e of "Größe" would become part of the number.
    EXPECT_EQ(c.Get(store::Bezeichnung),
              "K\x81hlwagen Gr\x94\xE1"
              "e 2");
    EXPECT_EQ(c.Get(store::Farbe), "wei\xE1");
    // An empty value may be written with a blank after the colon, as for Kennung, or without one,
    // as for Antrieb.
    EXPECT_EQ(c.Get(store::Kennung), "");
    EXPECT_EQ(c.Get(store::Antrieb), "");
    EXPECT_EQ(c.Get(store::TechnischeDaten6), "f");
    EXPECT_EQ(c.Get(store::Ersatzteile), "");
    EXPECT_TRUE(p.cards[0].marked);
    EXPECT_FALSE(p.cards[1].marked);
    // CR LF line ends read the same.
    std::string crlf;
    for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    example::Parsed q = example::Parse(crlf);
    ASSERT_EQ(q.error, "");
    EXPECT_EQ(q.cards[0].record, c);
}

TEST(DistExampleSource, RefusesWhatBreaksTheRules) {
    // Changes the first match, which lies in the first block. If the text to change is not found,
    // replace throws on npos, so a case that no longer fits kBlock cannot pass unnoticed.
    auto edit = [](std::string from, std::string to) {
        std::string t = std::string("# x\n\n") + kBlock + "\n" + kBlock;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case {
        std::string what, text, error;
    } cases[] = {
        {"value over its maximum", edit("Baujahr: 1961", "Baujahr: 19612"),
         "line 6: Baujahr has 5 characters, at most 4"},
        {"umlauts count as one character",
         edit("Massstab: 1:87",
              "Massstab: "
              "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3"
              "\xA4"),
         "line 10: Massstab has 11 characters, at most 10"},
        {"character without a code page 437 form",
         edit("Farbe: wei\xC3\x9F", "Farbe: \xE2\x82\xAC"),
         "line 13: character \"\xE2\x82\xAC\" has no code page 437 form"},
        {"broken UTF-8", edit("Farbe: wei\xC3\x9F", "Farbe: \xC3"),
         "line 13: character \"\xC3\" has no code page 437 form"},
        {"tab in a value", edit("KatalogNr: 12", "KatalogNr: 1\t2"),
         "line 21: character \"\t\" has no code page 437 form"},
        {"keys out of order", edit("Baujahr: 1961\nAntrieb:", "Antrieb:\nBaujahr: 1961"),
         "line 6: expected \"Baujahr:\""},
        {"no blank after the colon", edit("Laenge: 98", "Laenge:98"),
         "line 11: a blank must follow \"Laenge:\""},
        {"mark neither ja nor nein", edit("Gemerkt: ja", "Gemerkt: vielleicht"),
         "line 23: Gemerkt must be ja or nein"},
        {"block too short", edit("Ersatzteile: \n", ""), "line 22: expected \"Ersatzteile:\""},
        {"no empty line after a block", edit("Gemerkt: ja\n\n", "Gemerkt: ja\n"),
         "line 24: an empty line must end the block"},
        {"two empty lines", edit("Gemerkt: ja\n\n", "Gemerkt: ja\n\n\n"),
         "line 25: one empty line between blocks, not more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        example::Parsed p = example::Parse(c.text);
        EXPECT_EQ(p.error, c.error);
        // An error inside the first block leaves no finished card; one found behind it, such as a
        // missing empty line, may leave that one card.
        EXPECT_TRUE(p.cards.size() <= 1);
    }
    example::Parsed cut = example::Parse(std::string(kBlock).substr(0, 25));
    EXPECT_EQ(cut.error, "line 3: block ends before \"Bezeichnung\"");
}

// ------------------------------------------------------- text files

// Byte offset of the first character of code page 437 beyond ASCII written
// in UTF-8, or npos. (Any lead byte followed by continuation bytes would be
// too strict: "─┐" is C4 BF in code page 437.)
std::size_t FirstUtf8Sequence(const std::string& s) {
    std::size_t first = std::string::npos;
    for (int b = 0x80; b <= 0xFF; ++b) {
        // Searches for the UTF-8 form of each of the 128 upper characters and keeps the lowest
        // hit. npos is the largest size_t, so a search without a hit never wins the comparison and
        // needs no case of its own.
        std::size_t at = s.find(cp437::EncodeUtf8(cp437::kToUnicode[b]));
        if (at < first) first = at;
    }
    return first;
}

TEST(DistTexts, ManualHelpAndListAreCodePage437WithCrLf) {
    for (std::string_view name : {"KARTOTEK.DOC", "KARTOTEK.HLP", "PROLIST.TXT"}) {
        SCOPED_TRACE(name);
        const std::string text = Shipped(name);
        ASSERT_FALSE(text.empty());
        std::size_t at = FirstUtf8Sequence(text);
        EXPECT_EQ(at, std::string::npos)
            << "UTF-8 near: " << text.substr(at == std::string::npos ? 0 : at, 20);
        std::size_t lines = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++lines;
                // Both halves of the pair are checked, LF looking back and CR looking ahead. A
                // doubled CR before an LF fails too, at the first CR.
                EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "LF without CR at byte " << i;
            } else if (text[i] == '\r') {
                EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n')
                    << "CR without LF at byte " << i;
            }
        }
        EXPECT_GT(lines, 0u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    }
    // German texts: the manual and the help file carry umlauts as CP437 bytes.
    for (std::string_view name : {"KARTOTEK.DOC", "KARTOTEK.HLP"}) {
        const std::string text = Shipped(name);
        // One of the four bytes for ä, ö, ü or ß is enough. PROLIST.TXT is left out of this loop,
        // so it may be plain ASCII.
        EXPECT_NE(text.find_first_of("\x84\x94\x81\xE1"), std::string::npos) << name;
    }
}

TEST(DistTexts, TheCheckerSeesUtf8) {
    EXPECT_EQ(FirstUtf8Sequence("abc\r\n"), std::string::npos);
    EXPECT_EQ(FirstUtf8Sequence("M\x81nchen \xE1"), std::string::npos);
    // Read as UTF-8, C4 BF would be U+013F, a letter that code page 437 lacks; it is not among the
    // forms searched for, so these line-drawing bytes pass.
    EXPECT_EQ(FirstUtf8Sequence("\xC4\xBF\xC4\xC4\xBF"), std::string::npos);  // ─┐──┐
    EXPECT_EQ(FirstUtf8Sequence("M\xC3\xBCnchen"), 1u);
    EXPECT_EQ(FirstUtf8Sequence("ab \xE2\x95\x94"), 3u);  // ╔
}

}  // namespace
