/*
 * Gives the programs DOS-like file services on a Linux host. Names come in as CP437 text and pass
 * through HostPath, which finds an existing entry without regard to case; the system calls then
 * work on the host path it returns. Reading, writing, replacing, deleting and renaming report
 * failure by throwing DosError with a DOS code, while the questions answer with false, 0 or an
 * errno value. ReplaceFile and DeleteFile also sync the parent folder; MoveOver and RenameFile do
 * not, so a caller that needs the new name to survive a power cut calls SyncDir afterwards.
 */
#include "host/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/sys.h"
#include "text/cp437.h"

namespace host {

// The message is built from where_, because the parameter has been moved from by then. This needs
// where_ and code_ to be declared before message_ in the class, as members are initialised in that
// order.
DosError::DosError(int code, std::string where)
    : code_(code),
      where_(std::move(where)),
      message_("DOS error " + std::to_string(code) + " at " + where_) {}

void Fail(int code, std::string_view where) {
    throw DosError(code, std::string(where));
}

// The writing flag matters only for values not listed here: EIO, for example, becomes
// kDiskWriteError after a write and kDiskReadError after a read.
int DosCodeFor(int err, bool writing) {
    switch (err) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
            return kAccessDenied;
        case EROFS:
            return kWriteProtected;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kDiskWriteError;
        case ENXIO:
        case ENODEV:
            return kDriveNotReady;
        default:
            return writing ? kDiskWriteError : kDiskReadError;
    }
}

std::string DosErrorText(int code) {
    switch (code) {
        case kFileNotFound:
            return std::string("Datei nicht gefunden"_cp);
        case kPathNotFound:
            return std::string("Pfad nicht gefunden"_cp);
        case kTooManyOpenFiles:
            return std::string("Zu viele offene Dateien"_cp);
        case kAccessDenied:
            return std::string("Zugriff verweigert"_cp);
        case kDiskReadError:
            return std::string("Lesefehler auf dem Datenträger"_cp);
        case kDiskWriteError:
            return std::string("Schreibfehler auf dem Datenträger"_cp);
        case kInvalidNumericFormat:
            return std::string("Ungültiges Zahlenformat"_cp);
        case kWriteProtected:
            return std::string("Datenträger ist schreibgeschützt"_cp);
        case kDriveNotReady:
            return std::string("Laufwerk nicht bereit"_cp);
        case kDeviceWriteFault:
            return std::string("Schreibfehler am Gerät"_cp);
        default:
            return std::string("Unbekannter Fehler"_cp);
    }
}

namespace {

// LStat does not follow links, so a symbolic link whose target is gone still counts as an entry
// that takes up the name.
bool LExists(const std::string& path) {
    struct stat st;
    return sys::LStat(path.c_str(), &st) == 0;
}

// The entry of dir whose name matches name without regard to case, or "".
std::string FindNoCase(const std::string& dir, const std::string& name) {
    DIR* d = sys::OpenDir(dir.empty() ? "." : dir.c_str());
    // A folder that cannot be read counts as one without a match; HostPath then keeps the name as
    // it was given.
    if (!d) return {};
    std::vector<std::string> hits;
    while (dirent* e = sys::ReadDir(d)) {
        if (SameNameNoCase(e->d_name, name)) hits.emplace_back(e->d_name);
    }
    sys::CloseDir(d);
    if (hits.empty()) return {};
    // The system lists entries in no fixed order. Sorting makes the choice repeatable when several
    // names differ only in case: of "Karte.ktd" and "KARTE.KTD" the second is taken, since
    // capitals sort first.
    std::sort(hits.begin(), hits.end());
    return hits.front();
}

[[noreturn]] void FailErrno(int err, bool writing, std::string_view where) {
    Fail(DosCodeFor(err, writing), where);
}

// A directory's entries (renames, new and deleted names) to the disk. A file
// system that cannot sync a directory keeps them as it can.
void SyncHostDir(const std::string& path) {
    int fd = sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) FailErrno(errno, false, "Open " + path);
    // EINVAL is how fsync says that this object cannot be synced, so it is passed over. For other
    // errors errno is saved first, as Release may overwrite it.
    if (sys::FSync(fd) != 0 && errno != EINVAL) {
        int err = errno;
        sys::Release(fd);
        FailErrno(err, true, "Sync " + path);
    }
    if (sys::Close(fd) != 0) FailErrno(errno, true, "Close " + path);
}

}  // namespace

