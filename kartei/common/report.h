// Messages of kartei on standard error, file errors with the system's reason,
// and the progress bar.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/host.h"

namespace kartei {

// Where a command's lines go, one at a time (problems, changes, refusals).
using Lines = std::function<void(const std::string&)>;

// A number as the messages write it.
inline std::string Num(int64_t n) {
    return std::to_string(n);
}

// One line "kartei: text" on standard error (UTF-8).
void Say(std::string_view text);
// An unhandled I/O error of the store or the host layer, with the file and
// the reason in German.
void SayFileError(const host::DosError& e);

// A file error of kartei's own files (input, output, backup): the message
// names the file and the system's reason.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Wrong use found after the parser: told like the parser's complaints
// (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// German text for an errno value.
std::string ErrnoText(int err);
[[noreturn]] void FailFile(std::string_view what, std::string_view file, int err);

// A progress bar on standard error, drawn only when standard error is a
// terminal, at most a few times a second; Done() clears it.
class Progress {
  public:
    Progress(std::string_view label, int64_t total);
    ~Progress();
    void Step(int64_t done) {
        if (active_ && done >= next_) Draw(done);
    }
    void Done();

  private:
    void Draw(int64_t done);
    std::string label_;
    int64_t total_;
    int64_t next_ = 0;
    int64_t stride_ = 1;
    bool active_ = false;
    bool drawn_ = false;
    int64_t lastNs_ = 0;
};

// Forces the bar off (tests) or back to the terminal check.
void SetProgressAllowed(bool allowed);

}  // namespace kartei
