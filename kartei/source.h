// Bytes of an input file, read in large blocks, with the line and column of
// the next byte for messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kartei {

class Source {
public:
    // Reads the file (UTF-8 path); a file that cannot be opened raises FileError.
    explicit Source(const std::string& path);
    // Reads the bytes given (tests, fuzzing); they must outlive the source.
    struct InMemory {};
    Source(InMemory, std::string_view bytes);
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // The next byte, or -1 at the end.
    int Get() {
        if (pos_ == end_ && !Fill()) return -1;
        return static_cast<unsigned char>(*pos_++);
    }
    int Peek() {
        if (pos_ == end_ && !Fill()) return -1;
        return static_cast<unsigned char>(*pos_);
    }
    // Line (from 1) and column (characters from 1) of the next byte; counted
    // only when asked, over the bytes read since.
    int64_t Line() {
        Sync();
        return line_;
    }
    int64_t Column() {
        Sync();
        return column_;
    }
    const std::string& Name() const { return name_; }

private:
    bool Fill();
    void Sync() {
        for (; scan_ < pos_; ++scan_) {
            const unsigned char c = static_cast<unsigned char>(*scan_);
            if (c == '\n') {
                ++line_;
                column_ = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column_;  // a character, not a continuation byte
            }
        }
    }
    std::FILE* file_ = nullptr;
    std::string name_;
    std::string buf_;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    const char* scan_ = nullptr;  // bytes before it are counted in line_, column_
    int64_t line_ = 1, column_ = 1;
};

}  // namespace kartei
