/*
 * Wraps the system calls on files so that a test can make a chosen one fail, kill the process just
 * before it, or record what was done. A counted operation first passes through Trip, which
 * advances the count and decides its fate, then makes the real call, and the ones that leave a
 * trace in the record hand it to Note. The plan, count, last failure and record are process-wide,
 * so a test sets them up before the operations it studies. The questions and clean-up calls at the
 * end go past Trip and leave the count unchanged.
 */
#include "host/sys.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

namespace host::sys {

namespace {

FaultPlan g_plan;
long g_count = 0;
bool g_syncToDisk = true;
bool g_recording = false;
std::vector<Record> g_records;

// The count and the record are shared by every thread that reads or writes
// files (a check reads a large card file on several).
std::mutex g_lock;

void Note(Record r) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_recording) g_records.push_back(std::move(r));
}
FailedOp g_failed;

// Counts one operation; true when this one is to fail.
bool Trip(OpKind kind, int openFlags = 0) {
    // The lock covers the bookkeeping only; the system call runs after its release, so threads can
    // read side by side.
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_count;
    if (g_plan.killAt > 0 && g_count == g_plan.killAt) ::raise(SIGKILL);
    if (g_plan.failAt <= 0) return false;
    // With failAt = 3 the first two operations pass and the third fails; the fourth passes again
    // unless persistent is set.
    bool fail = g_count == g_plan.failAt || (g_plan.persistent && g_count > g_plan.failAt);
    if (fail) g_failed = FailedOp{kind, openFlags};
    // What runs after a failure is no part of a record that ends there.
    if (fail) g_recording = false;
    return fail;
}

int FailWith() {
    errno = g_plan.err ? g_plan.err : EIO;
    return -1;
}

}  // namespace

void SetFaultPlan(const FaultPlan& plan) {
    g_plan = plan;
    // Counting restarts here, so failAt and killAt are relative to this call.
    g_count = 0;
    g_failed = FailedOp{};
}

void ClearFaults() {
    g_plan = FaultPlan{};
    g_count = 0;
    g_failed = FailedOp{};
}

long OperationCount() {
    return g_count;
}

void SetRecording(bool on) {
    g_recording = on;
    // Switching off empties the record too, so Recorded must be read first.
    g_records.clear();
}

const std::vector<Record>& Recorded() {
    return g_records;
}

FailedOp LastFailedOp() {
    return g_failed;
}

int Open(const char* path, int flags, mode_t mode) {
    if (Trip(OpKind::Open, flags)) return FailWith();
    // A call interrupted by a signal is repeated without another Trip, so it counts once.
    // O_CLOEXEC keeps the descriptor out of programs started later.
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) Note({OpKind::Open, fd, flags, path, {}, 0, {}});
    return fd;
}

ssize_t PRead(int fd, void* buf, std::size_t n, off_t off) {
    if (Trip(OpKind::PRead)) return FailWith();
    ssize_t r;
    do r = ::pread(fd, buf, n, off);
    while (r < 0 && errno == EINTR);
    return r;
}

ssize_t PWrite(int fd, const void* buf, std::size_t n, off_t off) {
    if (Trip(OpKind::PWrite)) {
        // Asked for 512 bytes, this writes 256 and returns 256, as a real short write would; a
        // single byte cannot be halved and fails with errno instead.
        if (g_plan.shortWrite && n > 1) return ::pwrite(fd, buf, n / 2, off);
        return FailWith();
    }
    ssize_t r;
    do r = ::pwrite(fd, buf, n, off);
    while (r < 0 && errno == EINTR);
    // Only the r bytes actually written are recorded, which may be fewer than n.
    if (r > 0)
        Note({OpKind::PWrite, fd, 0, {}, {}, off, std::string(static_cast<const char*>(buf), r)});
    return r;
}

ssize_t Write(int fd, const void* buf, std::size_t n) {
    if (Trip(OpKind::Write)) {
        if (g_plan.shortWrite && n > 1) return ::write(fd, buf, n / 2);
        return FailWith();
    }
    ssize_t r;
    do r = ::write(fd, buf, n);
    while (r < 0 && errno == EINTR);
    if (r > 0)
        Note({OpKind::Write, fd, 0, {}, {}, 0, std::string(static_cast<const char*>(buf), r)});
    return r;
}

int Close(int fd) {
    // The descriptor is released whatever happens; a reported failure still counts.
    bool fail = Trip(OpKind::Close);
    // Runs even when the plan fails it, so no descriptor leaks. It is not repeated on EINTR: Linux
    // has freed the number by then, and another thread may already have it.
    int r = ::close(fd);
    Note({OpKind::Close, fd, 0, {}, {}, 0, {}});
    if (fail) return FailWith();
    return r;
}

void SetSyncToDisk(bool on) {
    g_syncToDisk = on;
}

int FSync(int fd) {
    if (Trip(OpKind::FSync)) return FailWith();
    int r = g_syncToDisk ? ::fsync(fd) : 0;
    if (r == 0) Note({OpKind::FSync, fd, 0, {}, {}, 0, {}});
    return r;
}

int FTruncate(int fd, off_t size) {
    if (Trip(OpKind::FTruncate)) return FailWith();
    int r = ::ftruncate(fd, size);
    if (r == 0) Note({OpKind::FTruncate, fd, 0, {}, {}, size, {}});
    return r;
}

int Rename(const char* from, const char* to) {
    if (Trip(OpKind::Rename)) return FailWith();
    int r = ::rename(from, to);
    if (r == 0) Note({OpKind::Rename, -1, 0, from, to, 0, {}});
    return r;
}

int Unlink(const char* path) {
    if (Trip(OpKind::Unlink)) return FailWith();
    int r = ::unlink(path);
    if (r == 0) Note({OpKind::Unlink, -1, 0, path, {}, 0, {}});
    return r;
}

int MkDir(const char* path, mode_t mode) {
    if (Trip(OpKind::MkDir)) return FailWith();
    // Counted, but leaves no entry in the record.
    return ::mkdir(path, mode);
}

int Stat(const char* path, struct stat* st) {
    return ::stat(path, st);
}
int LStat(const char* path, struct stat* st) {
    return ::lstat(path, st);
}
int FStat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}
int Access(const char* path, int mode) {
    return ::access(path, mode);
}
int StatVfs(const char* path, struct statvfs* st) {
    return ::statvfs(path, st);
}
DIR* OpenDir(const char* path) {
    return ::opendir(path);
}
dirent* ReadDir(DIR* dir) {
    return ::readdir(dir);
}
int CloseDir(DIR* dir) {
    return ::closedir(dir);
}
int ChDir(const char* path) {
    return ::chdir(path);
}
char* GetCwd(char* buf, std::size_t size) {
    return ::getcwd(buf, size);
}
char* RealPath(const char* path, char* resolved) {
    return ::realpath(path, resolved);
}
void Release(int fd) {
    ::close(fd);
    // Recorded like Close, so a reader of the record knows that the number may stand for another
    // file afterwards.
    Note({OpKind::Close, fd, 0, {}, {}, 0, {}});
}
void Remove(const char* path) {
    if (::unlink(path) == 0) Note({OpKind::Unlink, -1, 0, path, {}, 0, {}});
}

}  // namespace host::sys
