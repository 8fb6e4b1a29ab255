// The host's file system as the programs see it: DOS names in CP437, matched
// without regard to case, and DOS error numbers. Every file operation goes
// through here (and through one counted system-call layer, host/sys.h), so
// tests can make the n-th operation fail.
#pragma once

#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// DOS error numbers used by the programs.
enum DosCode : int {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kDiskReadError = 100,
    kDiskWriteError = 101,
    kInvalidNumericFormat = 106,
    kWriteProtected = 150,
    kDriveNotReady = 152,
    kDeviceWriteFault = 160,
};

// An unhandled I/O error: travels to the top of the program, which shows the
// error window and ends with the number as exit code.
class DosError : public std::exception {
  public:
    DosError(int code, std::string where);
    int code() const { return code_; }
    const std::string& where() const { return where_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    int code_;
    std::string where_;
    std::string message_;
};

[[noreturn]] void Fail(int code, std::string_view where);
// DOS number for an errno; reading decides between 100 and 101 for the rest.
int DosCodeFor(int err, bool writing);
// German text of a DOS error number (the error window's "Art" line), CP437.
std::string DosErrorText(int code);

// The program ends with this code (print hand-off, end of a program run inside a test).
struct ProgramExit {
    int code;
};

// A DOS name (CP437) as a host path (UTF-8), each component matched to an
// existing directory entry without regard to case when the exact name is missing.
std::string HostPath(std::string_view dosName);

// True when the file can be opened for reading and writing and closed again.
// Never raises.
bool FileExists(std::string_view name);
// Why the file cannot be opened for reading (or for reading and writing):
// 0 when it can, else the errno (ENOENT when it is not there, EISDIR for a
// directory). Never raises.
int OpenProblem(std::string_view name, bool writing);
// True when entries can be made and removed in the folder that holds name.
bool FolderWritable(std::string_view name);
// True when an entry (file or directory) of that name exists.
bool EntryExists(std::string_view name);
bool IsDirectory(std::string_view name);
// True when both names reach the same file (same device and inode).
bool SameFile(std::string_view a, std::string_view b);
// True when the names are equal without regard to case (ASCII letters).
bool SameNameNoCase(std::string_view a, std::string_view b);
// True when a and b name one file: the same entry on disk, or the same name
// without regard to case (also when that file does not exist yet).
bool SameFileOrName(std::string_view a, std::string_view b);

class File {
  public:
    // Create empties the file or makes it; Update opens it for reading and
    // writing, making it when it is not there.
    enum Mode { Read, ReadWrite, Create, Update };
    // Opens or (Create) creates anew; raises DosError. Only a regular file
    // opens: a folder, FIFO, device or socket is refused at once (5).
    static File Open(std::string_view name, Mode mode);
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads up to n bytes at off; gives the number read (short at the end of the file).
    std::size_t ReadAt(int64_t off, void* buf, std::size_t n);
    // Reads exactly n bytes; fewer is a read error (100).
    void ReadExact(int64_t off, void* buf, std::size_t n);
    void WriteAt(int64_t off, const void* buf, std::size_t n);
    int64_t Size();
    // The size fstat gave when the file was opened: no system call.
    int64_t SizeAtOpen() const { return sizeAtOpen_; }
    void Truncate(int64_t size);
    // Waits until what was written is on the disk.
    void Sync();
    // Lets the disk start on bytes just written while more are made; only
    // a hint: Sync still decides, and reports any error.
    void StartWriteBack(int64_t off, std::size_t n);
    void Close();
    // Marks the file as being built by this program until it is closed: a
    // recovery that finds it (BeingBuilt) leaves it alone.
    void HoldWhileBuilding();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Name() const { return name_; }

