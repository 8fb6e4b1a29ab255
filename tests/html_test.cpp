// The catalogue page: counting for the charts, escaping, the data it embeds,
// the picture names and the scaling of pictures. What the page does in a
// browser is tested in tests/browser.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <sstream>

#include "harness.h"
#include "kartei/catalogue/catalogue.h"
#include "kartei/catalogue/page.h"
#include "kartei/catalogue/pictures/picture_cache.h"
#include "kartei/catalogue/pictures/pictures.h"
#include "pictures/jpeg.h"
#include "text/cp437.h"

using namespace kartei;
using kttest::TempDir;

namespace {

// Tests the catalogue page from its parts up to the finished HTML: counting into bars, reading
// cards from a database, matching picture files to cards, scaling pictures and caching them. Cards
// built in memory go through a card source into the page writer, and the tests then search the
// resulting string for exact pieces of markup and data. The rows and the picture sets are cut out
// of that string block by block, so their borders can be checked as well as their content.
// Pictures are generated on the spot, scaled, and measured by decoding the result. Tests that
// touch files work with relative paths in a temporary folder, and two of them point XDG_CACHE_HOME
// at a folder of their own and put it back at the end.
CatalogueCard Card(int nr, std::string massstab, std::string hersteller, std::string baujahr,
                   bool marked = false) {
    CatalogueCard c;
    c.nr = nr;
    c.marked = marked;
    c.fields[store::ModellNr] = "M" + std::to_string(nr);
    c.fields[store::Massstab] = std::move(massstab);
    c.fields[store::Hersteller] = std::move(hersteller);
    c.fields[store::Baujahr] = std::move(baujahr);
    return c;
}

// The source owns a copy of the cards and can be run repeatedly, giving the same cards in the same
// order each time. It ignores the pass, so the visitor gets whole cards even if only some fields
// were asked for.
CardSource Cards(std::vector<CatalogueCard> cards) {
    return [cards](const CardVisitor& visit, const CardPass&) {
        for (auto& c : cards) visit(c);
    };
}

// Reduces bars to label and count, so one comparison covers order, spelling and numbers. The apart
// flag is lost here and has to be checked on the bar itself.
std::vector<std::pair<std::string, int64_t>> Pairs(const std::vector<Bar>& bars) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (auto& b : bars) out.push_back({b.label, b.count});
    return out;
}

using P = std::vector<std::pair<std::string, int64_t>>;

// Writes a page without pictures into a string. The date is fixed, so the expected text does not
// depend on the day of the run.
std::string Page(const std::vector<CatalogueCard>& cards, std::string title = "AUTOS") {
    CatalogueInput in;
    in.title = std::move(title);
    in.date = "17.12.2026";
    in.cards = Cards(cards);
    std::ostringstream out;
    WriteCatalogue(in, out);
    return out.str();
}

// Where the rows' data starts: its element and its first block.
const std::string kDataStart = "<div id=\"daten\" hidden><!--";

// The texts of the blocks of the rows' data: the comments of its element,
// which holds nothing else.
std::vector<std::string> DataBlocks(const std::string& page) {
    // An empty result means either that the rows' element is missing or that a block has no end;
    // callers notice it through the number of blocks.
    std::vector<std::string> blocks;
    std::size_t at = page.find(kDataStart);
    if (at == std::string::npos) return blocks;
    at += kDataStart.size();
    for (;;) {
        std::size_t stop = page.find("-->", at);
        // A block that never closes discards the blocks found so far, so a torn page cannot pass
        // with its first part.
        if (stop == std::string::npos) return {};
        blocks.push_back(page.substr(at, stop - at));
        // Blocks follow each other without a gap: the seven characters are the end of one comment
        // and the start of the next. Anything else after the end means this was the last block.
        if (page.compare(stop, 7, "--><!--") != 0) break;
        at = stop + 7;
    }
    // Here at is still the start of the last block, so the search finds that block's end again.
    // The element has to close right there, with a line break after it.
    EXPECT_EQ(page.compare(page.find("-->", at), 10, "--></div>\n"), 0);
    return blocks;
}

// The texts of the blocks that start with the script element of `typeAndId`
// (its type, a quote and its id attribute up to the id's closing quote) and
// go on in the elements of that type right after it; `end` is where the
// last one's text ends.
std::vector<std::string> Blocks(const std::string& page, const std::string& typeAndId,
                                std::size_t* end = nullptr) {
    // The caller's text brings its own inner quotes: application/json" id="bilder becomes a
    // complete tag with type and id.
    const std::string first = "<script type=\"" + typeAndId + "\">";
    // The elements that continue the data have the type only, so the text is cut at its first
    // quote; application/json" id="bilder leaves application/json.
    const std::string next =
        "</script>\n<script type=\"" + typeAndId.substr(0, typeAndId.find('"')) + "\">";
    std::vector<std::string> blocks;
    std::size_t at = page.find(first);
    if (at == std::string::npos) return blocks;
    at += first.size();
    for (;;) {
        std::size_t stop = page.find("</script>", at);
        blocks.push_back(page.substr(at, stop - at));
        // Overwritten in each round, so after the loop it holds the end of the last block.
        if (end) *end = stop;
        if (page.compare(stop, next.size(), next) != 0) break;
        at = stop + next.size();
    }
    return blocks;
}

}  // namespace

// H0 and h0 fall together to 3 under the spelling seen first, ahead of 1:87 with 2, although 1:87
// came first.
TEST(CatalogueStats, ScalesByFrequencyGroupedWithoutCaseEmptyApart) {
    StatsCounter c;
    c.Add(Card(1, "1:87", "", ""));
    c.Add(Card(2, "H0", "", ""));
    c.Add(Card(3, "1:43", "", ""));
    c.Add(Card(4, "h0", "", ""));
    c.Add(Card(5, "1:87", "", ""));
    c.Add(Card(6, "", "", ""));
    c.Add(Card(7, "H0", "", ""));
    auto s = c.Finish();
    // Ties keep the order of first sight; a group keeps its first spelling.
    EXPECT_EQ(Pairs(s.scales), (P{{"H0", 3}, {"1:87", 2}, {"1:43", 1}, {"ohne Angabe", 1}}));
    // Pairs drops this flag, so it is checked here: the bar for cards without a scale is marked as
    // standing apart from the real values.
    EXPECT_TRUE(s.scales.back().apart);
}

TEST(CatalogueStats, FifteenMakersThenTheRestAsUebrige) {
    StatsCounter c;
    int nr = 0;
    // Maker k has 20 - k cards: 0 … 17, so three fall outside the first 15.
    for (int k = 0; k < 18; ++k)
        for (int i = 0; i < 20 - k; ++i) c.Add(Card(++nr, "", "Werk " + std::to_string(k), ""));
    // One card without a maker: it must get its own bar and not swell the rest.
    c.Add(Card(++nr, "", "", ""));
    auto s = c.Finish();
    // Fifteen makers, the rest and the cards without a maker make 17. It is an ASSERT because the
    // lines below index up to 16.
    ASSERT_EQ(s.makers.size(), 17u);
    EXPECT_EQ(s.makers[0].label, "Werk 0");
    EXPECT_EQ(s.makers[0].count, 20);
    EXPECT_EQ(s.makers[14].label, "Werk 14");
    EXPECT_EQ(s.makers[15].label, "übrige");
    // Werk 15, 16 and 17 have 20 - k cards, that is 5, 4 and 3. The sum of 12 is more than Werk 14
    // has with its 6, yet the bar stays behind the fifteen makers.
    EXPECT_EQ(s.makers[15].count, 5 + 4 + 3);
    EXPECT_EQ(s.makers[16].label, "ohne Angabe");
    EXPECT_EQ(s.makers[16].count, 1);
}