// Resolves the name one component at a time, so that each folder is found in its real spelling
// before the next name is looked up in it. With a folder "Daten" that holds no such file,
// "daten/neu.ktd" becomes "Daten/neu.ktd": a component without a match keeps its converted
// spelling, which is what a newly created file is then called. An empty name gives an empty path.
std::string HostPath(std::string_view dosName) {
    std::string out;
    std::size_t i = 0;
    if (!dosName.empty() && dosName[0] == '/') {
        out = "/";
        i = 1;
    }
    auto join = [](const std::string& dir, const std::string& comp) {
        return dir.empty() ? comp : (dir == "/" ? "/" + comp : dir + "/" + comp);
    };
    while (i <= dosName.size()) {
        std::size_t j = dosName.find('/', i);
        if (j == std::string_view::npos) j = dosName.size();
        std::string_view dosComp = dosName.substr(i, j - i);
        if (!dosComp.empty()) {
            std::string comp = cp437::ToUtf8(dosComp);
            std::string candidate = join(out, comp);
            // An exact match wins over one that differs in case, and only a miss costs a search of
            // the folder.
            if (comp != "." && comp != ".." && !LExists(candidate)) {
                // A name read from the folder may hold bytes that are no text
                // (cp437::NameFromHost keeps them): then the entry is those bytes.
                std::string raw(dosComp);
                std::string hit = raw != comp && LExists(join(out, raw))
                                      ? raw
                                      : FindNoCase(out.empty() ? "." : out, comp);
                if (!hit.empty()) candidate = join(out, hit);
            }
            out = candidate;
        }
        if (j == dosName.size()) break;
        // A slash at the end is kept, so "a/" stays "a/", while doubled ones inside shrink: "a//b"
        // gives "a/b".
        if (!out.empty() && out != "/" && j + 1 == dosName.size()) out += "/";
        i = j + 1;
    }
    return out;
}

// The file is opened for reading and writing, so a folder, or a file that cannot be opened for
// writing, gives false. EntryExists asks only whether the name is taken.
bool FileExists(std::string_view name) {
    if (name.empty()) return false;
    std::string path = HostPath(name);
    // Never waits: a FIFO counts as there, and its reading then fails.
    int fd = sys::Open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return false;
    sys::Close(fd);
    return true;
}

// Gives an errno value, not a DOS code; 0 means that the open succeeded.
int OpenProblem(std::string_view name, bool writing) {
    if (name.empty()) return ENOENT;
    std::string path = HostPath(name);
    struct stat st;
    if (sys::Stat(path.c_str(), &st) != 0) return errno;
    // Tested before the open, because opening a folder for reading only would succeed.
    if (S_ISDIR(st.st_mode)) return EISDIR;
    int fd = sys::Open(path.c_str(), writing ? O_RDWR : O_RDONLY, 0);
    if (fd < 0) return errno;
    sys::Close(fd);
    return 0;
}

bool FolderWritable(std::string_view name) {
    std::string path = HostPath(name);
    // Creating or renaming an entry needs both rights on the folder: write to change its list of
    // names, and search to reach a name in it.
    return sys::Access(ParentFolder(path).c_str(), W_OK | X_OK) == 0;
}

bool EntryExists(std::string_view name) {
    if (name.empty()) return false;
    return LExists(HostPath(name));
}

