// Every file kartei writes (an export, the list, the page) goes through
// Output, over host::OutputFile; never onto a file the programs keep their
// data in.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <string>
#include <string_view>

#include "host/outfile.h"

namespace kartei {

// A stream of output bytes, written in large blocks; a failed write raises
// FileError naming the file. A file takes the bytes only whole: they go to a
// new file beside it, which replaces it at Close; a run that fails or ends
// without Close leaves the old file as it was (host::OutputFile).
class Output {
  public:
    // path "" or "-": standard output; else a host path.
    explicit Output(const std::string& path);
    // Into a stream the caller owns (a page made in memory).
    explicit Output(std::ostream& stream);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    std::string& Buffer() { return buf_; }
    // Writes out the buffer once it is large.
    void MaybeFlush() {
        if (buf_.size() >= (1u << 20)) Flush();
    }
    void Flush();
    // Bytes after those of the buffer; large ones are written straight away.
    void Write(std::string_view bytes);
    // Flushes and closes; a file that cannot be written whole is an error.
    // Only the first Close counts: after it the file is taken, or (when it
    // failed) dropped at the end of the Output, whatever a second one finds.
    void Close();

  private:
    void Put(const char* bytes, std::size_t n);
    std::FILE* stdout_ = nullptr;
    std::ostream* stream_ = nullptr;
    host::OutputFile file_;
    std::string name_;
    std::string buf_;
    bool closed_ = false;
};

// Raises FileError when `path` (UTF-8, absolute) is, by its name in any case
// or as the same file through a link, one of the three files of a database in
// its folder, a file a write of one leaves there, the profile or the help
// file, or a file of the database `workFile` (CP437, in the current folder).
void RefuseOwnFiles(const std::string& path, std::string_view workFile);

}  // namespace kartei