// A year is readable here with four digits, also after blanks. Two digits, a comma, a leading zero
// or the year 3000 give -1, just like an empty field.
TEST(CatalogueStats, DecadesInOrderAndUnreadableYearsApart) {
    struct Case {
        std::string text;
        int decade;
    } cases[] = {{"1958", 1950}, {"1950", 1950}, {"2009", 2000}, {"1899", 1890}, {"  1965", 1960},
                 {"", -1},       {"65", -1},     {"19,5", -1},   {"0958", -1},   {"3000", -1}};
    StatsCounter c;
    // Each text is checked twice: directly through DecadeOf and as a card in the counter. All
    // these cards have the number 1, so the total below also shows that the counter counts calls
    // and not distinct numbers.
    for (auto& k : cases) {
        EXPECT_EQ(DecadeOf(k.text), k.decade) << k.text;
        c.Add(Card(1, "", "", k.text));
    }
    // The only marked card; it also raises the 1950s from two (1958 and 1950) to three.
    c.Add(Card(2, "", "", "1951", true));
    auto s = c.Finish();
    // Decades run by time and not by frequency, unlike the scales and makers. Decades without
    // cards, such as the 1900s, get no bar. The five texts that gave -1 share the last bar, the
    // empty one among them.
    EXPECT_EQ(
        Pairs(s.decades),
        (P{{"1890er", 1}, {"1950er", 3}, {"1960er", 1}, {"2000er", 1}, {"ohne lesbares Jahr", 5}}));
    EXPECT_EQ(Pairs(s.markState), (P{{"markiert", 1}, {"nicht markiert", 10}}));
    EXPECT_EQ(s.cards, 11);
    EXPECT_EQ(s.marked, 1);
}

