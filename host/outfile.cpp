/*
 * Replaces a file by writing a temporary one in the same folder and renaming it, or writes
 * straight into a target that is no regular file. Open resolves the links and picks the way, Write
 * sends bytes to the descriptor Open left in fd_, and Commit finishes the job. While tmp_ holds a
 * name, that file is unfinished: the destructor, or another Open, deletes it through Drop.
 */
#include "host/outfile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "host/host.h"
#include "host/sys.h"

namespace host {

std::string FollowLinks(const std::string& path) {
    std::string p = path;
    // Links to links, as the system follows them, up to its own limit.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (sys::LStat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
        if (n <= 0) break;
        std::string to(buf, static_cast<std::size_t>(n));
        // A relative link counts from the folder the link lies in: /a/b pointing to ../c gives
        // /a/../c, which RealPath tidies below.
        p = to[0] == '/' ? to : ParentFolder(p) + "/" + to;
    }
    // The folders along the way too: the new file must lie beside the real one.
    const std::string dir = ParentFolder(p);
    char real[PATH_MAX];
    if (sys::RealPath(dir.c_str(), real) == nullptr) return p;
    const auto slash = p.rfind('/');
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    const std::string r = real;
    return r == "/" ? "/" + name : r + "/" + name;
}

OutputFile::~OutputFile() {
    Drop();
}

void OutputFile::Drop() {
    if (fd_ >= 0) sys::Release(fd_);
    fd_ = -1;
    if (!tmp_.empty()) sys::Remove(tmp_.c_str());
    tmp_.clear();
}

int OutputFile::Open(const std::string& path) {
    Drop();
    target_ = FollowLinks(path);
    struct stat st;
    const bool exists = sys::Stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return EISDIR;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, FIFO or socket keeps its entry; the bytes go through it.
        stream_ = true;
        fd_ = sys::Open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
        return fd_ < 0 ? errno : 0;
    }
    // The rename needs write permission on the folder only, so without this check a read-only file
    // would be replaced.
    if (exists && sys::Access(target_.c_str(), W_OK) != 0) return errno;
    std::random_device rd;
    const std::string dir = ParentFolder(target_);
    for (int tries = 0; tries < 100; ++tries) {
        char tag[24];
        std::snprintf(tag, sizeof tag, ".kartei-%08x.tmp", rd());
        const std::string tmp = (dir == "/" ? "" : dir) + "/" + tag;
        // O_EXCL makes a name already taken fail with EEXIST, so no existing file is overwritten;
        // the loop then draws another tag.
        int fd = sys::Open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        fd_ = fd;
        tmp_ = tmp;
        break;
    }
    if (fd_ < 0) return EEXIST;
    if (exists) {
        // The file that replaces the old one looks like it: its mode, and
        // (where the system allows) its owner.
        ::fchmod(fd_, st.st_mode & 07777);
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
        }
    }
    return 0;
}

// A failure is not remembered here: after an error the caller must not go on to Commit, which
// would put a partial file in place.
int OutputFile::Write(const char* bytes, std::size_t n) {
    if (fd_ < 0) return EBADF;
    while (n > 0) {
        ssize_t r = sys::Write(fd_, bytes, n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        // Taking zero bytes counts as a full disk, since retrying could loop for ever.
        if (r == 0) return ENOSPC;
        bytes += r;
        n -= static_cast<std::size_t>(r);
    }
    return 0;
}

int OutputFile::Commit() {
    if (fd_ < 0) return EBADF;
    if (stream_) {
        int fd = fd_;
        fd_ = -1;
        return sys::Close(fd) == 0 ? 0 : errno;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (sys::FSync(fd_) != 0) return errno;
    int fd = fd_;
    fd_ = -1;
    if (sys::Close(fd) != 0) return errno;
    if (sys::Rename(tmp_.c_str(), target_.c_str()) != 0) return errno;
    tmp_.clear();
    const std::string dir = ParentFolder(target_);
    int dfd = sys::Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dfd < 0) return 0;
    // EINVAL means that the file system cannot sync a folder, which is no failure. Any other error
    // is returned although the new file already has its name.
    int err = sys::FSync(dfd) != 0 && errno != EINVAL ? errno : 0;
    sys::Close(dfd);
    return err;
}

}  // namespace host
