// A database as the command line names it: AUTOS, AUTOS.KTD, autos.ktd,
// also with a folder in front.
#pragma once

#include <string>
#include <string_view>

namespace kartei {

struct DbName {
    std::string dir;       // folder as given (UTF-8), "" for the current one
    std::string workFile;  // the card file's name within it, CP437
};

// Splits off the folder; a name without "." gets ".KTD". Names are matched
// without regard to case when the files are opened. A name with another
// extension than .KTD (the count or mark file, say) raises UsageError.
DbName ParseDbName(std::string_view arg);

// The given path made absolute against the current folder (UTF-8), so that
// it keeps naming the same file after kartei enters the database's folder.
std::string Absolute(std::string_view path);

// Enters the database's folder for its lifetime (the store names files
// relative to the current folder) and goes back afterwards.
class InFolder {
  public:
    explicit InFolder(const std::string& dir);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::string old_;
};

// Before a command reads a database: what a killed writer left is finished
// or undone (under the write lock), unless another program is writing the
// database right now; then, once that write has not ended within a few
// seconds, a FileError says so and nothing is read.
void ReadyToRead(std::string_view workFile);

// The user's text of a name (CP437 → UTF-8) for messages.
std::string Shown(std::string_view cp437Name);

}  // namespace kartei