TEST(CatalogueHtml, DatabaseTextIsEscapedInHeaderChartsAndData) {
    // Markup goes into fields that reach different places: scale and maker become chart labels,
    // while the description is set below to a text that would close a script element.
    auto evil = Card(1, "<b>1:87</b>", "A&B \"Werk\"", "1960", true);
    evil.fields[store::Bezeichnung] = "</script><script>alert(1)</script> \"x\"";
    std::string page = Page({evil, Card(2, "1:87", "Werk", "1961")}, "<AUTO'S>");
    // The only script elements are the page's own three.
    std::smatch m;
    // Matches opening tags only, with or without attributes. An escaped tag does not match,
    // because its < is no longer there.
    std::regex open("<script[ >]");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(page.begin(), page.end(), open), std::sregex_iterator()),
        2)
        << "the script's facts with the first page's rows, and the script";
    // The card is also among the rows embedded for the first table page, which sit inside a script
    // element. A raw closing tag there would end that element early.
    EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
    std::size_t data = page.find(kDataStart);
    // The search starts at the rows' data, so the copy for the first table page cannot satisfy it.
    // In the data a character is escaped as a backslash and two hex digits: < is 3c, > is 3e and
    // the double quote is 22.
    EXPECT_NE(page.find("\\3c/script\\3e\\3cscript\\3ealert(1)\\3c/script\\3e \\22x\\22", data),
              std::string::npos);
    // Title and chart labels are ordinary HTML text, so they use entities instead of the backslash
    // form. The apostrophe is written by its number.
    EXPECT_NE(page.find("<title>Katalog &lt;AUTO&#39;S&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find(">&lt;b&gt;1:87&lt;/b&gt;</text>"), std::string::npos);
    EXPECT_NE(page.find(">A&amp;B &quot;Werk&quot;</text>"), std::string::npos);
    // Searched over the whole page: no place may hold the tag raw, whichever escaping applies
    // there.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST(CatalogueHtml, HeaderCountsAndOneDataStringPerCard) {
    auto a = Card(1, "1:87", "Werk", "1960", true);
    a.fields[store::Bezeichnung] = "Müller-Kipper";
    a.fields[store::Ersatzteile] = "Räder";
    auto b = Card(2, "1:87", "Werk", "1961");
    // Setting a field to the empty text must not lengthen the row; below, the row of card 2 ends
    // with its maker.
    b.fields[store::TechnischeDaten6] = "";
    std::string page = Page({a, b});
    // The numbers stand in elements with ids, so both the numbers and the markup around them are
    // fixed here. Only card 1 is marked.
    EXPECT_NE(
        page.find(
            "<span id=\"karten\">2</span> Karten, davon <span id=\"markiert\">1</span> markiert"),
        std::string::npos);
    EXPECT_NE(page.find("erstellt am <span id=\"datum\">17.12.2026</span>"), std::string::npos);
    // In quotes: number, mark, then the fields up to the last one that is not
    // empty, split by tabs; a line each.
    EXPECT_NE(page.find(kDataStart +
                        "\"1\t1\tM1\t\tMüller-Kipper\t1960\t\t\t\t1:87"
                        "\t\t\t\t\t\t\t\t\t\tWerk\t\tRäder\"\n"
                        "\"2\t\tM2\t\t\t1961\t\t\t\t1:87\t\t\t\t\t\t\t\t\t\tWerk\"\n--></div>"),
              std::string::npos);
    // Nothing is loaded from anywhere.
    EXPECT_EQ(page.find("src=\"http"), std::string::npos);
    // With no href at all, the page has neither style sheet links nor links to other pages.
    EXPECT_EQ(page.find("href="), std::string::npos);
    // The page's own content policy refuses every kind of load that it does not list separately.
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

// The order matters because a browser works through the page from top to bottom: the facts with
// the first rows, then the script that uses them, then the long data.
TEST(CatalogueHtml, FirstTablePageAheadOfTheScriptAndTheData) {
    std::vector<CatalogueCard> cards;
    // 150 cards are one and a half table pages of 100, so the preview has to stop in the middle of
    // the cards while the data goes on.
    for (int i = 0; i < 150; ++i) cards.push_back(Card(i + 1, "1:87", "Werk", "1960"));
    std::string page = Page(cards);
    std::size_t first = page.find("<script type=\"application/json\">{\"felder\":[\"Modell-Nr\",");
    std::size_t script = page.find("<script>\n");
    // The pattern joins the start of the element to the first row, so nothing may stand between
    // them.
    std::size_t data = page.find(kDataStart + "\"1\t\tM1\t");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(script, std::string::npos);
    ASSERT_NE(data, std::string::npos);
    // The ten characters are the closing tag and its line break; adding them to the position of
    // the tag gives the place where the script has to begin.
    EXPECT_EQ(page.find("</script>\n", first) + 10, script) << "the facts right before the script";
    EXPECT_LT(script, data);
    std::string block = page.substr(first, page.find("</script>", first) - first);
    EXPECT_NE(block.find("\"proSeite\":100,"), std::string::npos);
    EXPECT_NE(block.find("\"n\":150,\"vorschau\":{\"z\":\"\\\"1\\u0009\\u0009M1\\u0009"),
              std::string::npos);
    EXPECT_NE(block.find("\\\"100\\u0009\\u0009M100\\u0009"), std::string::npos);
    EXPECT_EQ(block.find("\\\"101\\u0009"), std::string::npos) << "one table page, no more";
    // The data runs to the last card and, by the search above, starts with the first. The first
    // hundred rows are therefore in the page twice.
    EXPECT_NE(page.find("\"150\t\tM150\t", data), std::string::npos);
}

TEST(CatalogueHtml, AnyFieldTextStaysInItsPartOfItsRow) {
    using namespace std::string_literals;
    // The text put into the field and the form it must have in the data. The backslash itself is
    // written as \5c, so a typed \3c becomes \5c3c and cannot be taken for an escaped <. Escaping
    // > is enough to break both --> and --!>, which would end the comment. Umlauts and & stay as
    // they are, since HTML does not decode entities inside comments.
    struct Case {
        std::string field, written;
    } cases[] = {
        {"a\tb", "a\\09b"},
        {"x\ny\r\nz", "x\\0ay\\0d\\0az"},
        {"nul\0und\x1f"s, "nul\\00und\\1f"},
        {"\\t \\3c \\", "\\5ct \\5c3c \\5c"},
        {"</SCRIPT ><!-- <script>", "\\3c/SCRIPT \\3e\\3c!-- \\3cscript\\3e"},
        {"a-->b --!> -", "a--\\3eb --!\\3e -"},
        {"\"quoted\" 'x'", "\\22quoted\\22 'x'"},
        {"Müller ☺ & ß", "Müller ☺ & ß"},
    };
    std::vector<CatalogueCard> cards;
    for (auto& c : cases) {
        // Numbers run from 1 in the order of the cases, which the check of the first part below
        // relies on.
        CatalogueCard card = Card(static_cast<int>(cards.size()) + 1, "", "", "");
        card.fields[store::Bezeichnung] = c.field;
        // Rows stop at the last field that is not empty. Filling the very last field forces each
        // row to its full length, so the number of parts can be compared.
        card.fields[store::Ersatzteile] = "Ende";
        cards.push_back(card);
    }
    std::string page = Page(cards);
    std::vector<std::string> blocks = DataBlocks(page);
    ASSERT_EQ(blocks.size(), 1u);
    const std::string& block = blocks[0];
    // Without these two characters no field text can open a tag or end the comment around the
    // block.
    EXPECT_EQ(block.find_first_of("<>"), std::string::npos);
    // A row per card, in quotes, with all its parts: no field text adds one.
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Quote and line break together mark the end of a row. This works because both characters
        // are escaped inside fields.
        std::size_t end = block.find("\"\n", at);
        ASSERT_NE(end, std::string::npos);
        // The closing quote is left out of the row, so the opening one at position 0 must be the
        // only quote in it.
        std::string row = block.substr(at, end - at);
        ASSERT_EQ(row[0], '"');
        EXPECT_EQ(row.find('"', 1), std::string::npos) << row;
        std::vector<std::string> parts;
        // Starts at 1 to step over the opening quote.
        std::size_t p = 1, q;
        while ((q = row.find('\t', p)) != std::string::npos)
            parts.push_back(row.substr(p, q - p)), p = q + 1;
        parts.push_back(row.substr(p));
        // Number and mark come before the fields, hence the 2. A raw tab from a field would make
        // one part more.
        ASSERT_EQ(parts.size(), 2u + store::kFieldCount) << row;
        EXPECT_EQ(parts[0], std::to_string(i + 1));
        EXPECT_EQ(parts[2 + store::Bezeichnung], cases[i].written) << cases[i].field;
        EXPECT_EQ(parts.back(), "Ende");
        // Steps over the closing quote and the line break to the start of the next row.
        at = end + 2;
    }
    // Nothing may follow the last row, not even a blank.
    EXPECT_EQ(at, block.size());
}

TEST(CatalogueHtml, ManyCardsComeInSeveralBlocksOfWholeRows) {
    std::vector<CatalogueCard> cards;
    for (int i = 0; i < 5000; ++i) {
        CatalogueCard card = Card(i + 1, "1:87", "Werk", "1960");
        // Tab, quote and angle brackets in each row make the written text longer than the field,
        // so the size limit below is tested on escaped text.
        card.fields[store::Bezeichnung] = "Wagen " + std::to_string(i + 1) + " \t\"<>";
        cards.push_back(card);
    }
    std::string page = Page(cards);
    // The first block carries the id; each further one follows right after.
    std::vector<std::string> blocks = DataBlocks(page);
    EXPECT_GT(blocks.size(), 2u);
    int expected = 1;
    for (const std::string& block : blocks) {
        // The limit applies to the text of a block as written, after escaping.
        EXPECT_LT(block.size(), 256u * 1024) << "a block of " << block.size() << " bytes";
        ASSERT_EQ(block.front(), '"');
        ASSERT_EQ(block.substr(block.size() - 2), "\"\n") << "a block ends with a whole row";
        // Each line break ends a row, since those in fields are escaped. The break at the very end
        // of the block leads p to the block's size and so ends the loop; the check above makes
        // sure that break is there.
        for (std::size_t p = 0; p < block.size(); p = block.find('\n', p) + 1) {
            // The number runs on across the blocks, so a row lost, doubled or swapped at a border
            // shows up at once. Only the start of the row up to the year is compared.
            std::string row = "\"" + std::to_string(expected) + "\t\tM" + std::to_string(expected) +
                              "\t\tWagen " + std::to_string(expected) + " \\09\\22\\3c\\3e\t1960";
            ASSERT_EQ(block.compare(p, row.size(), row), 0) << block.substr(p, 80);
            ++expected;
        }
    }
    // One past the last card, because the number is raised after each match.
    EXPECT_EQ(expected, 5001) << "every card once, in order";
}

TEST(CatalogueHtml, ChartsCarryEveryBarWithItsNumber) {
    std::vector<CatalogueCard> cards;
    // Only the first three cards are marked, which leaves 1234 - 3 = 1231 for the other bar.
    for (int i = 0; i < 1234; ++i) cards.push_back(Card(i + 1, "1:87", "Werk", "1960", i < 3));
    std::string page = Page(cards);
    // Pins the exact position of the first label: it ends at x 150, so the bars have to start to
    // the right of it.
    EXPECT_NE(page.find("<text class=\"name\" x=\"150\" y=\"16\" text-anchor=\"end\">1:87</text>"),
              std::string::npos);
    EXPECT_NE(page.find(">1.234</text></g>"), std::string::npos);  // German thousands
    EXPECT_NE(page.find(">nicht markiert</text>"), std::string::npos);
    EXPECT_NE(page.find(">1.231</text></g>"), std::string::npos);
}

TEST(CatalogueCards, ReadsCardsAndMarksOfADatabaseOrOnlyTheMarkedOnes) {
    TempDir dir;
    store::CardRecord a, b, c;
    // The text is split into two literals because a hex escape takes in all hex digits that
    // follow: written in one piece, the f and e of the next letters would be read as part of \x84.
    a.Set(store::Bezeichnung,
          "K\x84"
          "fer  ");  // CP437 ä, blanks at the end
    // Blanks on both sides, to show that reading trims the front as well as the end.
    b.Set(store::ModellNr, " 100-01 ");
    c.Set(store::Hersteller, "Werk");
    // The last list gives a mark value per card: 1 turns out as marked and 2 as not marked.
    kttest::MakeDatabase("AUTOS.KTD", {a, b, c}, {1, 2, 1});
    std::vector<std::pair<int, bool>> seen;
    std::vector<std::string> texts;
    auto visit = [&](const CatalogueCard& card) {
        seen.push_back({card.nr, card.marked});
        texts.push_back(card.fields[store::Bezeichnung] + "|" + card.fields[store::ModellNr] + "|" +
                        card.fields[store::Hersteller]);
    };
    // DatabaseCards only returns a source; the second pair of brackets runs it. A default pass
    // asks for whole cards.
    DatabaseCards("AUTOS.KTD", false)(visit, CardPass{});
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {3, true}}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Käfer||", "|100-01|", "||Werk"}));
    // A pass that asks for some fields: the first cards whole, then only those.
    texts.clear();
    // The first value is a mask with one bit per field, the second the number of cards to deliver
    // whole. Card 1 thus keeps its description, card 2 loses its model number, and card 3 keeps
    // the maker that was asked for.
    DatabaseCards("AUTOS.KTD", false)(visit, CardPass{1u << store::Hersteller, 1});
    EXPECT_EQ(texts, (std::vector<std::string>{"Käfer||", "||", "||Werk"}));
    seen.clear();
    // The name in small letters has to find the file in capitals. Cards keep their number in the
    // database when others are left out: the second one visited is still number 3.
    DatabaseCards("autos.ktd", true)(
        [&](const CatalogueCard& card) {
            seen.push_back({card.nr, card.marked});
        },
        CardPass{});
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, true}, {3, true}}));
}

