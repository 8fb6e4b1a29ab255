#include "kartei/import/source.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "kartei/common/report.h"

namespace kartei {

namespace {
constexpr std::size_t kBlock = 1 << 20;
}

Source::Source(const std::string& path) : name_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) FailFile("Lesen von", path, errno);
}

Source::Source(InMemory, std::string_view bytes) : name_("(Eingabe)") {
    begin_ = pos_ = scan_ = bytes.data();
    end_ = bytes.data() + bytes.size();
}

Source::~Source() {
    if (file_) std::fclose(file_);
}

void Source::Count(const char* from, const char* to, int64_t& line, int64_t& column, bool& cr) {
    // A line ends with CR LF, LF or a lone CR: lines by their line feeds
    // and by the carriage returns no line feed follows; `cr` says the byte
    // before `from` was a carriage return. The column by the characters
    // after the last line end (every byte that is not a UTF-8 continuation
    // byte), eight at a time.
    const char* p = from;
    if (cr && p < to && *p == '\n') ++p;
    cr = false;
    for (;;) {
        const std::size_t left = static_cast<std::size_t>(to - p);
        const void* nl = left ? std::memchr(p, '\n', left) : nullptr;
        const void* ret = left ? std::memchr(p, '\r', left) : nullptr;
        if (!nl && !ret) break;
        const char* at = static_cast<const char*>(
            !nl    ? ret
            : !ret ? nl
                   : std::min(static_cast<const char*>(nl), static_cast<const char*>(ret)));
        ++line;
        column = 1;
        p = at + 1;
        if (*at == '\r') {
            if (p == to) {
                cr = true;
            } else if (*p == '\n') {
                ++p;
            }
        }
    }
    int64_t chars = to - p;
    for (; to - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        chars -= std::popcount(w & ~(w << 1) & 0x8080808080808080ull);
    }
    for (; p < to; ++p) chars -= (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
    column += chars;
}

void Source::Sync(const char* to) {
    if (to <= scan_) return;
    Count(scan_, to, line_, column_, cr_);
    scan_ = to;
}

int64_t Source::Hold() {
    Sync(pos_);
    held_ = pos_;
    return line_;
}

void Source::Where(int64_t offset, int64_t& line, int64_t& column) const {
    line = line_;
    column = column_;
    const char* at = begin_ + (offset - base_);
    bool cr = cr_;
    if (at > scan_ && at <= end_) Count(scan_, at, line, column, cr);
}

bool Source::Fill() {
    if (!file_) return false;
    // What is held moves to the front of the buffer; the rest is counted.
    const char* keep = held_ && held_ >= begin_ && held_ <= end_ ? held_ : end_;
    Sync(keep);
    const std::size_t kept = static_cast<std::size_t>(end_ - keep);
    // Room doubles with what is held, so a long held stretch costs no more
    // than reading it twice.
    std::string next(std::max(kBlock, 2 * kept), '\0');
    if (kept) std::memcpy(next.data(), keep, kept);
    std::size_t n = std::fread(next.data() + kept, 1, next.size() - kept, file_);
    if (n == 0) {
        if (std::ferror(file_)) FailFile("Lesen von", name_, errno);
        return false;
    }
    base_ += keep - begin_;
    buf_.swap(next);
    begin_ = scan_ = buf_.data();
    if (held_) held_ = begin_;
    pos_ = begin_ + kept;
    end_ = pos_ + n;
    return true;
}

}  // namespace kartei
