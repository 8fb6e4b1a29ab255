// The write lock of a database: held by ktmain while it runs a command and by
// kartei while it repairs or replaces a database, so that neither writes
// files the other is writing. It covers the database's folder.
#pragma once

#include <string_view>

#include "host/lock.h"

namespace store {

// Waits for the lock (ktmain: a repair takes seconds).
inline host::FolderLock LockForWriting(std::string_view workFile) {
    return host::FolderLock(workFile, true);
}
// Gives up at once; Held() tells whether the lock was had.
inline host::FolderLock TryLockForWriting(std::string_view workFile) {
    return host::FolderLock(workFile, false);
}

}  // namespace store
