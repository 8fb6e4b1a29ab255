// The counted system-call layer under host/: every operation that touches a
// file goes through one of these, so a test can make the n-th one fail.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::sys {

struct FaultPlan {
    long failAt = 0;          // 1-based number of the operation to fail; 0 = never
    bool persistent = false;  // fail every operation from failAt on
    int err = 0;              // errno to fail with (ENOSPC, EIO, ...)
    bool shortWrite = false;  // a failing write writes half its bytes and reports success
    long killAt = 0;          // the process kills itself (SIGKILL) before this operation
};

void SetFaultPlan(const FaultPlan& plan);
// Whether FSync waits for the disk (the default). Tests that check the order
// of operations, not the disk, may spare themselves the waits: the
// operation is counted, can be made to fail and is recorded all the same.
void SetSyncToDisk(bool on);
void ClearFaults();
long OperationCount();

// The operation the plan made fail last (tests tell a read from a write by
// it): its kind and, for Open, its flags. None while nothing has failed.
enum class OpKind {
    None,
    Open,
    PRead,
    PWrite,
    Write,
    Close,
    FSync,
    FTruncate,
    Rename,
    Unlink,
    MkDir
};
struct FailedOp {
    OpKind kind = OpKind::None;
    int openFlags = 0;
};
FailedOp LastFailedOp();

// What the operations that succeeded did, in order, while recording is on
// (up to the first one the plan made fail): a test works out from it what a
// power cut at any operation would leave.
struct Record {
    OpKind kind = OpKind::None;
    int fd = -1;  // the descriptor used, or the one Open gave
    int flags = 0;
    std::string path, path2;  // Open, Rename, Unlink
    int64_t offset = 0;       // PWrite; FTruncate: the size
    std::string bytes;        // PWrite, Write: what was written
};
void SetRecording(bool on);  // on: starts a new record
const std::vector<Record>& Recorded();

int Open(const char* path, int flags, mode_t mode);
ssize_t PRead(int fd, void* buf, std::size_t n, off_t off);
ssize_t PWrite(int fd, const void* buf, std::size_t n, off_t off);
int Close(int fd);
int FSync(int fd);
int FTruncate(int fd, off_t size);
int Rename(const char* from, const char* to);
int Unlink(const char* path);
int MkDir(const char* path, mode_t mode);
ssize_t Write(int fd, const void* buf, std::size_t n);

// Uncounted: questions about names and entries, the working directory, and
// the clean-up after an error has been raised. A test has no reason to make
// one of these fail (a failed question only changes an answer, and the
// clean-up runs after the failure a test made), so they never do.
int Stat(const char* path, struct stat* st);
int LStat(const char* path, struct stat* st);
int FStat(int fd, struct stat* st);
int Access(const char* path, int mode);
int StatVfs(const char* path, struct statvfs* st);
DIR* OpenDir(const char* path);
dirent* ReadDir(DIR* dir);
int CloseDir(DIR* dir);
int ChDir(const char* path);
char* GetCwd(char* buf, std::size_t size);
char* RealPath(const char* path, char* resolved);
// Closes a descriptor or removes a file on the way out of an error.
void Release(int fd);
void Remove(const char* path);

}  // namespace host::sys
