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
    // The bytes read ahead and not yet taken; empty only at the end.
    std::string_view Window() {
        if (pos_ == end_) Fill();
        return {pos_, static_cast<std::size_t>(end_ - pos_)};
    }
    // Takes n bytes of the window.
    void Skip(std::size_t n) { pos_ += n; }
    // Where the next byte stands in the input, counted from 0.
    int64_t Offset() const { return base_ + (pos_ - begin_); }

    // Line (from 1) and column (characters from 1) of the next byte; counted
    // only when asked, over the bytes read since. A line ends with CR LF, LF
    // or a lone CR.
    int64_t Line() {
        Sync(pos_);
        return line_;
    }
    int64_t Column() {
        Sync(pos_);
        return column_;
    }
    // Keeps the bytes from the next one on in memory until the next Hold, so
    // that Where can still tell the place of any of them; counts lines up to
    // here. Gives the line of the next byte.
    int64_t Hold();
    // Line and column of the byte at `offset`, which lies between the last
    // Hold and the next byte.
    void Where(int64_t offset, int64_t& line, int64_t& column) const;

    const std::string& Name() const { return name_; }

  private:
    bool Fill();
    // Counts lines and columns over the bytes before `to`.
    void Sync(const char* to);
    static void Count(const char* from, const char* to, int64_t& line, int64_t& column, bool& cr);

    std::FILE* file_ = nullptr;
    std::string name_;
    std::string buf_;
    const char* begin_ = nullptr;  // the byte at offset base_
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    const char* scan_ = nullptr;  // bytes before it are counted in line_, column_
    const char* held_ = nullptr;  // bytes from here on stay in the buffer
    int64_t base_ = 0;
    int64_t line_ = 1, column_ = 1;
    bool cr_ = false;  // the last byte counted was a carriage return
};

}  // namespace kartei
