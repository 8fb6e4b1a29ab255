/*
 * Prints the cards as a table with one heading line and one row for each card that passes the
 * filter. ListCards first fixes the width of every column from the card count, the field layout
 * and the requested width, because headings and rows are padded to the same numbers. The heading
 * goes into the output's buffer, then the card file is worked through in parts: one callback
 * builds a part's rows as text, the other writes that text and adds up the counts. Field text
 * stays CP437 until a cell is appended, so cutting and padding can count bytes as columns. The
 * output is closed last, after the final part.
 */
#include "kartei/export/list.h"

#include <algorithm>

#include "kartei/common/database_arg.h"
#include "kartei/common/report.h"
#include "kartei/exchange/fields.h"
#include "store/database.h"
#include "store/field_match.h"
#include "text/cp437.h"

namespace kartei {

namespace {

// Display width of UTF-8 text: one column a character (CP437 glyphs are all
// narrow).
std::size_t Columns(std::string_view utf8) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so one per character:
    // "Maßstab" has 8 bytes but gives 7.
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// CP437 text as a cell of `width` columns: cut with "…" or filled with blanks.
void AppendCell(std::string& out, std::string_view cp, std::size_t width, bool right = false) {
    // Works on the CP437 bytes, where one byte is one column; after the conversion to UTF-8 the
    // size would no longer be the width.
    std::string_view shown = cp;
    bool cut = false;
    if (shown.size() > width) {
        // One column is kept for the "…": at width 6, "Lokomotive" becomes "Lokom…". Width 0 shows
        // nothing, not even the "…".
        shown = shown.substr(0, width > 0 ? width - 1 : 0);
        cut = width > 0;
    }
    // After the cut `used` is at most `width`, so the unsigned subtractions below cannot wrap.
    std::size_t used = shown.size() + (cut ? 1 : 0);
    if (right) out.append(width - used, ' ');
    cp437::AppendUtf8(out, shown, cp437::Zero::Keep);
    if (cut) out += "…";
    if (!right) out.append(width - used, ' ');
}

}  // namespace

ListResult ListCards(std::string_view workFile, const ListFilter& filter, int width, Output& out) {
    ReadyToRead(workFile);
    ListResult r;
    const int32_t last = store::ReadLastCard(workFile);
    // `last` counts from zero while the rows print n + 1, so the number of cards is one more than
    // `last`.
    r.cards = last + 1;
    // Columns: Nr, Modell-Nr, Bezeichnung, Maßstab, Hersteller, Markiert.
    const store::Field shown[] = {store::ModellNr, store::Bezeichnung, store::Massstab,
                                  store::Hersteller};
    // As wide as the highest card number, 12345 cards giving 5, but at least 2 for the heading
    // "Nr".
    const std::size_t nrWidth =
        std::max<std::size_t>(2, std::to_string(std::max(r.cards, 1)).size());
    std::size_t w[4];
    // Start from the longest text a field can hold, or from its heading if that is wider.
    for (int i = 0; i < 4; ++i)
        w[i] = std::max<std::size_t>(store::kLayout[shown[i]].maxLength,
                                     Columns(kFieldColumns[shown[i]]));
    const std::size_t markWidth = kMarkColumn.size();
    const std::size_t fixed = nrWidth + markWidth + 5;  // five blanks between six columns
    // With five-digit card numbers the fixed part is 5 + 8 + 5 = 18, so a width of 80 leaves 62
    // for the four fields and 38 or less leaves the minimum of 20. The comparison is made in int,
    // so that a negative width also ends at 20 and does not become a huge unsigned number.
    std::size_t avail = width > static_cast<int>(fixed) + 20 ? width - fixed : 20;
    // Bezeichnung and Hersteller give way first, then Modell-Nr and Maßstab.
    const int order[] = {1, 3, 0, 2};
    // Indexed like `shown` and `w`, not like `order`.
    const std::size_t least[] = {6, 10, 5, 8};
    // Each round takes at most one column from each field and tests the sum before every step, so
    // it stops exactly at `avail`: when 5 columns are too many and no field is at its least width,
    // Bezeichnung loses 2 and the others 1 each.
    while (w[0] + w[1] + w[2] + w[3] > avail) {
        bool shrunk = false;
        for (int i : order) {
            if (w[0] + w[1] + w[2] + w[3] <= avail) break;
            if (w[i] > least[i]) {
                --w[i];
                shrunk = true;
            }
        }
        // Every field is at or below its least width. Without this exit the loop would not end
        // when `avail` is smaller than their sum, and the table then stays wider than `width`.
        if (!shrunk) break;
    }
    std::string& buf = out.Buffer();
    // Takes UTF-8, unlike AppendCell, so the padding is reckoned with Columns and not with the
    // byte size.
    auto header = [&](std::string_view utf8, std::size_t cw, bool right = false) {
        std::size_t c = Columns(utf8);
        if (right && cw > c) buf.append(cw - c, ' ');
        buf.append(utf8);
        if (!right && cw > c) buf.append(cw - c, ' ');
    };
    header(kNrColumn, nrWidth, true);
    for (int i = 0; i < 4; ++i) {
        buf += ' ';
        header(kFieldColumns[shown[i]], w[i]);
    }
    buf += ' ';
    header(kMarkColumn, markWidth);
    while (!buf.empty() && buf.back() == ' ') buf.pop_back();
    buf += '\n';
    out.MaybeFlush();
    // Each part's rows are made by the thread that reads it, and written in
    // card order.
    Progress bar("Auflisten", static_cast<int64_t>(last) + 1);
    store::ForEachCardPart(
        workFile, 0, last, true,
        [&](store::CardPart& part, store::PartCards& cards) {
            // The rows collect in the part itself, so they need no buffer shared between the
            // reading threads.
            std::string& rows = part.bytes;
            for (int32_t n = part.first; n <= part.last; ++n) {
                const uint8_t* rec = cards.Record(n);
                const bool marked = cards.Mark(n) == 1;
                if (filter.markedOnly && !marked) continue;
                if (filter.field && !store::FieldContains(rec, *filter.field, filter.word))
                    continue;
                // Widened before adding 1, since the highest int32_t card index would overflow.
                AppendCell(rows, std::to_string(static_cast<int64_t>(n) + 1), nrWidth, true);
                for (int i = 0; i < 4; ++i) {
                    rows += ' ';
                    AppendCell(rows, store::FieldView(rec, shown[i]), w[i]);
                }
                rows += ' ';
                AppendCell(rows, marked ? kYes : "", markWidth);
                while (!rows.empty() && rows.back() == ' ') rows.pop_back();
                rows += '\n';
                // Counts only the rows that passed both filters; the writing callback adds it to
                // `listed`.
                ++part.count;
            }
        },
        [&](store::CardPart& part) {
            out.Write(part.bytes);
            r.listed += static_cast<int32_t>(part.count);
            bar.Step(part.last);
            return true;
        });
    bar.Done();
    // Reached only after all parts were handed on; an exception while reading or writing leaves
    // the function before this call.
    out.Close();
    return r;
}

}  // namespace kartei
