// The counted system-call layer under host/: every operation that touches a
// file goes through one of these, so a test can make the n-th one fail.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace host::sys {

struct FaultPlan {
    long failAt = 0;         // 1-based number of the operation to fail; 0 = never
    bool persistent = false; // fail every operation from failAt on
    int err = 0;             // errno to fail with (ENOSPC, EIO, ...)
    bool shortWrite = false; // a failing write writes half its bytes and reports success
};

void SetFaultPlan(const FaultPlan& plan);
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

}  // namespace host::sys