// Two tables describe the same code page, one with finished UTF-8 and one with code points.
// Encoding the second must give the first, so a change to one has to be made in the other.
TEST(CatalogueCards, EveryCodePageByteToItsUtf8) {
    // The counter is an int, since a byte could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        const cp437::Utf8Char& u = cp437::kToUtf8[b];
        // The text is built from the stored length and not up to a closing zero.
        EXPECT_EQ(std::string(u.bytes, u.size), cp437::EncodeUtf8(cp437::kToUnicode[b])) << b;
    }
}

// Blanks at both ends go, those inside stay. Each character that is replaced gives one underscore,
// so five in a row give five. A number that is empty or only blanks gives an empty name, which
// means no picture.
TEST(CataloguePictures, NamesFromModellNr) {
    struct Case {
        std::string modellNr, name;
    } cases[] = {
        {"100-01", "100-01"}, {"  A 7 ", "A 7"},  {"12/34", "12_34"}, {"a:b*c?d", "a_b_c_d"},
        {"<\"|>\\", "_____"}, {"Käfer", "Käfer"}, {"", ""},           {"   ", ""},
    };
    for (auto& c : cases) EXPECT_EQ(PictureName(c.modellNr), c.name) << c.modellNr;
}

TEST(CataloguePictures, ViewsMatchedWithoutCaseInViewOrder) {
    // The files are added out of order on purpose, so the order of the views must come from the
    // index and not from the adding.
    PictureIndex idx;
    for (const char* f : {"100-01-3.JPG", "100-01.jpg", "100-01-2.png", "KÄFER.webp", "12_34.jpeg",
                          "100-01-10.jpg", "100-01-02.jpg", "waise.png"})
        idx.Add(std::filesystem::path("/b") / f);
    // The index hands out pointers to its own entries, so it has to outlive the lists; here only
    // the names are copied out.
    auto names = [](const std::vector<const PictureFile*>& v) {
        std::vector<std::string> out;
        for (auto* f : v) out.push_back(f->name);
        return out;
    };
    // "-02" is no view number: it belongs to a card numbered 100-01-02.
    EXPECT_EQ(
        names(idx.ViewsFor("100-01")),
        (std::vector<std::string>{"100-01.jpg", "100-01-2.png", "100-01-3.JPG", "100-01-10.jpg"}));
    // Case is also ignored for umlauts: the capital Ä in the file name matches the small one asked
    // for.
    EXPECT_EQ(names(idx.ViewsFor("käfer")), (std::vector<std::string>{"KÄFER.webp"}));
    // The slash is turned into an underscore before the comparison, as in PictureName.
    EXPECT_EQ(names(idx.ViewsFor("12/34")), (std::vector<std::string>{"12_34.jpeg"}));
    // The same file can serve twice: it is view 2 of 100-01 and the main picture of a card
    // numbered 100-01-2.
    EXPECT_EQ(names(idx.ViewsFor("100-01-2")), (std::vector<std::string>{"100-01-2.png"}));
    // A card without a model number must not pick up any file.
    EXPECT_TRUE(idx.ViewsFor("").empty());
    // The index remembers which files earlier ViewsFor calls returned, so Unused gives a useful
    // answer only after all cards have been asked for.
    EXPECT_EQ(names(idx.Unused()), (std::vector<std::string>{"100-01-02.jpg", "waise.png"}));
    EXPECT_TRUE(IsPictureFile("a.JPEG"));
    EXPECT_FALSE(IsPictureFile("a.gif"));
    // A bare ending without a dot and a name is not a picture.
    EXPECT_FALSE(IsPictureFile("jpg"));
}

TEST(CataloguePictures, FolderBesideTheDatabaseInAnyCase) {
    TempDir dir;
    std::filesystem::create_directory("autos.bilder");
    // The result has the folder's spelling on disk, not the one derived from the database name.
    EXPECT_EQ(FindPictureFolder("AUTOS.KTD"), std::filesystem::path("autos.bilder"));
    // An empty path stands for no folder, which is not an error.
    EXPECT_TRUE(FindPictureFolder("LKW.KTD").empty());
}

TEST(CataloguePictures, CheckNamesPicturesNoCardAsksFor) {
    TempDir dir;
    store::CardRecord a, b;
    a.Set(store::ModellNr, "100-01");
    b.Set(store::ModellNr, "ab/12");
    kttest::MakeDatabase("AUTOS.KTD", {a, b});
    // Has to run before the folder is created in the next step.
    EXPECT_TRUE(PicturesWithoutCard("AUTOS.KTD").empty()) << "no folder, nothing to say";
    std::filesystem::create_directory("autos.bilder");
    // The contents are no pictures, and that is enough because only names are compared. Of these,
    // 100-01-2.png counts as a second view, AB_12.webp fits ab/12, and the text file is passed
    // over as no picture at all.
    for (const char* f :
         {"100-01.jpg", "100-01-2.png", "AB_12.webp", "waise.jpg", "100-02.JPG", "liesmich.txt"})
        kttest::WriteFile(std::string("autos.bilder/") + f, "x");
    // The names come with their folder and in their own spelling, in sorted order.
    EXPECT_EQ(PicturesWithoutCard("AUTOS.KTD"),
              (std::vector<std::string>{"autos.bilder/100-02.JPG", "autos.bilder/waise.jpg"}));
}

