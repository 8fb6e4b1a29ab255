/*
 * Turns cards, marks and the card count into bytes and back, and reads them from a database's
 * files. Card n lies at n * kSlotSize in the card file, its fields in the first kRecordSize bytes;
 * its mark lies at n * kMarkRecordSize in the mark file. The single reads work out that offset,
 * fetch the bytes and pass them to DecodeCard or DecodeMark; on a short file they either fail or
 * take zeros. BlockReader keeps a window of the file between calls and goes back to the disk for a
 * record outside it.
 */
#include "store/store.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace store {

using host::File;

// The view points into the record, so it lives no longer than those bytes. Kennung has its length
// byte at 13 and its text from 14; a length byte of 200 there still gives 12 characters.
std::string_view FieldView(const uint8_t* record, Field f) {
    const FieldLayout& l = kLayout[f];
    int len = std::min<int>(record[l.offset], l.maxLength);
    return std::string_view(reinterpret_cast<const char*>(record) + l.offset + 1, len);
}

std::string_view CardRecord::Get(Field f) const {
    return FieldView(raw.data(), f);
}

// The whole text area is zeroed first, so a shorter text leaves no tail of the old one and
// operator==, which compares raw bytes, holds for equal fields. For the same reason text must not
// be a view of the field being set.
void CardRecord::Set(Field f, std::string_view text) {
    const FieldLayout& l = kLayout[f];
    std::size_t len = std::min<std::size_t>(text.size(), l.maxLength);
    raw[l.offset] = static_cast<uint8_t>(len);
    std::memset(raw.data() + l.offset + 1, 0, l.maxLength);
    // An empty view may carry no pointer at all; memcpy must not see it.
    if (len > 0) std::memcpy(raw.data() + l.offset + 1, text.data(), len);
}

// The fields of kLayout adjoin without gaps from 0 to 464, so this zeroes the whole record, texts
// as well as lengths.
void CardRecord::Clear() {
    for (int f = 0; f < kFieldCount; ++f) Set(static_cast<Field>(f), {});
}

// "AUTOS.KTD" gives "AUTOS."; a name without a dot gives an empty base, and the count file is then
// plain "DAT".
std::string BaseName(std::string_view workFile) {
    auto dot = workFile.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(workFile.substr(0, dot + 1));
}

std::string CountFileName(std::string_view workFile) {
    return BaseName(workFile) + "DAT";
}
std::string MarkFileName(std::string_view workFile) {
    return BaseName(workFile) + "MAR";
}

int32_t ParseCount(std::string_view text) {
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < text.size() && blank(text[i])) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    std::size_t digits = 0;
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');
        // Tested after each digit, so v cannot overflow. One more than INT_MAX passes here because
        // "-2147483648" is valid; without the minus sign the range test below refuses it.
        if (v > static_cast<long long>(INT_MAX) + 1)
            host::Fail(host::kInvalidNumericFormat, "ReadLastCard");
        ++digits;
    }
    // The number must end at a blank, at the DOS end-of-file character or with the text: "41\r\n"
    // gives 41, while "41x" and a lone "-" are errors.
    if (digits == 0 || (i < text.size() && !blank(text[i]) && text[i] != '\x1a'))
        host::Fail(host::kInvalidNumericFormat, "ReadLastCard");
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN) host::Fail(host::kInvalidNumericFormat, "ReadLastCard");
    return static_cast<int32_t>(v);
}

std::string FormatCount(int32_t lastCard) {
    return std::to_string(lastCard) + "\r\n";
}

int32_t ReadLastCard(std::string_view workFile) {
    // Only the head of the file is read. A number that runs on past the head
    // would read as a different one, so the head then ends at its last blank
    // or line end (and the number, if any, is looked for before it).
    constexpr std::size_t kHead = 4096;
    constexpr std::string_view kEnds = " \t\r\n\x1a";
    // The one byte past the head tells whether a number touching the end of the head is complete.
    std::string text = host::ReadSmallFile(CountFileName(workFile), kHead + 1);
    if (text.size() > kHead) {
        const bool cutAtAnEnd = kEnds.find(text[kHead]) != std::string_view::npos;
        text.resize(kHead);
        if (!cutAtAnEnd) {
            std::size_t end = text.find_last_of(kEnds);
            // With 4094 blanks, "12" at the end of the head and "3" behind it, only the blanks
            // stay, and ParseCount raises its error instead of returning 12.
            text.resize(end == std::string::npos ? 0 : end + 1);
        }
    }
    return ParseCount(text);
}

CardRecord DecodeCard(const uint8_t* bytes) {
    CardRecord c;
    std::memcpy(c.raw.data(), bytes, kRecordSize);
    return c;
}