  private:
    int fd_ = -1;
    int64_t sizeAtOpen_ = 0;
    std::string name_;
};

// Whole small files (count file, profile, job file, batch file).
// Reading a missing file raises 2; ReadSmallFile reads at most maxBytes.
std::string ReadSmallFile(std::string_view name, std::size_t maxBytes = 1 << 20);
// Replaces the file atomically and durably: writes a new file in the same
// directory, syncs it, renames it over the old one (an entry differing only
// in case is replaced) and syncs the directory. Whatever instant the program
// or the power stops at, the file holds its old bytes or its new ones.
void ReplaceFile(std::string_view name, std::string_view bytes);
// Waits until the entries of a directory ("" the current one) are on the disk.
void SyncDir(std::string_view dir);
// The folder a path lies in: all before its last "/", "/" for a name right
// under the root, "." for a bare name.
std::string ParentFolder(std::string_view path);
// The directory a file name lies in ("" for a bare name), and the name made
// absolute (the current directory before a relative one).
std::string DirOf(std::string_view name);
std::string AbsoluteName(std::string_view name);

// Deletes a file and syncs its directory.
void DeleteFile(std::string_view name);
// 0 when a rename may put a file in the place of `name` (which may be
// missing), else the errno value the rename would fail with: EISDIR for a
// folder there, EACCES for a folder this program may not write, EPERM for
// another user's file in a folder that keeps its users' files apart. Never
// raises.
int MayReplace(std::string_view name);
// 0 when `name` is missing or this program may write into it, else the
// errno value an open for writing would fail with. Never raises.
int MayWrite(std::string_view name);
// True when a running program builds the file (File::HoldWhileBuilding);
// never raises.
bool BeingBuilt(std::string_view name);
// Removes a file on the way out of an error, if it is there; never raises.
void DiscardFile(std::string_view name);
// Renames `from` onto `to`, replacing a file of that name (an entry differing
// only in case is replaced and keeps its spelling). Renaming a file to its
// own name in another case gives it that spelling.
void MoveOver(std::string_view from, std::string_view to);
void RenameFile(std::string_view from, std::string_view to);
// Creates a directory; false when that fails (for example it exists).
bool MakeDir(std::string_view name);
// Changes the current directory; false when that fails.
bool ChangeDir(std::string_view name);
// The current directory as a DOS-style name in CP437, ending without "/"
// except for the root "/".
std::string CurrentDir();

// Directory search, as find first / find next. Attributes: 10h directory,
// 01h read-only (not writable), 02h hidden (name starts with "."), 20h archive.
struct DirEntry {
    std::string name;  // CP437 (cp437::NameFromHost): opens the entry it was read from
    uint32_t size = 0;
    int64_t mtime = 0;  // seconds since the epoch
    uint8_t attr = 0;
};
constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrDirectory = 0x10,
                  kAttrArchive = 0x20;

// Lists "dir" (a DOS directory name; "" is the current one) for a DOS mask
// ("*.*", "*.KTD") without regard to case: "." and ".." first (not in the
// root), the rest by name without regard to case. Entries whose attributes
// are not covered by attrMask (directories need 10h) are left out.
class DirSearch {
  public:
    DirSearch(std::string_view dir, std::string_view mask, uint8_t attrMask);
    // False when no further entry exists (or the directory cannot be read).
    bool Next(DirEntry& out);

  private:
    std::vector<DirEntry> entries_;
    std::size_t pos_ = 0;
};
bool MaskMatches(std::string_view mask, std::string_view name);

// Last change of a file in local time.
struct DateTime {
    int year, month, day, hour, minute, second;
};
DateTime FileDateTime(std::string_view name);  // raises DosError
DateTime LocalDateTime(int64_t epochSeconds);
// Free and total bytes of the file system holding the current directory.
uint64_t DiskFree();
uint64_t DiskTotal();

// Freed memory, up to `bytes`, stays with the program for the next request
// instead of going back to the system at once. For work that frees and asks
// for blocks of megabytes again and again on many threads (pictures): given
// back, each would come again as fresh pages, zeroed and mapped one by one.
void KeepFreedMemory(std::size_t bytes);

}  // namespace host