namespace {

// All the pictures at once, in the order of the paths, as the page takes them.
std::vector<ScaledPicture> ScalePictures(const std::vector<std::filesystem::path>& paths,
                                         const std::vector<bool>& withThumb) {
    // Take returns one picture per call in the order of the paths, so the index of the loop is
    // also the index of the path.
    PictureScaler scaler(paths);
    std::vector<ScaledPicture> out(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        out[i] = scaler.Take();
        // withThumb needs one entry per path. The thumbnail is made in any case and only dropped
        // here.
        if (!withThumb[i]) out[i].thumb.clear();
    }
    return out;
}

// A picture of w × h pixels in the format its name says, made with the
// image library itself.
void MakePicture(const std::string& path, int w, int h, int bands = 3, int orientation = 0) {
    // Each pixel starts out as its own coordinates, which gives a gradient without any input file.
    VipsImage* img = nullptr;
    ASSERT_EQ(vips_xyz(&img, w, h, nullptr), 0);
    VipsImage* u = nullptr;
    // Values above 255 are clipped, so large pictures turn flat towards the right and the bottom.
    ASSERT_EQ(vips_cast_uchar(img, &u, nullptr), 0);
    // The new image holds its own reference to its source, so ours can go now. The same exchange
    // follows after each further step.
    g_object_unref(img);
    if (bands > 1) {
        // Only the first entries up to bands are joined, so bands may be at most 4.
        VipsImage* parts[4] = {u, u, u, u};
        VipsImage* joined = nullptr;
        ASSERT_EQ(vips_bandjoin(parts, &joined, bands, nullptr), 0);
        g_object_unref(u);
        u = joined;
    }
    if (orientation) {
        // Metadata may only be set on an image of our own, because libvips can share the result of
        // an operation with others. Hence the copy before the orientation is written.
        VipsImage* c = nullptr;
        ASSERT_EQ(vips_copy(u, &c, nullptr), 0);
        g_object_unref(u);
        u = c;
        vips_image_set_int(u, VIPS_META_ORIENTATION, orientation);
    }
    // The ending of the path picks the format, which lets one helper make JPEG, PNG and WebP.
    ASSERT_EQ(vips_image_write_to_file(u, path.c_str(), nullptr), 0) << vips_error_buffer();
    g_object_unref(u);
}

std::pair<int, int> JpegSize(const std::string& bytes) {
    VipsImage* img = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
    // Bytes that cannot be decoded give 0 × 0, so the comparison of sizes fails with a message
    // instead of the test crashing.
    if (!img) return {0, 0};
    std::pair<int, int> s{vips_image_get_width(img), vips_image_get_height(img)};
    g_object_unref(img);
    return s;
}

}  // namespace

TEST(CataloguePictures, ScaledDownAsJpegAndBrokenOnesReported) {
    TempDir dir;
    std::string err;
    ASSERT_TRUE(StartPictures(err)) << err;
    MakePicture("gross.png", 2000, 1000, 4);  // with alpha
    MakePicture("klein.webp", 100, 80);
    // The start of a JPEG and then plain text: it is recognised by its first bytes but holds no
    // picture. The length of 15 is the four bytes and the eleven characters after them.
    kttest::WriteFile("kaputt.jpg", std::string("\xFF\xD8\xFF\xE0 nicht mehr", 15));
    std::string gross = kttest::ReadFile("gross.png");
    // Half a PNG has a valid header with its size, so the fault only shows while the pixels are
    // read.
    kttest::WriteFile("halb.png", gross.substr(0, gross.size() / 2));

    // A camera picture (decoded at a quarter of its size) and one taken
    // upright (turned by its EXIF tag).
    MakePicture("kamera.jpg", 4000, 3000);
    MakePicture("hoch.jpg", 2000, 1000, 3, 6);
    std::string kamera = kttest::ReadFile("kamera.jpg");
    // Cut off near the end, so most of the picture could still be decoded; it must count as broken
    // all the same.
    kttest::WriteFile("kurz.jpg", kamera.substr(0, kamera.size() - 5000));

    auto r = ScalePictures({"gross.png", "klein.webp", "kaputt.jpg", "halb.png", "fehlt.jpg",
                            "kamera.jpg", "hoch.jpg", "kurz.jpg"},
                           std::vector<bool>(8, true));
    ASSERT_TRUE(r[0].ok) << r[0].error;
    // The view fits into 800 × 800: 2000 × 1000 shrinks by 0.4 to 800 × 400.
    EXPECT_EQ(JpegSize(r[0].view), std::make_pair(800, 400));
    // The thumbnail fits into 160 × 120. The width decides here: 160 / 2000 is 0.08, which gives
    // 160 × 80.
    EXPECT_EQ(JpegSize(r[0].thumb), std::make_pair(160, 80));
    // The source was a PNG; the first two bytes show that the view is a JPEG.
    EXPECT_EQ(r[0].view.substr(0, 2), "\xFF\xD8");
    ASSERT_TRUE(r[1].ok) << r[1].error;
    EXPECT_EQ(JpegSize(r[1].view), std::make_pair(100, 80)) << "never scaled up";
    ASSERT_TRUE(r[5].ok) << r[5].error;
    EXPECT_EQ(JpegSize(r[5].view), std::make_pair(800, 600));
    EXPECT_EQ(JpegSize(r[5].thumb), std::make_pair(160, 120));
    ASSERT_TRUE(r[6].ok) << r[6].error;
    // Turned upright the picture is 1000 × 2000, so now the height decides: 800 / 2000 is 0.4 and
    // gives 400 × 800. Without the turn it would come out as 800 × 400.
    EXPECT_EQ(JpegSize(r[6].view), std::make_pair(400, 800));
    EXPECT_EQ(JpegSize(r[6].thumb), std::make_pair(60, 120));
    // The false JPEG, the half PNG, the missing file and the cut JPEG. Each brings its own error
    // text, and the good pictures between and after them are still delivered.
    for (int k : {2, 3, 4, 7}) {
        EXPECT_FALSE(r[k].ok) << k;
        EXPECT_FALSE(r[k].error.empty()) << k;
    }
    // The prefix is 23 characters long, which is why the next lines start reading the base64 text
    // there.
    EXPECT_EQ(JpegDataUri("ab").substr(0, 23), "data:image/jpeg;base64,");
    // Four bytes leave one over after the group of three, so the text is filled up with two equal
    // signs; three bytes need none.
    EXPECT_EQ(JpegDataUri("abcd").substr(23), "YWJjZA==");
    EXPECT_EQ(JpegDataUri("abc").substr(23), "YWJj");
}

