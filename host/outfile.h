// A file a program writes from start to end (an export, a page), so that a
// failed run never costs the user the file that was there: the bytes go to a
// new file beside the target, which takes the target's name only once it is
// whole and on the disk. A target that is no file of its own (a device, a
// FIFO, a socket) is written into as a stream instead; a symbolic link is
// followed; a file the user may not write is refused, as cp refuses it.
#pragma once

#include <cstddef>
#include <string>

namespace host {

class OutputFile {
  public:
    OutputFile() = default;
    // A run that never came to Commit leaves no new file behind.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens for the host path `path`; gives 0 or an errno value (EISDIR for
    // a folder, EACCES for a file the user may not write).
    int Open(const std::string& path);
    // 0 or an errno value.
    int Write(const char* bytes, std::size_t n);
    // Puts the new file in place (synced, renamed, the folder synced), or
    // closes the stream; 0 or an errno value.
    int Commit();
    // The file the bytes end up in: the target with its links followed.
    const std::string& Target() const { return target_; }

  private:
    void Drop();
    int fd_ = -1;
    std::string target_, tmp_;
    bool stream_ = false;
};

// The path with every symbolic link along it followed, as far as the
// entries exist (a link to a file not yet there gives that file's path).
std::string FollowLinks(const std::string& path);

}  // namespace host
