// The first parallel printer, LPT1, on this host. The environment variable
// KARTOTEK_PRINTER names the sink: a path (a device such as /dev/usb/lp0, or
// an ordinary file; bytes are appended, a missing file is created), or
// "|command" (bytes are piped into /bin/sh -c command). Unset or empty means
// /dev/lp0. KARTOTEK_PRINTER_CHARSET says in which character set the bytes
// reach the sink, KARTOTEK_PRINTER_FEED whether the paper is fed by hand.
// Also here: the test for a program file in the current directory, which
// the print hand-off needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Status bytes as the printer service reports them.
constexpr uint8_t kPrinterReady = 0x90;    // not busy, selected
constexpr uint8_t kPrinterIoError = 0x08;  // I/O error
constexpr uint8_t kPrinterOffline = 0x30;  // out of paper, not selected

// The value of KARTOTEK_PRINTER ("" when unset).
std::string PrinterSetting();

// CP437: the bytes as they are, for devices, files and raw queues. UTF-8:
// each byte as the UTF-8 form of its CP437 character, for a spooler that
// reads text; CR, LF and form feed stay what they are.
enum class PrinterCharset { Cp437, Utf8 };
// Sheet: a sheet is put in by hand, the print program asks for each new one.
// Continuous: a spooler or endless paper, no asking.
enum class PrinterFeed { Sheet, Continuous };

// True when the setting names a command ("|..."): a spooler, which reads text
// and makes its own pages.
bool IsSpooler(std::string_view setting);

// "CP437" or "UTF-8" in any case; unset or empty is the given default;
// anything else nothing.
std::optional<PrinterCharset> ParsePrinterCharset(std::string_view value,
                                                  PrinterCharset unset = PrinterCharset::Cp437);
// "sheet" or "continuous" in any case; unset or empty is the given default;
// anything else nothing.
std::optional<PrinterFeed> ParsePrinterFeed(std::string_view value,
                                            PrinterFeed unset = PrinterFeed::Sheet);
// KARTOTEK_PRINTER_CHARSET and KARTOTEK_PRINTER_FEED, read as above. When
// unset, a spooler gets UTF-8 and continuous, a device or file CP437 and sheet.
std::optional<PrinterCharset> PrinterCharsetSetting();
std::optional<PrinterFeed> PrinterFeedSetting();
// The sink's status: 90h when it can be used now (a device or file that
// exists and is writable, a file that does not exist yet in a writable
// directory, a command whose program is found), else another value.
uint8_t PrinterStatus(std::string_view setting);
uint8_t PrinterStatus();  // LPT1 as KARTOTEK_PRINTER names it

// True when the current directory holds an executable regular file of that
// name (found without regard to case).
bool IsProgramFile(std::string_view dosName);

inline constexpr std::size_t kPrinterBuffer = 64 * 1024;

// How long a printer may take no bytes before that is a printer error: a
// device or FIFO that nobody reads, a command that neither reads nor ends.
inline constexpr int kPrinterPatienceMs = 10000;

// LPT1 opened for output. Bytes are buffered and go out unchanged, or as
// UTF-8 when the character set says so. The sink
// itself is opened with the first bytes that go out, so a job that prints
// nothing creates no file and starts no command. A failed or short write, a
// sink that cannot be opened, or a command that ended early (or failed) is a
// printer I/O error: it is kept until TakeError, and later output is dropped.
// Nothing waits for ever: a sink that takes nothing for the patience (or a
// command that does not end in it once it has read everything) is a printer
// error too, and meanwhile the cancel check, asked about ten times a second,
// may cancel the print: the command is ended, nothing more goes out, and
// that is no error.
class Printer {
  public:
    // Writes bytes somewhere and gives how many went out (-1 on failure).
    using WriteFn = std::function<long(const char* bytes, std::size_t n)>;
    // Asked while the printer takes nothing; true cancels the print.
    using CancelFn = std::function<bool()>;

    explicit Printer(std::string setting, std::size_t bufferSize = kPrinterBuffer,
                     PrinterCharset charset = PrinterCharset::Cp437);
    // A sink of the caller's (tests, benchmarks).
    Printer(WriteFn write, std::size_t bufferSize, PrinterCharset charset = PrinterCharset::Cp437);
    // Sends what is buffered and closes the sink, without reporting.
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    void Write(std::string_view bytes);
    // Sends everything buffered.
    void Flush();
    // Sends everything, closes the sink and waits for a command to end.
    void Close();
    // True when an error has occurred since the last call.
    bool TakeError();
    bool HasError() const { return pending_; }

    void SetCancel(CancelFn cancel) { cancel_ = std::move(cancel); }
    void SetPatience(int ms) { patienceMs_ = ms; }
    // True once the cancel check said so.
    bool Cancelled() const { return cancelled_; }

  private:
    // What one more look at a printer that took nothing decides.
    enum class Wait { Again, TimedOut, Cancelled };
    static constexpr int kTickMs = 100;        // how often the cancel check is asked
    static constexpr int kKillGraceMs = 1000;  // from SIGTERM to SIGKILL
    void Open();
    void Fail();
    void Cancel();
    // Waits up to a tenth of a second for fd to take bytes (or for nothing,
    // fd -1), then asks the cancel check and the clock since the last progress.
    Wait WaitForSink(int fd, long long sinceMs);
    bool WriteAll(const char* p, std::size_t n);
    void EndCommand(bool kill);
    long WriteOut(const char* p, std::size_t n);

    std::string setting_;
    WriteFn write_;
    std::size_t bufferSize_;
    PrinterCharset charset_;
    std::string buf_;
    int fd_ = -1;
    long child_ = -1;  // process id of the command
    bool opened_ = false;
    bool pending_ = false;      // an error since the last TakeError
    bool broken_ = false;       // an error at all: nothing more goes out
    bool pipeIgnored_ = false;  // SIGPIPE set aside while the sink is open
    bool cancelled_ = false;
    bool waitsForReader_ = false;  // a pipe, FIFO or device: writes may have to wait
    bool tellsReadiness_ = false;  // a pipe or FIFO: poll says when it takes bytes
    bool forwards_ = false;        // signals to this program go to the command too
    CancelFn cancel_;
    int patienceMs_ = kPrinterPatienceMs;
};

}  // namespace host
