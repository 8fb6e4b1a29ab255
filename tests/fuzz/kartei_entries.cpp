// The fuzz entries of kartei's import readers.
#include <string>
#include <string_view>

#include "kartei/export.h"
#include "kartei/rows.h"
#include "kartei/source.h"
#include "store/store.h"
#include "tests/fuzz/entries.h"

namespace ktfuzz {

namespace {

void Require(bool ok, const char* promise) {
    if (!ok) throw BrokenPromise(promise);
}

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
            for (int f = 0; f < store::kFieldCount; ++f)
                Require(card.raw[store::kLayout[f].offset] <= store::kLayout[f].maxLength,
                        "length byte within the field");
            // Written out and read again: the same card.
            std::string text;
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
            Require(back == 1, "one card written, one read");
        },
        [&](const std::string& msg) {
            Require(!msg.empty(), "a refusal says why");
            messages += msg;
        });
    Require((refusals == 0) == messages.empty(), "every refusal is told");
    Require(cards <= store::kMaxCardNumber + 1, "no more cards than a database holds");
    return 0;
}

}  // namespace

int FuzzCsvImport(const uint8_t* data, std::size_t size) {
    return FuzzImport(data, size, kartei::Format::Csv);
}

int FuzzJsonImport(const uint8_t* data, std::size_t size) {
    return FuzzImport(data, size, kartei::Format::Json);
}

}  // namespace ktfuzz