// Bytes 34 12 (hex) give 0x1234, and FF FF gives -1.
int16_t DecodeMark(const uint8_t* bytes) {
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

void EncodeMark(uint8_t* record, int16_t word) {
    std::memset(record, 0, kMarkRecordSize);
    record[0] = static_cast<uint8_t>(word & 0xFF);
    record[1] = static_cast<uint8_t>((word >> 8) & 0xFF);
}

CardRecord ReadCardSlot(std::string_view workFile, int32_t n) {
    if (n < 0) host::Fail(host::kDiskReadError, "ReadCardSlot");
    File f = File::Open(workFile, File::Read);
    uint8_t buf[kRecordSize];
    // The cast comes before the multiplication, which would overflow an int from n = 2097152 on.
    // Only the record is asked for, so a last slot that ends after its 465 bytes still reads.
    f.ReadExact(static_cast<int64_t>(n) * kSlotSize, buf, kRecordSize);
    f.Close();
    return DecodeCard(buf);
}

int16_t ReadMark(std::string_view workFile, int32_t n) {
    if (n < 0) host::Fail(host::kDiskReadError, "ReadMark");
    File f = File::Open(MarkFileName(workFile), File::Read);
    uint8_t buf[2];
    f.ReadExact(static_cast<int64_t>(n) * kMarkRecordSize, buf, 2);
    f.Close();
    return DecodeMark(buf);
}

CardRecord ReadCardSlotOrEmpty(std::string_view workFile, int32_t n) {
    if (n < 0) host::Fail(host::kDiskReadError, "ReadCardSlot");
    File f = File::Open(workFile, File::Read);
    uint8_t buf[kRecordSize] = {};
    f.ReadAt(static_cast<int64_t>(n) * kSlotSize, buf, kRecordSize);
    f.Close();
    return DecodeCard(buf);
}

int16_t ReadMarkOrZero(std::string_view workFile, int32_t n) {
    if (n < 0) host::Fail(host::kDiskReadError, "ReadMark");
    File f = File::Open(MarkFileName(workFile), File::Read);
    uint8_t buf[2];
    std::size_t got = f.ReadAt(static_cast<int64_t>(n) * kMarkRecordSize, buf, 2);
    f.Close();
    // A single byte got is no mark word; buf is not preset, so the count of bytes decides.
    return got == 2 ? DecodeMark(buf) : 0;
}

// A lent buffer must outlive the reader, which keeps a reference to it. A block is never smaller
// than a slot, so a payload that fits its slot also fits the block.
BlockReader::BlockReader(std::string_view fileName, int slotSize, int payload,
                         std::size_t blockBytes, std::string* buffer, ShortFile mode)
    : slotSize_(slotSize),
      payload_(payload),
      blockBytes_(std::max<std::size_t>(blockBytes, static_cast<std::size_t>(slotSize))),
      asItIs_(mode == ShortFile::AsItIs),
      buf_(buffer ? *buffer : own_) {
    if (asItIs_) {
        exists_ = host::EntryExists(fileName) && !host::IsDirectory(fileName);
        if (!exists_) return;
    }
    file_ = File::Open(fileName, File::Read);
    if (asItIs_) bytes_ = file_.Size();
}

// For slots of 1024 with payload 465, a file of 1200 bytes holds 465 of slot 0, 176 of slot 1 and
// 0 of slot 2.
int BlockReader::Held(int32_t n) const {
    const int64_t left = bytes_ - static_cast<int64_t>(n) * slotSize_;
    return static_cast<int>(std::clamp<int64_t>(left, 0, payload_));
}

// The pointer is good until the next Get, which may refill or move the buffer. Ascending numbers
// cost one read per block, 1024 card slots at the default size; a step back before the window
// reads again.
const uint8_t* BlockReader::Get(int32_t n) {
    if (n < 0) host::Fail(host::kDiskReadError, "Read " + file_.Name());
    const int need = asItIs_ ? Held(n) : payload_;
    if (need == 0) host::Fail(host::kDiskReadError, "Read " + file_.Name());
    int64_t off = static_cast<int64_t>(n) * slotSize_;
    if (off < bufStart_ || off + need > bufStart_ + static_cast<int64_t>(bufLen_)) {
        // No more room than the file has left from here (as it was at the
        // open; at least the record asked for): a small database reads
        // into a small buffer, with no pages touched for nothing.
        const std::size_t want = static_cast<std::size_t>(
            std::clamp<int64_t>(file_.SizeAtOpen() - off, need, static_cast<int64_t>(blockBytes_)));
        if (buf_.size() < want) buf_.resize(want);
        bufStart_ = off;
        bufLen_ = file_.ReadAt(off, buf_.data(), want);
        if (static_cast<int64_t>(bufLen_) < need)
            host::Fail(host::kDiskReadError, "Read " + file_.Name());
    }
    return reinterpret_cast<const uint8_t*>(buf_.data()) + (off - bufStart_);
}

}  // namespace store