TEST(CataloguePictures, ShrinkAveragesTheAreaEachPixelCovers) {
    pics::jpeg::Rgb in{3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180}};
    // The box of 2 × 2 allows a factor of 2/3. The height of 1 becomes 0.67 and is rounded to 1.
    pics::jpeg::Rgb out = pics::jpeg::ShrinkToFit(in, 2, 2);
    ASSERT_EQ(std::make_pair(out.width, out.height), std::make_pair(2, 1));
    // Each covers one and a half pixels: (0 + 90 / 2) / 1.5 and (90 / 2 + 180) / 1.5.
    EXPECT_EQ(out.pixels, (std::vector<uint8_t>{30, 30, 30, 150, 150, 150}));
    EXPECT_EQ(pics::jpeg::ShrinkToFit(in, 10, 10).pixels, in.pixels) << "never enlarged";

    // Against the plain area average of noise, in double: at most one grey
    // level apart, for the view from a quarter-size decode, the thumbnail,
    // odd steps and a single row or column.
    struct Case {
        int w, h, boxW, boxH;
    } cases[] = {{1000, 750, 800, 800}, {800, 600, 160, 120}, {97, 61, 40, 40},     {13, 7, 5, 5},
                 {9, 1, 4, 4},          {1, 9, 4, 4},         {255, 255, 254, 254}, {64, 48, 1, 1}};
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        pics::jpeg::Rgb noise{c.w, c.h, std::vector<uint8_t>(std::size_t(c.w) * c.h * 3)};
        for (uint8_t& p : noise.pixels) p = static_cast<uint8_t>(random());
        pics::jpeg::Rgb got = pics::jpeg::ShrinkToFit(noise, c.boxW, c.boxH);
        const double scale = std::min(double(c.boxW) / c.w, double(c.boxH) / c.h);
        // Sizes are rounded to the nearest pixel but never fall to zero: 9 × 1 into 4 × 4 has the
        // factor 0.44, and the height of 0.44 would round to 0.
        ASSERT_EQ(got.width, std::max(1, int(c.w * scale + 0.5))) << c.w << "x" << c.h;
        ASSERT_EQ(got.height, std::max(1, int(c.h * scale + 0.5))) << c.w << "x" << c.h;
        // How many source pixels one target pixel spans, taken from the rounded size: 1000 to 800
        // gives 1.25.
        const double sx = double(c.w) / got.width, sy = double(c.h) / got.height;
        // The share of source pixel i that lies between lo and hi. For the span 0 to 1.5, pixel 0
        // counts 1, pixel 1 counts 0.5 and pixel 2 counts 0.
        auto cover = [](int i, double lo, double hi) {
            return std::max(0.0, std::min<double>(hi, i + 1) - std::max<double>(lo, i));
        };
        int worst = 0;
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    double sum = 0;
                    for (int j = int(y * sy); j < c.h && j < (y + 1) * sy; ++j)
                        for (int i = int(x * sx); i < c.w && i < (x + 1) * sx; ++i)
                            sum += cover(i, x * sx, (x + 1) * sx) * cover(j, y * sy, (y + 1) * sy) *
                                   noise.pixels[(std::size_t(j) * c.w + i) * 3 + ch];
                    // The weights of one target pixel add up to sx times sy, so this division
                    // turns the sum into the average.
                    const int want = int(std::lround(sum / (sx * sy)));
                    const int have = got.pixels[(std::size_t(y) * got.width + x) * 3 + ch];
                    // Only the largest difference is kept, so a bad case reports one line and not
                    // one per pixel.
                    worst = std::max(worst, std::abs(want - have));
                }
        EXPECT_LE(worst, 1) << c.w << "x" << c.h << " to fit " << c.boxW << "x" << c.boxH;
    }
}

TEST(CataloguePictures, PageEmbedsScaledViewsAndWarnsAboutBrokenOnes) {
    TempDir dir;
    // Folder and files mix capitals and small letters, while the cards are numbered M1 to M4; the
    // matching has to bridge that.
    std::filesystem::create_directory("AUTOS.BILDER");
    MakePicture("AUTOS.BILDER/m1.jpg", 1200, 900);
    MakePicture("AUTOS.BILDER/M1-2.png", 300, 300);
    MakePicture("AUTOS.BILDER/m2.jpg", 640, 480);
    // The name fits card 3 but the content is no picture, so the card has to stay without a set.
    kttest::WriteFile("AUTOS.BILDER/M3.jpg", "kein Bild");
    PictureIndex idx(FindPictureFolder("AUTOS.KTD"));
    CatalogueInput in;
    in.title = "AUTOS";
    in.cards =
        Cards({Card(1, "", "", ""), Card(2, "", "", ""), Card(3, "", "", ""), Card(4, "", "", "")});
    // The input only points to the index and to the warning stream, so both must live until the
    // page is written.
    in.pictures = &idx;
    std::ostringstream warn, out;
    in.warnings = &warn;
    auto res = WriteCatalogue(in, out);
    // Counts views and not cards: two for M1 and one for M2. The broken file of M3 is counted
    // separately.
    EXPECT_EQ(res.pictures, 3);
    EXPECT_EQ(res.skippedPictures, 1);
    EXPECT_NE(warn.str().find("M3.jpg ist nicht lesbar"), std::string::npos) << warn.str();
    std::string page = out.str();
    // Sets: card rows 0 and 1; the first has two views.
    EXPECT_NE(page.find("{\"z\":[0],\"b\":\"data:image/jpeg;base64,"), std::string::npos);
    EXPECT_NE(page.find("{\"z\":[1],\"b\":\"data:image/jpeg;base64,"), std::string::npos);
    // Rows are counted from 0, so this would be card 3 with its broken picture.
    EXPECT_EQ(page.find("{\"z\":[2]"), std::string::npos);
    std::size_t views = 0;
    // Moving on by one after each hit keeps the search from finding the same place again.
    for (std::size_t p = 0; (p = page.find("\"data:image/jpeg;base64,", p)) != std::string::npos;
         ++p)
        ++views;
    // Two thumbnails in the sets, three views and two thumbnails for the first table page make
    // seven.
    EXPECT_EQ(views, 2u + 3u + 2u)
        << "a thumbnail per set and every view; the first page's thumbnails";
    // For the first table page the thumbnails are keyed by the row's number, again from 0, so they
    // can be shown before the sets at the end of the page are read.
    EXPECT_NE(page.find("\",\"b\":{\"0\":\"data:image/jpeg;base64,"), std::string::npos);
    EXPECT_NE(page.find("\",\"1\":\"data:image/jpeg;base64,"), std::string::npos);
    EXPECT_LT(page.size(), kttest::ReadFile("AUTOS.BILDER/m1.jpg").size() + 200000);
}

