// The card store: the card record, the naming rule of a database's three
// files, the byte form of card and mark records, and the reads. Each read
// opens its file, does one access and closes it again. Changes go through
// store/database.h; store/fixture_writes.h has the raw writes of tests and
// tools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"

namespace store {

enum Field : int {
    ModellNr,
    Kennung,
    Bezeichnung,
    Baujahr,
    Antrieb,
    Motorleistung,
    Getriebe,
    Massstab,
    Laenge,
    Breite,
    Farbe,
    TechnischeDaten1,
    TechnischeDaten2,
    TechnischeDaten3,
    TechnischeDaten4,
    TechnischeDaten5,
    TechnischeDaten6,
    Hersteller,
    KatalogNr,
    Ersatzteile,
    kFieldCount
};

struct FieldLayout {
    int offset;     // of the length byte within the record
    int maxLength;  // characters after it
};

inline constexpr std::array<FieldLayout, kFieldCount> kLayout = {{
    {0, 12},   {13, 12},  {26, 27},  {54, 4},   {59, 27},  {87, 27},  {115, 27},
    {143, 10}, {154, 4},  {159, 4},  {164, 27}, {192, 33}, {226, 33}, {260, 33},
    {294, 33}, {328, 33}, {362, 33}, {396, 22}, {419, 22}, {442, 22},
}};

constexpr int kRecordSize = 465;
constexpr int kSlotSize = 1024;
constexpr int kMarkRecordSize = 128;
// The highest card number a database may reach.
constexpr int32_t kMaxCardNumber = 200000;

struct CardRecord {
    std::array<uint8_t, kRecordSize> raw{};

    // The field's text; a length byte above the maximum counts as the maximum.
    std::string_view Get(Field f) const;
    // Stores text, cut to the field's maximum.
    void Set(Field f, std::string_view text);
    // Every length 0.
    void Clear();
    bool operator==(const CardRecord&) const = default;
};

// Names of the three files: the card file is workFile itself; the count and
// mark files are workFile up to and including its first "." + DAT / MAR.
std::string BaseName(std::string_view workFile);
std::string CountFileName(std::string_view workFile);
std::string MarkFileName(std::string_view workFile);

// The first whole number of a count file's text, skipping blanks and line
// ends; anything else raises error 106.
int32_t ParseCount(std::string_view text);
std::string FormatCount(int32_t lastCard);  // "41\r\n"

// Single reads.
int32_t ReadLastCard(std::string_view workFile);
CardRecord ReadCardSlot(std::string_view workFile, int32_t n);
int16_t ReadMark(std::string_view workFile, int32_t n);

// The card view's reads. What the file does not hold of a counted card's slot
// reads as the zero bytes a write beyond the end would leave: a card the file
// lacks is empty, a mark word it lacks (wholly or in part) is 0. So a database
// whose card or mark file falls short of its count still opens. A file that
// cannot be opened or read is an error as ever.
CardRecord ReadCardSlotOrEmpty(std::string_view workFile, int32_t n);
int16_t ReadMarkOrZero(std::string_view workFile, int32_t n);

// Sequential reading of slots or records in large blocks within one command.
// Get(n) gives the first `payload` bytes of slot n; a slot beyond the end of
// the file raises error 100, as a single read would.
// A reader may read into a buffer it is lent (a thread reading many parts
// keeps one), and in blocks of another size.
// A reader that takes the file as it is (check and repair, which report what
// is missing) reads a file that is not there, or a folder in its place, as
// empty, and gives a slot the file ends within as far as it holds it: Held(n)
// bytes (0 for a slot wholly behind the end, whose Get is error 100).
enum class ShortFile { Fail, AsItIs };
class BlockReader {
  public:
    BlockReader(std::string_view fileName, int slotSize, int payload,
                std::size_t blockBytes = std::size_t{1} << 20, std::string* buffer = nullptr,
                ShortFile mode = ShortFile::Fail);
    const uint8_t* Get(int32_t n);
    void Close() { file_.Close(); }
    // Only for a reader that takes the file as it is.
    bool Exists() const { return exists_; }
    int64_t Bytes() const { return bytes_; }
    int Held(int32_t n) const;

  private:
    host::File file_;
    int slotSize_, payload_;
    std::size_t blockBytes_;
    bool asItIs_ = false, exists_ = true;
    int64_t bytes_ = 0;
    std::string own_;
    std::string& buf_;
    int64_t bufStart_ = 0;  // file offset of buf_[0]
    std::size_t bufLen_ = 0;
};

CardRecord DecodeCard(const uint8_t* bytes);
// A field's text straight from a record's bytes (the rules of CardRecord::Get).
std::string_view FieldView(const uint8_t* record, Field f);
// A mark word is the first two bytes of its record, low byte first; the
// rest of the record is zero.
int16_t DecodeMark(const uint8_t* bytes);
// Fills a whole mark record (kMarkRecordSize bytes) with the word.
void EncodeMark(uint8_t* record, int16_t word);

}  // namespace store