bool IsDirectory(std::string_view name) {
    struct stat st;
    return !name.empty() && sys::Stat(HostPath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts keep bytes from 128 up from becoming negative where char is signed.
        if (cp437::UpCase(static_cast<unsigned char>(a[i])) !=
            cp437::UpCase(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The comparison of names also covers files that do not exist yet, for which SameFile gives false.
bool SameFileOrName(std::string_view a, std::string_view b) {
    return SameNameNoCase(a, b) || SameFile(a, b);
}

bool SameFile(std::string_view a, std::string_view b) {
    struct stat sa, sb;
    if (a.empty() || b.empty()) return false;
    if (sys::Stat(HostPath(a).c_str(), &sa) != 0 || sys::Stat(HostPath(b).c_str(), &sb) != 0)
        return false;
    // Device and inode number together identify a file, so links and differently spelled paths to
    // one file compare equal.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

File File::Open(std::string_view name, Mode mode) {
    std::string path = HostPath(name);
    // Read and ReadWrite need an existing file, Update creates a missing one but keeps what is
    // there, and Create empties an existing one.
    int flags = mode == Read        ? O_RDONLY
                : mode == ReadWrite ? O_RDWR
                : mode == Update    ? (O_RDWR | O_CREAT)
                                    : (O_RDWR | O_CREAT | O_TRUNC);
    // Without O_NONBLOCK a FIFO would hold the program at the open until
    // someone writes into it; only regular files are taken. (On a regular
    // file the flag changes nothing.)
    int fd = sys::Open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) FailErrno(errno, mode == Create || mode == Update, "Open " + path);
    struct stat st;
    if (sys::FStat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // No File object owns the descriptor yet, so it must be given back by hand before the
        // throw.
        sys::Release(fd);
        Fail(kAccessDenied, "Open " + path);
    }
    File f;
    f.fd_ = fd;
    // Taken once, after the open: it is 0 after Create, and later writes do not change it.
    f.sizeAtOpen_ = st.st_size;
    f.name_ = path;
    return f;
}

File::File(File&& other) noexcept
    : fd_(other.fd_), sizeAtOpen_(other.sizeAtOpen_), name_(std::move(other.name_)) {
    // Marks the source as empty, so that its destructor does not close the descriptor that now
    // belongs here.
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // A close error of the old file goes unreported here, since this operator must not throw.
        if (fd_ >= 0) sys::Release(fd_);
        fd_ = other.fd_;
        sizeAtOpen_ = other.sizeAtOpen_;
        name_ = std::move(other.name_);
        other.fd_ = -1;
    }
    return *this;
}

// A destructor cannot report a failed close. A writer that must know whether its data was accepted
// calls Close itself, after which nothing is left to do here.
File::~File() {
    if (fd_ >= 0) sys::Release(fd_);
}

// One system read may return less than was asked for, so it is repeated until the buffer is full
// or the file ends. A result below n therefore means the end of the file: asking for 100 bytes at
// offset 950 of a 1000-byte file gives 50.
std::size_t File::ReadAt(int64_t off, void* buf, std::size_t n) {
    std::size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        ssize_t r = sys::PRead(fd_, p + done, n - done, off + static_cast<int64_t>(done));
        if (r < 0) FailErrno(errno, false, "Read " + name_);
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

// A file that ends too early is an error here. The buffer may by then already hold the bytes
// before the end.
void File::ReadExact(int64_t off, void* buf, std::size_t n) {
    if (ReadAt(off, buf, n) != n) Fail(kDiskReadError, "Read " + name_);
}

// Writing past the end lengthens the file, and a gap in between reads as zeros. After a failure
// the part already written stays in the file.
void File::WriteAt(int64_t off, const void* buf, std::size_t n) {
    std::size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < n) {
        ssize_t r = sys::PWrite(fd_, p + done, n - done, off + static_cast<int64_t>(done));
        if (r < 0) FailErrno(errno, true, "Write " + name_);
        // Without this a write that accepts nothing would repeat the loop forever.
        if (r == 0) Fail(kDiskWriteError, "Write " + name_);
        done += static_cast<std::size_t>(r);
    }
}

int64_t File::Size() {
    struct stat st;
    if (sys::FStat(fd_, &st) != 0) FailErrno(errno, false, "Size " + name_);
    return st.st_size;
}

// Also lengthens: a size beyond the present end adds zero bytes.
void File::Truncate(int64_t size) {
    if (sys::FTruncate(fd_, size) != 0) FailErrno(errno, true, "Truncate " + name_);
}

void File::Sync() {
    if (sys::FSync(fd_) != 0) FailErrno(errno, true, "Sync " + name_);
}

// Only a hint to start writing the range out early. It does not wait and its result is ignored, so
// it does not replace Sync.
void File::StartWriteBack(int64_t off, std::size_t n) {
    ::sync_file_range(fd_, off, static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
}

void File::Close() {
    if (fd_ < 0) return;
    int fd = fd_;
    // Cleared before the close, so that a second Close or the destructor does nothing even when
    // this one throws. Linux frees the descriptor even if close reports an error, and its number
    // may soon belong to another file.
    fd_ = -1;
    if (sys::Close(fd) != 0) FailErrno(errno, true, "Close " + name_);
}

// Not through the counted layer: the hold is no file operation of the
// programs, and a test's fault plan must not see it.
void File::HoldWhileBuilding() {
    // The lock is tied to the open file and ends when it is closed, also when the process dies, so
    // it needs no clean-up. BeingBuilt tests for it from outside.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);
}

// Replacing by rename changes the folder and not the old file, so the folder's rights decide, and
// a write-protected file can still be replaced. The result is 0 or an errno value.
int MayReplace(std::string_view name) {
    const std::string path = HostPath(name);
    const std::string dir = ParentFolder(path);
    struct stat st, dst;
    if (sys::Stat(dir.c_str(), &dst) != 0) return errno;
    if (sys::Access(dir.c_str(), W_OK | X_OK) != 0) return errno;
    // A free name has nothing that could forbid the replacement.
    if (sys::LStat(path.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    const uid_t me = ::geteuid();
    // In a folder with the sticky bit, such as /tmp, only root and the owners of the entry or of
    // the folder may rename over an entry.
    if ((dst.st_mode & S_ISVTX) && me != 0 && me != st.st_uid && me != dst.st_uid) return EPERM;
    return 0;
}

// For writing in place, where the file's own rights count, unlike in MayReplace. A file that
// cannot be found gives 0, so 0 does not promise that it could be created.
int MayWrite(std::string_view name) {
    const std::string path = HostPath(name);
    struct stat st;
    if (sys::Stat(path.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return sys::Access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

bool BeingBuilt(std::string_view name) {
    int fd = ::open(HostPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // A shared lock is refused with EWOULDBLOCK while another open of the file holds the exclusive
    // one, even within the same process. If it is granted, the close below gives it up again.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// A longer file is cut at maxBytes without an error; a caller that must notice can ask for one
// byte more than it accepts.
std::string ReadSmallFile(std::string_view name, std::size_t maxBytes) {
    File f = File::Open(name, File::Read);
    std::string out(maxBytes, '\0');
    out.resize(f.ReadAt(0, out.data(), maxBytes));
    f.Close();
    return out;
}

// Writes a new file beside the old one and renames it over the name, so a reader finds either the
// old content or all of the new. The result is a new file: it gets fresh permissions, and a
// symbolic link of that name is itself replaced, not its target.
void ReplaceFile(std::string_view name, std::string_view bytes) {
    static std::atomic<int> serial{0};
    std::string path = HostPath(name);
    // It has to be in the same folder because a rename cannot cross file systems. Process number
    // and counter keep simultaneous calls apart: the first call in process 812 uses
    // ".kt812_0.tmp".
    std::string tmp = ParentFolder(path) + "/.kt" + std::to_string(::getpid()) + "_" +
                      std::to_string(serial++) + ".tmp";
    int fd = sys::Open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) FailErrno(errno, true, "Create " + path);
    // A recovery in this folder must not take it for a leftover.
    ::flock(fd, LOCK_EX | LOCK_NB);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t r = sys::Write(fd, bytes.data() + done, bytes.size() - done);
        if (r <= 0) {
            // A write that returns 0 sets no errno, so a full disk is assumed, which ends up as
            // kDiskWriteError.
            int err = r < 0 ? errno : ENOSPC;
            sys::Release(fd);
            sys::Remove(tmp.c_str());
            FailErrno(err, true, "Write " + path);
        }
        done += static_cast<std::size_t>(r);
    }
    // On the disk before its name is: a power cut never leaves the name on
    // an empty or partly written file.
    if (sys::FSync(fd) != 0) {
        int err = errno;
        sys::Release(fd);
        sys::Remove(tmp.c_str());
        FailErrno(err, true, "Sync " + path);
    }
    if (sys::Close(fd) != 0) {
        int err = errno;
        sys::Remove(tmp.c_str());
        FailErrno(err, true, "Close " + path);
    }
    if (sys::Rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        sys::Remove(tmp.c_str());
        FailErrno(err, true, "Rename " + path);
    }
    // The rename itself lasts through a power cut only after this. If it throws, the new content
    // is already in place under the name.
    SyncHostDir(ParentFolder(path));
}

void SyncDir(std::string_view dir) {
    SyncHostDir(dir.empty() ? "." : HostPath(dir));
}

// Works on the text alone: "x.ktd" gives ".", "/x.ktd" gives "/" and "a/b/x.ktd" gives "a/b".
std::string ParentFolder(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// "" rather than ".": the empty name is how the file operations say "the
// current directory" (SyncDir, the recovery of a folder).
std::string DirOf(std::string_view name) {
    return name.find('/') == std::string_view::npos ? "" : ParentFolder(name);
}

// The result is still a CP437 name for HostPath; "." and ".." are not resolved, and the file need
// not exist.
std::string AbsoluteName(std::string_view name) {
    if (!name.empty() && name[0] == '/') return std::string(name);
    std::string dir = CurrentDir();
    return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

void DeleteFile(std::string_view name) {
    std::string path = HostPath(name);
    if (sys::Unlink(path.c_str()) != 0) FailErrno(errno, true, "Delete " + path);
    // Gone for good: a power cut does not bring it back.
    SyncHostDir(ParentFolder(path));
}

// For leftovers: a failure, a missing file included, is ignored and the folder is not synced,
// unlike in DeleteFile.
void DiscardFile(std::string_view name) {
    if (!name.empty()) sys::Remove(HostPath(name).c_str());
}

// An existing target is replaced without asking; RenameFile refuses it.
void MoveOver(std::string_view from, std::string_view to) {
    std::string src = HostPath(from);
    std::string dst = HostPath(to);
    // HostPath has found the existing entry, so dst holds the old spelling and the rename would do
    // nothing. From "karte.ktd" to "KARTE.KTD" the new spelling must come from the argument.
    if (LExists(dst) && SameFile(from, to)) dst = cp437::ToUtf8(to);  // only the case changes
    if (sys::Rename(src.c_str(), dst.c_str()) != 0) FailErrno(errno, true, "Rename " + src);
}

void RenameFile(std::string_view from, std::string_view to) {
    std::string src = HostPath(from);
    std::string dst = HostPath(to);
    if (LExists(dst)) {
        // Tested beforehand because the system's rename would silently replace the other file.
        if (!SameFile(from, to)) Fail(kAccessDenied, "Rename " + src);
        dst = cp437::ToUtf8(to);  // only the case changes
    }
    if (sys::Rename(src.c_str(), dst.c_str()) != 0) FailErrno(errno, true, "Rename " + src);
}

bool MakeDir(std::string_view name) {
    return sys::MkDir(HostPath(name).c_str(), 0755) == 0;
}

// Relative names in later calls, and the figures of DiskFree and DiskTotal, refer to the new
// directory.
bool ChangeDir(std::string_view name) {
    if (name.empty()) return false;
    return sys::ChDir(HostPath(name).c_str()) == 0;
}

std::string CurrentDir() {
    std::vector<char> buf(4096);
    while (!sys::GetCwd(buf.data(), buf.size())) {
        // ERANGE only means that the buffer is too small, and it is doubled. Other errors, such as
        // a current directory that has been deleted, fall back to the root.
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    return cp437::NameFromHost(buf.data());
}

bool MaskMatches(std::string_view mask, std::string_view name) {
    if (mask == "*.*" || mask == "*") return true;
    // "NAME.*" also matches a name without any dot, as on DOS.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos &&
        MaskMatches(mask.substr(0, mask.size() - 2), name))
        return true;
    auto up = [](char c) { return cp437::UpCase(static_cast<unsigned char>(c)); };
    // starM and starN remember the last "*" and where its match began. On a mismatch the star
    // takes one more character and matching resumes behind it. With "A*B" and "AXBXB" the first B
    // is tried, fails at the X after it, and the last B then completes the match.
    std::size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || up(mask[m]) == up(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

// Reads the whole folder at once, and Next only hands out this list, so later changes to the
// folder do not show. A folder that cannot be opened gives an empty list. Folders and hidden
// entries appear only when attrMask has their bit; read-only files appear regardless.
DirSearch::DirSearch(std::string_view dir, std::string_view mask, uint8_t attrMask) {
    std::string path = dir.empty() ? std::string(".") : HostPath(dir);
    if (path.empty()) path = "/";
    DIR* d = sys::OpenDir(path.c_str());
    if (!d) return;
    char real[4096];
    bool isRoot = sys::RealPath(path.c_str(), real) && std::strcmp(real, "/") == 0;
    std::vector<DirEntry> dots, rest;
    while (dirent* e = sys::ReadDir(d)) {
        std::string hostName = e->d_name;
        bool isDot = hostName == "." || hostName == "..";
        // The root has no parent to go up to, so it lists neither dot entry.
        if (isDot && isRoot) continue;
        DirEntry de;
        de.name = cp437::NameFromHost(hostName);
        // Names first: a search for a few files (the journals) asks the
        // system nothing about the others.
        if (!MaskMatches(mask, de.name)) continue;
        std::string full = path == "/" ? "/" + hostName : path + "/" + hostName;
        struct stat st;
        // A link is described by its target; if the target is gone, by the link itself.
        if (sys::Stat(full.c_str(), &st) != 0 && sys::LStat(full.c_str(), &st) != 0) continue;
        // A name kept as bytes that would reach another entry (a tab and a
        // "○" look alike in CP437) is left out: a chosen name opens its own file.
        if (std::string asText = cp437::ToUtf8(de.name);
            asText != hostName && LExists(path == "/" ? "/" + asText : path + "/" + asText))
            continue;
        // The field has 32 bits: a file of 5 GB is listed with 4294967295 bytes instead of a
        // wrapped small number.
        de.size = static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
        de.mtime = st.st_mtime;
        if (S_ISDIR(st.st_mode))
            de.attr |= kAttrDirectory;
        else
            de.attr |= kAttrArchive;
        if (sys::Access(full.c_str(), W_OK) != 0) de.attr |= kAttrReadOnly;
        if (!isDot && hostName[0] == '.') de.attr |= kAttrHidden;
        if ((de.attr & kAttrDirectory) && !(attrMask & kAttrDirectory)) continue;
        if ((de.attr & kAttrHidden) && !(attrMask & kAttrHidden)) continue;
        (isDot ? dots : rest).push_back(std::move(de));
    }
    sys::CloseDir(d);
    // Ordering by length puts "." before "..".
    std::sort(dots.begin(), dots.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name.size() < b.name.size(); });
    std::sort(rest.begin(), rest.end(), [&](const DirEntry& a, const DirEntry& b) {
        std::string ka = cp437::UpCase(a.name), kb = cp437::UpCase(b.name);
        // The exact name decides between names that differ only in case, which keeps the order the
        // same each time.
        return ka != kb ? ka < kb : a.name < b.name;
    });
    entries_ = std::move(dots);
    for (auto& e : rest) entries_.push_back(std::move(e));
}

bool DirSearch::Next(DirEntry& out) {
    if (pos_ >= entries_.size()) return false;
    out = entries_[pos_++];
    return true;
}

DateTime LocalDateTime(int64_t epochSeconds) {
    time_t t = static_cast<time_t>(epochSeconds);
    struct tm tm {};
    ::localtime_r(&t, &tm);
    // The C library counts years from 1900 and months from 0: 95 and 0 become 1995 and 1.
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

DateTime FileDateTime(std::string_view name) {
    // The open makes a missing, unreadable or irregular file fail with its DOS code before the
    // time is asked for.
    File f = File::Open(name, File::Read);
    struct stat st;
    if (sys::Stat(f.Name().c_str(), &st) != 0) FailErrno(errno, false, "Stat " + f.Name());
    f.Close();
    return LocalDateTime(st.st_mtime);
}

uint64_t DiskFree() {
    struct statvfs vfs;
    if (sys::StatVfs(".", &vfs) != 0) return 0;
    // f_bavail counts the blocks an ordinary user may still fill, in units of f_frsize. The cast
    // makes the product 64 bits wide. A result of 0 can also mean that the question failed.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

uint64_t DiskTotal() {
    struct statvfs vfs;
    if (sys::StatVfs(".", &vfs) != 0) return 0;
    // Counts all blocks, also those reserved for root, so total less free can exceed what files
    // occupy.
    return static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
}

// For 64 MB the mapping threshold becomes 32 MB and the trim threshold 64 MB. Setting them also
// stops the C library from adjusting either by itself.
void KeepFreedMemory(std::size_t bytes) {
    // A block above the mapping threshold is mapped anew each time; the heap
    // gives its free top back beyond the trim threshold. Left to themselves,
    // both follow the blocks freed, which for blocks of a few megabytes on
    // many threads still gives back megabytes at each picture. The C library
    // takes at most 32 MB as the mapping threshold.
    const std::size_t kMostMapped = std::size_t{32} << 20;
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min(bytes, kMostMapped)));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(bytes, INT32_MAX)));
}

}  // namespace host
