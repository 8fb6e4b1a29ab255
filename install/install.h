// The installer: asks for a target directory, creates it and copies the
// shipped files from the distribution folder (the folder that holds the
// install program) into it.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace inst {

// The shipped files in the order they are copied, by their host names: the
// eleven of the original disk, then the command-line companion kartei.
inline constexpr std::array<std::string_view, 12> kCopyList = {
    "druck",        "l",
    "liesdoc",      "PROLIST.TXT",
    "ktmain",       "kartotek",
    "KARTOTEK.DAT", "KARTOTEK.DOC",
    "KARTOTEK.HLP", "KARTOTEK.MAR",
    "KARTOTEK.KTD", "kartei",
};

// Copy buffer: 200 records of 128 bytes.
constexpr int kRecordBytes = 128;
constexpr int kBufferRecords = 200;

// Longest copy line shown on row 21: centred, it stays inside the frame.
constexpr std::size_t kCopyLineMax = 76;

// True when the file can be opened for reading and closed again (a directory
// is no file). Never raises.
bool FileExists(std::string_view name);

// Copies source to target (created anew) by records of 128 bytes, 200 at a
// time, and the tail of fewer than 128 bytes after them. Execute bits of the
// source are kept. Gives true when the copy failed.
bool CopyFile(std::string_view source, std::string_view target);

// The copy line "source -> target", shortened from the left of each name
// (with "...") when it would be longer than kCopyLineMax.
std::string CopyLine(std::string_view source, std::string_view target);
// Writes it on row 21 from column (80 - length) div 2.
void ShowCopyLine(std::string_view source, std::string_view target);

// Reads the target path at (col, row): printable characters (umlauts
// included), Backspace, Enter. Longer texts scroll within the field.
std::string ReadPath(int col, int row);

// A path quoted for a POSIX shell.
std::string ShellQuote(std::string_view path);
// The line left on the terminal after a completed installation (CP437).
std::string StartHint(std::string_view target);

// The whole run on the current screen. sourceDir names the distribution
// folder (CP437). Always gives 0.
int RunInstaller(std::string_view sourceDir);

// The folder that holds the running program, as a CP437 name; argv0 is the
// fallback when the system does not tell.
std::string ProgramFolder(std::string_view argv0);

}  // namespace inst