TEST(CataloguePictures, ManySetsComeInSeveralBlocksOfWholeSets) {
    TempDir dir;
    std::filesystem::create_directory("AUTOS.BILDER");
    std::vector<CatalogueCard> cards;
    for (int i = 1; i <= 12; ++i) {
        // Large enough that the twelve views together do not fit into one block.
        MakePicture("AUTOS.BILDER/m" + std::to_string(i) + ".jpg", 1600, 1200);
        cards.push_back(Card(i, "", "", ""));
    }
    PictureIndex idx(FindPictureFolder("AUTOS.KTD"));
    CatalogueInput in;
    in.title = "AUTOS";
    in.cards = Cards(cards);
    in.pictures = &idx;
    std::ostringstream out;
    ASSERT_EQ(WriteCatalogue(in, out).pictures, 12);
    std::string page = out.str();
    std::size_t end = 0;
    // The text carries the quotes between type and id, as Blocks expects it, and end shows where
    // the page goes on after the last set.
    std::vector<std::string> blocks = Blocks(page, "application/json\" id=\"bilder", &end);
    EXPECT_GT(blocks.size(), 1u);
    EXPECT_EQ(page.substr(end), "</script>\n</body>\n</html>\n") << "the last block ends the page";
    // Each block an array of whole sets; every set once, in card order.
    int expected = 0;
    for (const std::string& block : blocks) {
        // Each block opens its own array, so it can be parsed without its neighbours.
        ASSERT_EQ(block.substr(0, 8), "[\n{\"z\":[") << block.substr(0, 40);
        // The four characters close the last view, the list of views, the set and the array. A
        // block cut in the middle of a set would not end like this.
        ASSERT_EQ(block.substr(block.size() - 4), "\"]}]");
        // Counts the sets by their opening, with the row number running on across the blocks.
        for (std::size_t p = 0; (p = block.find("{\"z\":[", p)) != std::string::npos; ++p) {
            std::string set = "{\"z\":[" + std::to_string(expected) + "],\"b\":";
            EXPECT_EQ(block.compare(p, set.size(), set), 0) << block.substr(p, 20);
            ++expected;
        }
    }
    EXPECT_EQ(expected, 12);
}

namespace {

// What the dynamic loader brought in while the program of the distribution
// folder ran (its own report on standard error).
std::string LoadedBy(const std::string& args) {
    // The picture cache in the test's folder, never the user's.
    const std::string cmd = "XDG_CACHE_HOME=\"$PWD/cache\" LD_DEBUG=files " +
                            std::string(KT_DIST_DIR) + "/kartei " + args + " >/dev/null 2>ld.txt";
    // Only a shell that could not be started gives -1. The exit code of the program itself is not
    // checked here; callers look at its output.
    int status = std::system(cmd.c_str());
    EXPECT_NE(status, -1) << args;
    // Standard error holds the loader's report together with the program's own messages, so
    // callers can search for both. The file is written anew by each call.
    return kttest::ReadFile("ld.txt");
}

}  // namespace

// The check needs a separate process: the test program itself uses the image library to make its
// pictures, so its own state would say nothing.
TEST(CataloguePictures, TheImageLibraryIsLoadedOnlyWhenPicturesAreMade) {
    TempDir dir;
    for (const char* ext : {"KTD", "DAT", "MAR"})
        std::filesystem::copy_file(std::string(KT_DIST_DIR) + "/KARTOTEK." + ext,
                                   std::string("KARTOTEK.") + ext);
    // The html command belongs in this list because this database has no picture folder.
    for (const char* args : {"--help", "check KARTOTEK", "list KARTOTEK",
                             "export KARTOTEK -o k.csv", "html KARTOTEK -o ohne.html"}) {
        std::string ld = LoadedBy(args);
        // Proves that the loader did report something. Without a report, the absence of the
        // library in the next line would mean nothing.
        EXPECT_NE(ld.find("file="), std::string::npos) << "no loader report for " << args;
        EXPECT_EQ(ld.find("libvips"), std::string::npos) << args;
    }
    // A picture folder beside the database: now the pictures are scaled.
    store::CardRecord card;
    card.Set(store::ModellNr, "M1");
    kttest::MakeDatabase("BILD.KTD", {card});
    std::filesystem::create_directory("BILD.BILDER");
    MakePicture("BILD.BILDER/m1.png", 40, 30);
    EXPECT_NE(LoadedBy("html BILD -o mit.html").find("libvips"), std::string::npos);
    const std::string page = kttest::ReadFile("mit.html");
    EXPECT_NE(page.find("data:image/jpeg;base64,"), std::string::npos);
    // Scaled before: the same page comes from the cache without the library.
    EXPECT_EQ(LoadedBy("html BILD -o wieder.html").find("libvips"), std::string::npos);
    // The comparison covers the sets up to the end of the page. The position found in the first
    // page is used for the second too, so the part before it must have the same length in both.
    EXPECT_EQ(kttest::ReadFile("wieder.html")
                  .substr(page.find("<script type=\"application/json\" id=\"bilder\">")),
              page.substr(page.find("<script type=\"application/json\" id=\"bilder\">")));
    // A picture the cache lacks brings it in again.
    MakePicture("BILD.BILDER/m1-2.png", 30, 20);
    EXPECT_NE(LoadedBy("html BILD -o neu.html").find("libvips"), std::string::npos);
    // Camera pictures, scaled for the first time, take the quick way alone.
    kttest::MakeDatabase("FOTO.KTD", {card});
    // The cache has no entry for this new folder, so the absence of the library below comes from
    // the way JPEGs are scaled and not from the cache.
    std::filesystem::create_directory("FOTO.BILDER");
    MakePicture("FOTO.BILDER/m1.jpg", 1600, 1200);
    MakePicture("FOTO.BILDER/M1-2.jpg", 400, 300);
    const std::string ld = LoadedBy("html FOTO -o foto.html");
    EXPECT_EQ(ld.find("libvips"), std::string::npos);
    // This is the program's own message among the loader's lines: both pictures really were
    // handled.
    EXPECT_NE(ld.find("2 Bilder"), std::string::npos) << ld.substr(ld.rfind("html:"));
    EXPECT_NE(kttest::ReadFile("foto.html").find("data:image/jpeg;base64,"), std::string::npos);
}

// A colour picture taken the quick way keeps its colours in the view and
// the thumbnail.
TEST(CataloguePictures, ViewsKeepTheColours) {
    TempDir dir;
    // One colour per quarter of the picture: top left, top right, bottom left, bottom right. They
    // are far enough apart that swapped channels would show.
    const uint8_t colours[4][3] = {{200, 30, 40}, {20, 180, 60}, {30, 50, 210}, {240, 220, 30}};
    const int w = 1600, h = 1200;
    std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(&rgb[(std::size_t(y) * w + x) * 3],
                        colours[(y >= h / 2) * 2 + (x >= w / 2)], 3);
    // The library does not copy these pixels, so rgb has to stay alive until the picture is saved.
    VipsImage* img = vips_image_new_from_memory(rgb.data(), rgb.size(), w, h, 3, VIPS_FORMAT_UCHAR);
    ASSERT_TRUE(img);
    ASSERT_EQ(vips_jpegsave(img, "farben.jpg", "Q", 95, nullptr), 0) << vips_error_buffer();
    g_object_unref(img);
    auto r = ScalePictures({"farben.jpg"}, {true});
    ASSERT_TRUE(r[0].ok) << r[0].error;
    for (const std::string* jpeg : {&r[0].view, &r[0].thumb}) {
        VipsImage* got = vips_image_new_from_buffer(jpeg->data(), jpeg->size(), "", nullptr);
        ASSERT_TRUE(got);
        const int gw = vips_image_get_width(got), gh = vips_image_get_height(got);
        for (int q = 0; q < 4; ++q) {
            double* px = nullptr;
            int n = 0;
            // Measures in the middle of each quarter, far from the borders where the colours
            // blend. In a view of 800 × 600, quarter 3 is read at 400 + 200 and 300 + 150, that is
            // at 600, 450.
            ASSERT_EQ(vips_getpoint(got, &px, &n, (q % 2) * gw / 2 + gw / 4,
                                    (q / 2) * gh / 2 + gh / 4, nullptr),
                      0);
            ASSERT_EQ(n, 3);
            // JPEG changes the values a little, and the picture has been compressed twice by now;
            // hence the tolerance of 6 levels.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(px[c], colours[q][c], 6) << gw << "x" << gh << " part " << q;
            // The library allocates the array of values, and the caller has to free it.
            g_free(px);
        }
        g_object_unref(got);
    }
}

