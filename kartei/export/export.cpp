#include "kartei/export/export.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kartei/common/database_arg.h"
#include "kartei/common/report.h"
#include "kartei/exchange/csv.h"
#include "kartei/exchange/fields.h"
#include "store/database.h"
#include "text/cp437.h"

namespace kartei {

namespace {

std::string_view Text(const uint8_t* record, int f) {
    return store::FieldView(record, static_cast<store::Field>(f));
}

// Every CP437 byte as it stands in a CSV field and in a JSON string: looked
// up once per byte instead of converted and escaped character by character.
struct Spelling {
    char bytes[8] = {};
    uint8_t size = 0;
};
struct Spellings {
    std::array<Spelling, 256> csv, json;
    std::array<bool, 256> csvQuoted{};  // the field must stand in quotes
    // `, "Name": "` before each field of a JSON card, up to its opening
    // quote, in room of a fixed size so that it is copied in one move (the
    // card's room covers the rest).
    struct Key {
        char bytes[48] = {};
        uint8_t size = 0;
    };
    std::array<Key, store::kFieldCount> jsonKeys;
    Spellings() {
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            std::string utf8;
            cp437::AppendUtf8(utf8, std::string_view(&byte, 1), cp437::Zero::Keep);
            std::string json;
            AppendJsonString(json, utf8);
            json = json.substr(1, json.size() - 2);
            std::memcpy(csv[b].bytes, utf8.data(), utf8.size());
            csv[b].size = static_cast<uint8_t>(utf8.size());
            std::memcpy(this->json[b].bytes, json.data(), json.size());
            this->json[b].size = static_cast<uint8_t>(json.size());
            csvQuoted[b] = utf8.find_first_of(",\"\r\n") != std::string::npos;
        }
        for (int f = 0; f < store::kFieldCount; ++f) {
            std::string key = ", ";
            AppendJsonString(key, kFieldColumns[f]);
            key += ": \"";
            if (key.size() > sizeof jsonKeys[f].bytes) std::abort();  // names are short
            std::memcpy(jsonKeys[f].bytes, key.data(), key.size());
            jsonKeys[f].size = static_cast<uint8_t>(key.size());
        }
    }
};

const Spellings& Spelled() {
    static const Spellings s;
    return s;
}

// The most bytes one card takes in either format: every byte of its fields
// at its longest spelling (\u0000), the names and the numbers.
constexpr std::size_t kCardRoom = 8192;

char* PutNumber(char* p, int32_t n) {
    return std::to_chars(p, p + 16, static_cast<int64_t>(n) + 1).ptr;
}

char* PutText(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// The bytes are spelled from the table eight at a time; `size` says how
// many of them count (the room after the card covers the rest).
char* PutSpelled(char* p, const std::array<Spelling, 256>& table, std::string_view text) {
    for (unsigned char b : text) {
        const Spelling& sp = table[b];
        std::memcpy(p, sp.bytes, 8);
        p += sp.size;
    }
    return p;
}

char* PutCsvCard(char* p, int32_t n, const uint8_t* record, bool marked) {
    const Spellings& sp = Spelled();
    p = PutNumber(p, n);
    *p++ = ',';
    p = PutText(p, marked ? kYes : kNo);
    for (int f = 0; f < store::kFieldCount; ++f) {
        *p++ = ',';
        const std::string_view text = Text(record, f);
        bool quoted = false;
        for (unsigned char b : text) quoted |= sp.csvQuoted[b];
        if (!quoted) {
            p = PutSpelled(p, sp.csv, text);
            continue;
        }
        *p++ = '"';
        for (unsigned char b : text) {
            if (b == '"') *p++ = '"';
            std::memcpy(p, sp.csv[b].bytes, 8);
            p += sp.csv[b].size;
        }
        *p++ = '"';
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

char* PutJsonCard(char* p, int32_t n, const uint8_t* record, bool marked) {
    const Spellings& sp = Spelled();
    p = PutText(p, "{\"Nr\": ");
    p = PutNumber(p, n);
    p = PutText(p, ", \"Markiert\": \"");
    p = PutText(p, marked ? kYes : kNo);
    *p++ = '"';
    for (int f = 0; f < store::kFieldCount; ++f) {
        std::memcpy(p, sp.jsonKeys[f].bytes, sizeof sp.jsonKeys[f].bytes);
        p += sp.jsonKeys[f].size;
        p = PutSpelled(p, sp.json, Text(record, f));
        *p++ = '"';
    }
    *p++ = '}';
    return p;
}

void AppendCard(std::string& out, char* (*put)(char*, int32_t, const uint8_t*, bool), int32_t n,
                const uint8_t* record, bool marked) {
    std::vector<char> room(kCardRoom + 8);
    out.append(room.data(),
               static_cast<std::size_t>(put(room.data(), n, record, marked) - room.data()));
}

}  // namespace

void AppendCsvHeader(std::string& out) {
    AppendCsvField(out, kNrColumn, true);
    AppendCsvField(out, kMarkColumn, false);
    for (std::string_view c : kFieldColumns) AppendCsvField(out, c, false);
    out += "\r\n";
}

void AppendCsvCard(std::string& out, int32_t n, const uint8_t* record, bool marked) {
    AppendCard(out, PutCsvCard, n, record, marked);
}

void AppendJsonCard(std::string& out, int32_t n, const uint8_t* record, bool marked) {
    AppendCard(out, PutJsonCard, n, record, marked);
}

ExportResult ExportCards(std::string_view workFile, Format format, bool markedOnly, Output& out) {
    ReadyToRead(workFile);
    ExportResult r;
    const int32_t last = store::ReadLastCard(workFile);
    r.cards = last + 1;
    const bool csv = format == Format::Csv;
    {
        std::string head;
        if (csv) {
            AppendCsvHeader(head);
        } else {
            head += '[';
        }
        out.Write(head);
    }
    // Each part of the card file is spelled by the thread that reads it;
    // the parts are written in card order. A JSON card is spelled with the
    // separator before it, which the first card written goes without.
    // The room a part is spelled into comes back once it is written, so
    // the same few buffers serve every part: no fresh memory to fault in, no
    // bytes cleared before they are spelled, no copy of the part.
    struct Room {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0, used = 0;
    };
    std::mutex roomLock;
    std::vector<Room> spare;
    std::map<int32_t, Room> spelled;  // by the part's first card
    Progress bar("Exportieren", static_cast<int64_t>(last) + 1);
    store::ForEachCardPart(
        workFile, 0, last, true,
        [&](store::CardPart& part, store::PartCards& cards) {
            Room room;
            {
                std::lock_guard<std::mutex> lock(roomLock);
                if (!spare.empty()) {
                    room = std::move(spare.back());
                    spare.pop_back();
                }
            }
            char* p = room.bytes.get();
            auto keep = [&] {
                room.used = static_cast<std::size_t>(p - room.bytes.get());
                std::lock_guard<std::mutex> lock(roomLock);
                spelled[part.first] = std::move(room);
            };
            try {
                for (int32_t n = part.first; n <= part.last; ++n) {
                    const uint8_t* rec = cards.Record(n);
                    const bool marked = cards.Mark(n) == 1;
                    if (markedOnly && !marked) continue;
                    const std::size_t used = static_cast<std::size_t>(p - room.bytes.get());
                    if (room.size - used < kCardRoom + 64) {
                        const std::size_t size = std::max(2 * room.size, std::size_t{1} << 20);
                        auto grown = std::make_unique_for_overwrite<char[]>(size);
                        if (used) std::memcpy(grown.get(), room.bytes.get(), used);
                        room.bytes = std::move(grown);
                        room.size = size;
                        p = room.bytes.get() + used;
                    }
                    if (csv) {
                        p = PutCsvCard(p, n, rec, marked);
                    } else {
                        p = PutText(p, ",\n  ");
                        p = PutJsonCard(p, n, rec, marked);
                    }
                    ++part.count;
                }
            } catch (...) {
                keep();
                throw;
            }
            keep();
        },
        [&](store::CardPart& part) {
            Room room;
            {
                std::lock_guard<std::mutex> lock(roomLock);
                auto it = spelled.find(part.first);
                if (it != spelled.end()) {
                    room = std::move(it->second);
                    spelled.erase(it);
                }
            }
            std::string_view bytes(room.bytes.get(), room.used);
            if (!csv && r.exported == 0 && !bytes.empty()) bytes.remove_prefix(1);
            out.Write(bytes);
            r.exported += static_cast<int32_t>(part.count);
            bar.Step(part.last);
            std::lock_guard<std::mutex> lock(roomLock);
            spare.push_back(std::move(room));
            return true;
        });
    char tail[8];
    char* p = tail;
    bar.Done();
    if (!csv) p = PutText(p, r.exported == 0 ? "]\n" : "\n]\n");
    out.Write({tail, static_cast<std::size_t>(p - tail)});
    out.Close();
    return r;
}

}  // namespace kartei
