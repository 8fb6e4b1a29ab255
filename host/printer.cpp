#include "host/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "host/host.h"
#include "host/sys.h"
#include "text/cp437.h"

extern char** environ;

namespace host {

namespace {

constexpr const char* kDefaultDevice = "/dev/lp0";

// SIGPIPE as it was before the first open sink set it aside.
struct sigaction g_oldPipe;
int g_pipeUsers = 0;

// The command runs in a process group of its own, so that ending it ends
// what it started too. The signals that end this program (Ctrl+C typed at the
// terminal among them, which no longer reaches that group) are passed on to
// it, then take their course. One command at a time.
volatile sig_atomic_t g_commandGroup = 0;
constexpr int kForwarded[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kForwardedCount = std::size(kForwarded);
struct sigaction g_beforeForward[kForwardedCount];
bool g_forwarding[kForwardedCount];

void ForwardToCommand(int sig) {
    if (g_commandGroup > 0) ::kill(-static_cast<pid_t>(g_commandGroup), sig);
    for (std::size_t i = 0; i < kForwardedCount; ++i)
        if (kForwarded[i] == sig) ::sigaction(sig, &g_beforeForward[i], nullptr);
    // Delivered once this handler returns, to what was there before.
    ::raise(sig);
}

// Installed before the command starts, so that no Ctrl+C falls between.
void StartForwarding() {
    for (std::size_t i = 0; i < kForwardedCount; ++i) {
        g_forwarding[i] = false;
        struct sigaction old {};
        if (::sigaction(kForwarded[i], nullptr, &old) != 0) continue;
        // A signal ignored at start (nohup, a background job) stays ignored.
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = ForwardToCommand;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        if (::sigaction(kForwarded[i], &act, &g_beforeForward[i]) == 0) g_forwarding[i] = true;
    }
}

void StopForwarding() {
    g_commandGroup = 0;
    for (std::size_t i = 0; i < kForwardedCount; ++i) {
        if (!g_forwarding[i]) continue;
        g_forwarding[i] = false;
        // Put back only while ours is still there; a handler set meanwhile
        // (the terminal's) keeps what it saved, and ours passes signals on.
        struct sigaction now {};
        if (::sigaction(kForwarded[i], nullptr, &now) == 0 && now.sa_handler == ForwardToCommand)
            ::sigaction(kForwarded[i], &g_beforeForward[i], nullptr);
    }
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsFifo(const char* path) {
    struct stat st;
    return sys::Stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return sys::Stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           sys::Access(path.c_str(), X_OK) == 0;
}

uint8_t PathStatus(const std::string& path, bool mayCreate) {
    struct stat st;
    if (sys::Stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return kPrinterIoError;
        if (!mayCreate) return kPrinterOffline;
        // A file that does not exist yet is fine in a directory we may write to.
        std::string dir = ParentFolder(path);
        struct stat ds;
        if (sys::Stat(dir.c_str(), &ds) == 0 && S_ISDIR(ds.st_mode) &&
            sys::Access(dir.c_str(), W_OK | X_OK) == 0)
            return kPrinterReady;
        return kPrinterOffline;
    }
    if (S_ISDIR(st.st_mode)) return kPrinterIoError;
    // Files and pipes: writable is enough (opening a pipe would end its reader).
    if (!S_ISCHR(st.st_mode))
        return sys::Access(path.c_str(), W_OK) == 0 ? kPrinterReady : kPrinterIoError;
    // Opening tells whether a device is there and willing now; it writes nothing.
    int fd = sys::Open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        int err = errno;
        return (err == ENXIO || err == ENODEV || err == ENOENT) ? kPrinterOffline : kPrinterIoError;
    }
    sys::Close(fd);
    return kPrinterReady;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool EndsWord(char c) {
    return IsBlank(c) || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '(' ||
           c == ')';
}

// The program a shell command line starts: its first word after any leading
// variable assignments, with simple quotes taken off.
std::string CommandProgram(std::string_view cmd) {
    std::size_t i = 0;
    for (;;) {
        while (i < cmd.size() && IsBlank(cmd[i])) ++i;
        std::string word;
        while (i < cmd.size() && !EndsWord(cmd[i])) {
            char c = cmd[i++];
            if (c == '\'' || c == '"') {
                while (i < cmd.size() && cmd[i] != c) word += cmd[i++];
                if (i < cmd.size()) ++i;
            } else if (c == '\\' && i < cmd.size()) {
                word += cmd[i++];
            } else {
                word += c;
            }
        }
        auto eq = word.find('=');
        bool assignment = eq != std::string::npos && eq > 0 && word.find('/') > eq &&
                          (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_');
        if (!assignment) return word;
    }
}

bool ProgramFound(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return IsExecutableFile(name);
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find(':', start);
        std::string dir =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (IsExecutableFile((dir.empty() ? std::string(".") : dir) + "/" + name)) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Compares without regard to the case of ASCII letters.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Printable ASCII and the three bytes that shape the page (CR, LF, form
// feed) stay themselves in UTF-8; every other byte goes by its glyph.
bool StaysItself(unsigned char b) {
    return (b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || b == '\f';
}

// Appends the UTF-8 form of CP437 bytes: runs of bytes that stay themselves
// in one piece.
void AppendUtf8(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t j = i;
        while (j < bytes.size() && StaysItself(static_cast<unsigned char>(bytes[j]))) ++j;
        out.append(bytes.data() + i, j - i);
        if (j < bytes.size()) {
            const cp437::Utf8Char& u = cp437::kToUtf8[static_cast<unsigned char>(bytes[j])];
            out.append(u.bytes, u.size);
            ++j;
        }
        i = j;
    }
}

}  // namespace

bool IsSpooler(std::string_view setting) {
    return !setting.empty() && setting[0] == '|';
}

std::optional<PrinterCharset> ParsePrinterCharset(std::string_view value, PrinterCharset unset) {
    if (value.empty()) return unset;
    if (SameWord(value, "CP437")) return PrinterCharset::Cp437;
    if (SameWord(value, "UTF-8")) return PrinterCharset::Utf8;
    return std::nullopt;
}

std::optional<PrinterFeed> ParsePrinterFeed(std::string_view value, PrinterFeed unset) {
    if (value.empty()) return unset;
    if (SameWord(value, "sheet")) return PrinterFeed::Sheet;
    if (SameWord(value, "continuous")) return PrinterFeed::Continuous;
    return std::nullopt;
}

std::optional<PrinterCharset> PrinterCharsetSetting() {
    return ParsePrinterCharset(Env("KARTOTEK_PRINTER_CHARSET"), IsSpooler(PrinterSetting())
                                                                    ? PrinterCharset::Utf8
                                                                    : PrinterCharset::Cp437);
}

std::optional<PrinterFeed> PrinterFeedSetting() {
    return ParsePrinterFeed(Env("KARTOTEK_PRINTER_FEED"), IsSpooler(PrinterSetting())
                                                              ? PrinterFeed::Continuous
                                                              : PrinterFeed::Sheet);
}

std::string PrinterSetting() {
    const char* v = std::getenv("KARTOTEK_PRINTER");
    return v ? v : "";
}

uint8_t PrinterStatus(std::string_view setting) {
    if (IsSpooler(setting))
        return ProgramFound(CommandProgram(setting.substr(1))) ? kPrinterReady : kPrinterOffline;
    // The default device is never created as a file.
    if (setting.empty()) return PathStatus(kDefaultDevice, false);
    return PathStatus(std::string(setting), true);
}

uint8_t PrinterStatus() {
    return PrinterStatus(PrinterSetting());
}

bool IsProgramFile(std::string_view dosName) {
    return !dosName.empty() && IsExecutableFile(HostPath(dosName));
}

Printer::Printer(std::string setting, std::size_t bufferSize, PrinterCharset charset)
    : setting_(std::move(setting)), bufferSize_(bufferSize), charset_(charset) {
    buf_.reserve(bufferSize_ + 512);
}

Printer::Printer(WriteFn write, std::size_t bufferSize, PrinterCharset charset)
    : write_(std::move(write)), bufferSize_(bufferSize), charset_(charset), opened_(true) {
    buf_.reserve(bufferSize_ + 512);
}

Printer::~Printer() {
    Close();
}

void Printer::Fail() {
    pending_ = true;
    broken_ = true;
}

void Printer::Open() {
    opened_ = true;
    // While the sink is open, a command (or a FIFO's reader) that ended early
    // must show as an error (EPIPE), not end the program.
    if (g_pipeUsers++ == 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &g_oldPipe);
    }
    pipeIgnored_ = true;
    if (IsSpooler(setting_)) {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) return Fail();
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attr;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, p[0], STDIN_FILENO);
        ::posix_spawnattr_init(&attr);
        // The command gets the usual SIGPIPE, whatever we do with ours.
        sigset_t dfl;
        sigemptyset(&dfl);
        sigaddset(&dfl, SIGPIPE);
        ::posix_spawnattr_setsigdefault(&attr, &dfl);
        ::posix_spawnattr_setpgroup(&attr, 0);
        ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        std::string cmd = setting_.substr(1);
        char sh[] = "sh", dashC[] = "-c";
        char* argv[] = {sh, dashC, cmd.data(), nullptr};
        pid_t pid = -1;
        // Signals are passed on to one command at a time (the first).
        forwards_ = g_commandGroup == 0;
        if (forwards_) StartForwarding();
        int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
        ::close(p[0]);
        if (rc != 0) {
            if (forwards_) StopForwarding();
            forwards_ = false;
            ::close(p[1]);
            return Fail();
        }
        if (forwards_) g_commandGroup = pid;
        fd_ = p[1];
        child_ = pid;
        // A command that does not read must not hold the writes for ever.
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        waitsForReader_ = true;
        tellsReadiness_ = true;
        return;
    }
    // Without blocking: a FIFO nobody reads yet is waited for here, where the
    // print can be cancelled, and so are the writes to it or to a device.
    const char* path = setting_.empty() ? kDefaultDevice : setting_.c_str();
    const int flags = setting_.empty() ? O_WRONLY | O_NOCTTY | O_NONBLOCK
                                       : O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK;
    const long long since = NowMs();
    for (;;) {
        fd_ = sys::Open(path, flags, 0644);
        if (fd_ >= 0 || errno != ENXIO || !IsFifo(path)) break;
        Wait w = WaitForSink(-1, since);
        if (w == Wait::Cancelled) return Cancel();
        if (w == Wait::TimedOut) return Fail();
    }
    if (fd_ < 0) return Fail();
    struct stat st;
    if (::fstat(fd_, &st) == 0) {
        waitsForReader_ = !S_ISREG(st.st_mode);
        tellsReadiness_ = S_ISFIFO(st.st_mode);
    }
}

Printer::Wait Printer::WaitForSink(int fd, long long sinceMs) {
    pollfd p{fd, POLLOUT, 0};
    int ready = ::poll(&p, fd >= 0 ? 1 : 0, kTickMs);
    // A device that cannot tell says "ready" and may still take nothing: a
    // short pause keeps the retries from spinning.
    if (ready > 0 && !tellsReadiness_) ::poll(nullptr, 0, 20);
    if (cancel_ && cancel_()) return Wait::Cancelled;
    if (NowMs() - sinceMs >= patienceMs_) return Wait::TimedOut;
    return Wait::Again;
}

void Printer::Cancel() {
    cancelled_ = true;
    broken_ = true;
    pending_ = false;
    buf_.clear();
    EndCommand(true);
}

bool Printer::WriteAll(const char* p, std::size_t n) {
    if (!waitsForReader_) {
        // A file: one write for the lot, fewer bytes taken is a printer error.
        long r = WriteOut(p, n);
        return r >= 0 && static_cast<std::size_t>(r) == n;
    }
    long long since = NowMs();
    while (n > 0) {
        ssize_t r = sys::Write(fd_, p, n);
        if (r > 0) {
            p += r;
            n -= static_cast<std::size_t>(r);
            since = NowMs();
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        Wait w = WaitForSink(fd_, since);
        if (w == Wait::Cancelled) {
            Cancel();
            return true;
        }
        if (w == Wait::TimedOut) return false;
    }
    return true;
}

// Waits for the command to end, which it must within the patience; kill ends
// it at once. Ending is SIGTERM to its group, and SIGKILL when that is not
// enough within a second.
void Printer::EndCommand(bool kill) {
    if (child_ <= 0) return;
    if (fd_ >= 0) {
        sys::Close(fd_);
        fd_ = -1;
    }
    const pid_t pid = static_cast<pid_t>(child_);
    child_ = -1;
    int status = 0;
    bool reaped = false;
    bool killed = kill;
    if (killed) ::kill(-pid, SIGTERM);
    long long since = NowMs();
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped = true;
            break;
        }
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (killed) {
            if (NowMs() - since >= kKillGraceMs) {
                ::kill(-pid, SIGKILL);
                do r = ::waitpid(pid, &status, 0);
                while (r < 0 && errno == EINTR);
                reaped = r == pid;
                break;
            }
            ::poll(nullptr, 0, 20);
            continue;
        }
        Wait w = WaitForSink(-1, since);
        if (w == Wait::Again) continue;
        if (w == Wait::Cancelled) {
            cancelled_ = true;
            broken_ = true;
            pending_ = false;
        } else {
            Fail();
        }
        ::kill(-pid, SIGTERM);
        killed = true;
        since = NowMs();
    }
    // What the command started and left behind goes with it.
    if (killed) ::kill(-pid, SIGKILL);
    if (forwards_) StopForwarding();
    forwards_ = false;
    if (!killed && (!reaped || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) Fail();
}

long Printer::WriteOut(const char* p, std::size_t n) {
    if (write_) return write_(p, n);
    return static_cast<long>(sys::Write(fd_, p, n));
}

void Printer::Write(std::string_view bytes) {
    if (broken_) {
        if (!cancelled_) pending_ = true;
        return;
    }
    if (charset_ == PrinterCharset::Utf8)
        AppendUtf8(buf_, bytes);
    else
        buf_.append(bytes);
    if (buf_.size() >= bufferSize_) Flush();
}

void Printer::Flush() {
    if (buf_.empty()) return;
    if (!opened_) Open();
    if (broken_) {
        if (!cancelled_) pending_ = true;
        buf_.clear();
        return;
    }
    if (!WriteAll(buf_.data(), buf_.size())) {
        Fail();
        // A command that takes nothing more is not left running meanwhile.
        EndCommand(true);
    }
    buf_.clear();
}

void Printer::Close() {
    Flush();
    if (child_ > 0 && fd_ >= 0 && !broken_) {
        // What the pipe still holds must be read by the command in time.
        long long since = NowMs();
        int left = 0, before = -1;
        for (;;) {
            // A command that has ended takes nothing more: how it ended tells.
            pollfd gone{fd_, 0, 0};
            if (::poll(&gone, 1, 0) > 0 && (gone.revents & (POLLERR | POLLHUP))) break;
            if (::ioctl(fd_, FIONREAD, &left) != 0 || left <= 0) break;
            if (left != before) since = NowMs();
            before = left;
            Wait w = WaitForSink(-1, since);
            if (w == Wait::Cancelled) {
                Cancel();
                break;
            }
            if (w == Wait::TimedOut) {
                Fail();
                EndCommand(true);
                break;
            }
        }
    }
    if (fd_ >= 0) {
        if (sys::Close(fd_) != 0) Fail();
        fd_ = -1;
    }
    if (child_ > 0) EndCommand(broken_);
    if (pipeIgnored_) {
        pipeIgnored_ = false;
        if (--g_pipeUsers == 0) ::sigaction(SIGPIPE, &g_oldPipe, nullptr);
    }
}

bool Printer::TakeError() {
    bool e = pending_;
    pending_ = false;
    return e;
}

}  // namespace host
