#include "host/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/host.h"

namespace host {

FolderLock::FolderLock(std::string_view dosName, bool wait) {
    std::string path = HostPath(dosName.empty() ? std::string_view(".") : dosName);
    std::string dir = ParentFolder(path);
    // Not through the counted system-call layer: the lock is no file
    // operation of the programs, and a test's fault plan must not see it.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int r;
    do {
        r = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

namespace {

std::string FolderOf(std::string_view dosName) {
    return ParentFolder(HostPath(dosName.empty() ? std::string_view(".") : dosName));
}

// The parent of a process, from /proc/PID/stat (after the name in
// parentheses, which may hold blanks: state, then the parent's id).
int ParentOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    return parent;
}

}  // namespace

LockHolder HolderOf(std::string_view dosName) {
    LockHolder holder;
    struct stat st;
    if (::stat(FolderOf(dosName).c_str(), &st) != 0) return holder;
    // Lines like "1: FLOCK  ADVISORY  WRITE 4711 fe:00:10955534 0 EOF";
    // waiters are marked "->" and are no holders.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string number, kind, advisory, mode, where;
        int pid = 0;
        if (!(in >> number >> kind) || kind != "FLOCK") continue;
        if (!(in >> advisory >> mode >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
        if (major != ::major(st.st_dev) || minor != ::minor(st.st_dev) || inode != st.st_ino)
            continue;
        holder.pid = pid;
        break;
    }
    if (holder.pid <= 0) return holder;
    std::ifstream comm("/proc/" + std::to_string(holder.pid) + "/comm");
    std::getline(comm, holder.program);
    for (int p = ::getppid(), steps = 0; p > 1 && steps < 64; p = ParentOf(p), ++steps)
        if (p == holder.pid) holder.ancestor = true;
    return holder;
}

bool FolderOpens(std::string_view dosName) {
    int fd = ::open(FolderOf(dosName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace host