// The scaler hands the pictures over in their order, however few it may
// hold ahead, and stops without waiting for the ones nobody took.
TEST(CataloguePictures, ScalerGivesThePicturesInOrder) {
    TempDir dir;
    const char* before = std::getenv("XDG_CACHE_HOME");
    // Copied at once, because the pointer from getenv may no longer hold the old value after
    // setenv. Later, before only tells whether the variable was set at all.
    const std::string old = before ? before : "";
    ::setenv("XDG_CACHE_HOME", (std::filesystem::current_path() / "cache").c_str(), 1);
    std::vector<std::filesystem::path> paths;
    // The widths differ and the height is the same, so the width alone tells which picture came
    // back.
    for (int w = 10; w <= 60; w += 10) {
        paths.push_back("b" + std::to_string(w) + ".jpg");
        MakePicture(paths.back(), w, 20);
    }
    // From one picture ahead up to far more than the six there are; the order must not depend on
    // it.
    for (std::size_t ahead : {1, 2, 64}) {
        PictureScaler scaler(paths, ahead);
        for (int w = 10; w <= 60; w += 10) {
            ScaledPicture p = scaler.Take();
            ASSERT_TRUE(p.ok) << p.error;
            EXPECT_EQ(JpegSize(p.view), std::make_pair(w, 20)) << "ahead " << ahead;
        }
        // Taking too often gives a picture that is not ok instead of waiting forever.
        EXPECT_FALSE(scaler.Take().ok) << "nothing after the last";
    }
    std::vector<std::filesystem::path> many(200, paths.front());
    {
        // The scaler is destroyed at the end of this block with 199 pictures not taken and only 4
        // allowed ahead. Its destructor must not wait for somebody to take them.
        PictureScaler scaler(many, 4);
        EXPECT_TRUE(scaler.Take().ok);
    }
    // A variable that was not set before is removed again, not left empty, so the tests after this
    // one find the environment as it was.
    if (before)
        ::setenv("XDG_CACHE_HOME", old.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

// Pictures are scaled once: a second run takes them from the cache (even
// while the file, same size and time, could no longer be read); a changed
// picture is scaled anew; a damaged entry is never shown; the entry of a
// removed picture goes at the next clean-up, the others stay.
TEST(CataloguePictures, ScaledOnceAndKeptWhileThePictureIsAsItWas) {
    TempDir dir;
    const std::string cache = std::filesystem::current_path().string() + "/cache";
    const char* before = std::getenv("XDG_CACHE_HOME");
    const std::string old = before ? before : "";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::string err;
    ASSERT_TRUE(StartPictures(err)) << err;
    std::filesystem::create_directory("AUTOS.BILDER");
    MakePicture("AUTOS.BILDER/a.png", 400, 300);
    MakePicture("AUTOS.BILDER/b.png", 200, 100);
    const std::vector<std::filesystem::path> paths = {"AUTOS.BILDER/a.png", "AUTOS.BILDER/b.png"};
    // Sorted, because the order in which a folder is listed is not fixed.
    auto entries = [&] {
        std::vector<std::string> v;
        for (auto& e : std::filesystem::recursive_directory_iterator(cache + "/px-kartothek"))
            if (e.is_regular_file()) v.push_back(e.path().string());
        std::sort(v.begin(), v.end());
        return v;
    };
    auto first = ScalePictures(paths, {true, true});
    ASSERT_TRUE(first[0].ok && first[1].ok);
    // One entry per picture, holding both the view and the thumbnail.
    ASSERT_EQ(entries().size(), 2u);

    // Unreadable now, but of the same size and time: the cache answers.
    auto unreadable = [](const std::string& path) {
        // Writing the file changes its time, so the old one is noted first and put back
        // afterwards. With the same length and time the file looks unchanged to the cache.
        auto time = std::filesystem::last_write_time(path);
        std::string bytes = kttest::ReadFile(path);
        kttest::WriteFile(path, std::string(bytes.size(), 'x'));
        std::filesystem::last_write_time(path, time);
    };
    // The good bytes are kept before the file is overwritten, since the picture is restored from
    // them further down.
    std::string a = kttest::ReadFile("AUTOS.BILDER/a.png");
    unreadable("AUTOS.BILDER/a.png");
    auto second = ScalePictures(paths, {true, true});
    ASSERT_TRUE(second[0].ok);
    EXPECT_EQ(second[0].view, first[0].view);
    EXPECT_EQ(second[0].thumb, first[0].thumb);

    // A damaged entry is scaled anew from the file: here unreadable, so the
    // picture fails instead of showing what the entry holds.
    for (const std::string& e : entries()) {
        std::string bytes = kttest::ReadFile(e);
        // Turns a single bit in the middle of the entry, so its length stays the same and only a
        // check of the content can notice it.
        bytes[bytes.size() / 2] ^= 0x20;
        kttest::WriteFile(e, bytes);
    }
    auto damaged = ScalePictures(paths, {true, true});
    // The entry is refused and the file holds nothing but the letter x, so there is nothing left
    // to make the picture from.
    EXPECT_FALSE(damaged[0].ok);
    ASSERT_TRUE(damaged[1].ok) << "b is readable: made again";
    EXPECT_EQ(JpegSize(damaged[1].view), std::make_pair(200, 100));

    // A changed picture (another size) is scaled anew.
    kttest::WriteFile("AUTOS.BILDER/a.png", a);
    // Same path but new content, for which the entry made from the old picture must not be used.
    MakePicture("AUTOS.BILDER/b.png", 300, 150);
    auto changed = ScalePictures(paths, {true, true});
    ASSERT_TRUE(changed[1].ok);
    EXPECT_EQ(JpegSize(changed[1].view), std::make_pair(300, 150));
    const std::vector<std::string> kept = entries();
    // Still one entry per picture: the one for the old b.png has been replaced and does not stay
    // beside the new one.
    ASSERT_EQ(kept.size(), 2u);

    // Removed: its entry goes, the other stays.
    std::filesystem::remove("AUTOS.BILDER/b.png");
    // The clean-up is given the picture folder and compares the entries with what is still in it,
    // so the file has to be removed first.
    PrunePictureCache("AUTOS.BILDER");
    const std::vector<std::string> left = entries();
    ASSERT_EQ(left.size(), 1u);
    ScaledPicture again;
    // Asks the cache directly, without the scaler, so a hit cannot come from scaling the file
    // again.
    EXPECT_TRUE(FromPictureCache("AUTOS.BILDER/a.png", again));
    EXPECT_FALSE(FromPictureCache("AUTOS.BILDER/b.png", again));
    if (before)
        ::setenv("XDG_CACHE_HOME", old.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}
