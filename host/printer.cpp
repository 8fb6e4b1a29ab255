#include "host/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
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

// The UTF-8 form of each CP437 byte. Printable ASCII and the three bytes that
// shape the page (CR, LF, form feed) stay themselves: "plain".
struct Utf8Table {
    struct Form {
        char bytes[4];
        uint8_t size;
    };
    std::array<Form, 256> forms{};
    std::array<bool, 256> plain{};
    Utf8Table() {
        for (int b = 0; b < 256; ++b) {
            std::string u = cp437::EncodeUtf8(cp437::kToUnicode[b]);
            forms[b].size = static_cast<uint8_t>(u.size());
            u.copy(forms[b].bytes, u.size());
            plain[b] = b >= 0x20 && b < 0x7F;
        }
        for (unsigned char c : {'\r', '\n', '\f'}) {
            forms[c] = {{static_cast<char>(c)}, 1};
            plain[c] = true;
        }
    }
};

const Utf8Table& Utf8Forms() {
    static const Utf8Table table;
    return table;
}

// Appends the UTF-8 form of CP437 bytes: runs of plain bytes in one piece.
void AppendUtf8(std::string& out, std::string_view bytes) {
    const Utf8Table& t = Utf8Forms();
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t j = i;
        while (j < bytes.size() && t.plain[static_cast<unsigned char>(bytes[j])]) ++j;
        out.append(bytes.data() + i, j - i);
        if (j < bytes.size()) {
            const auto& f = t.forms[static_cast<unsigned char>(bytes[j])];
            out.append(f.bytes, f.size);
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
        ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        std::string cmd = setting_.substr(1);
        char sh[] = "sh", dashC[] = "-c";
        char* argv[] = {sh, dashC, cmd.data(), nullptr};
        pid_t pid = -1;
        int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
        ::close(p[0]);
        if (rc != 0) {
            ::close(p[1]);
            return Fail();
        }
        fd_ = p[1];
        child_ = pid;
        return;
    }
    if (setting_.empty())
        fd_ = sys::Open(kDefaultDevice, O_WRONLY | O_NOCTTY, 0);
    else
        fd_ = sys::Open(setting_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY, 0644);
    if (fd_ < 0) Fail();
}

long Printer::WriteOut(const char* p, std::size_t n) {
    if (write_) return write_(p, n);
    return static_cast<long>(sys::Write(fd_, p, n));
}

void Printer::Write(std::string_view bytes) {
    if (broken_) {
        pending_ = true;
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
        pending_ = true;
        buf_.clear();
        return;
    }
    // One write for the lot: fewer bytes taken is a printer error.
    long r = WriteOut(buf_.data(), buf_.size());
    if (r < 0 || static_cast<std::size_t>(r) != buf_.size()) Fail();
    buf_.clear();
}

void Printer::Close() {
    Flush();
    if (fd_ >= 0) {
        if (sys::Close(fd_) != 0) Fail();
        fd_ = -1;
    }
    if (child_ > 0) {
        int status = 0;
        pid_t r;
        do r = ::waitpid(static_cast<pid_t>(child_), &status, 0);
        while (r < 0 && errno == EINTR);
        child_ = -1;
        if (r < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail();
    }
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
