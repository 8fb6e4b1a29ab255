// The fuzz entries of kartei's import readers.
#include <string>
#include <string_view>

#include "kartei/exchange/fields.h"
#include "kartei/export/export.h"
#include "kartei/import/rows.h"
#include "kartei/import/source.h"
#include "store/store.h"
#include "tests/fuzz/entries.h"
#include "text/cp437.h"

namespace ktfuzz {

namespace {

void Require(bool ok, const char* promise) {
    if (!ok) throw BrokenPromise(promise);
}

// Reads the input once and, inside the card callback, writes each accepted card out in the same
// format and reads it back through a second Source. An unreadable row is no finding as long as it
// is counted and explained.
int FuzzImport(const uint8_t* data, std::size_t size, kartei::Format format) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kartei::Source in(kartei::Source::InMemory{}, bytes);
    int64_t cards = 0;
    std::string messages;
    const int64_t refusals = kartei::ReadCards(
        in, format,
        [&](const store::CardRecord& card, int16_t mark) {
            ++cards;
            Require(mark == 0 || mark == 1, "mark word 0 or 1");
            // Looks at the raw length byte because Get cuts the length to the maximum and would
            // hide one that is too large.
            for (int f = 0; f < store::kFieldCount; ++f)
                Require(card.raw[store::kLayout[f].offset] <= store::kLayout[f].maxLength,
                        "length byte within the field");
            // Written out and read again: the same card.
            std::string text;
            // Each format needs its frame to be a complete file: a header line for CSV, the
            // brackets of an array for JSON.
            if (format == kartei::Format::Csv) {
                kartei::AppendCsvHeader(text);
                kartei::AppendCsvCard(text, 0, card.raw.data(), mark == 1);
            } else {
                text = "[";
                kartei::AppendJsonCard(text, 0, card.raw.data(), mark == 1);
                text += "]";
            }
            kartei::Source again(kartei::Source::InMemory{}, text);
            int64_t back = 0;
            kartei::ReadCards(
                again, format,
                [&](const store::CardRecord& c, int16_t m) {
                    ++back;
                    Require(c == card && m == mark, "a card written out reads back the same");
                },
                [](const std::string&) { Require(false, "a card written out is never refused"); });
            // The comparison runs only if a card arrives, so without this count a reader that
            // returned nothing would pass.
            Require(back == 1, "one card written, one read");
        },
        [&](const std::string& msg) {
            Require(!msg.empty(), "a refusal says why");
            messages += msg;
        });
    // Works because empty messages are rejected above: the joined text is then empty only if no
    // refusal was reported.
    Require((refusals == 0) == messages.empty(), "every refusal is told");
    // Card numbers start at 0, hence the one extra.
    Require(cards <= store::kMaxCardNumber + 1, "no more cards than a database holds");
    return 0;
}

}  // namespace

int FuzzCsvImport(const uint8_t* data, std::size_t size) {
    return FuzzImport(data, size, kartei::Format::Csv);
}

int FuzzUtf8(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    bool allValid = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        const char32_t u = cp437::NextUtf8(text, i);
        // Without progress on each step this loop would never end.
        Require(i > at && i - at <= 4, "each step takes one to four bytes");
        const cp437::Utf8Bytes back = cp437::Utf8Of(u);
        const std::string_view taken = text.substr(at, i - at);
        const bool valid = taken == std::string_view(back.bytes, back.size);
        // U+FFFD can stand for damaged bytes or be in the text itself. EF BF BD encodes back to
        // the same bytes and is valid; a damaged sequence does not, so it is let through here but
        // clears allValid.
        if (u != 0xFFFD || valid) {
            Require(valid, "a character decodes only from its shortest form");
            Require(u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF),
                    "no surrogate and nothing above U+10FFFF");
        }
        allValid = allValid && valid;
    }
    std::string cp;
    char32_t bad = 0;
    // Checked in one direction only, since valid UTF-8 may hold characters that CP437 lacks.
    if (cp437::ToCp437(text, cp, bad)) Require(allValid, "CP437 only from valid UTF-8");
    return 0;
}

int FuzzJsonImport(const uint8_t* data, std::size_t size) {
    return FuzzImport(data, size, kartei::Format::Json);
}

}  // namespace ktfuzz
