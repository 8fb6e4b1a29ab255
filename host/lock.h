// An advisory lock on the folder that holds a file: the programs that write a
// database take it, so that two of them never write the same files at once.
#pragma once

#include <string>
#include <string_view>

namespace host {

class FolderLock {
  public:
    FolderLock() = default;
    // Locks the folder of `dosName` (the current folder for a bare name).
    // With wait, blocks until the lock is free; else gives up at once.
    FolderLock(std::string_view dosName, bool wait);
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // False when another program holds the lock (or the folder cannot be
    // opened, where nothing could be written either).
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Who holds the lock of the folder of `dosName`, as far as the system says
// (the table of file locks): its process and program name, 0 and "" when
// that cannot be known; ancestor when it is a parent of this process, or
// a parent's parent (this program runs in a shell started by that one).
struct LockHolder {
    int pid = 0;
    std::string program;
    bool ancestor = false;
};
LockHolder HolderOf(std::string_view dosName);

// False when the folder of `dosName` cannot be opened: no lock can be had
// there, and none is needed (nothing can be written either).
bool FolderOpens(std::string_view dosName);

}  // namespace host
