// The files the user names for kartei's output: never one the programs keep
// their data in.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace kartei {

class Output;

// Raises FileError when `path` (UTF-8, absolute) is, by its name in any case
// or as the same file through a link, one of the three files of a database in
// its folder, a file a write of one leaves there, the profile or the help
// file, or a file of the database `workFile` (CP437, in the current folder).
void RefuseOwnFiles(const std::string& path, std::string_view workFile);

// An Output as a stream, for writers that speak std::ostream.
class OutputBuf : public std::streambuf {
  public:
    explicit OutputBuf(Output& out) : out_(out) {}

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

  private:
    Output& out_;
};

}  // namespace kartei
