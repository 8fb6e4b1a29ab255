// An advisory lock on the folder that holds a file: the programs that write a
// database take it, so that two of them never write the same files at once.
#pragma once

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

}  // namespace host
