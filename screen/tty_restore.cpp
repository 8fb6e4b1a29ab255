// Everything a handler touches lives in plain static storage prepared
// beforehand; handlers only write(), tcsetattr() and raise signals.
#include "screen/tty_restore.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace scr::tty {

namespace {

constexpr std::size_t kSeqMax = 512;
char g_resetSeq[kSeqMax];
std::size_t g_resetLen = 0;
char g_resumeSeq[kSeqMax];
std::size_t g_resumeLen = 0;
struct termios g_shellTty;  // the tty as we found it
struct termios g_progTty;   // the tty as the terminal library set it up for us
bool g_haveShellTty = false;
bool g_haveProgTty = false;
volatile sig_atomic_t g_active = 0;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_oldActions[NSIG];
bool g_handled[NSIG];

void StoreSeq(const std::string& s, char* buf, std::size_t& len) {
    len = std::min(s.size(), kSeqMax);
    std::memcpy(buf, s.data(), len);
}

void OnEndSignal(int sig) {
    if (g_active) {
        g_active = 0;
        RestoreModes();
    }
    // A handler that was there first (the print program passes the signal
    // on to its printer command) still gets the signal.
    const struct sigaction& old = g_oldActions[sig];
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN)
        old.sa_handler(sig);
    ::_exit(128 + sig);
}

void OnCrashSignal(int sig) {
    if (g_active) {
        g_active = 0;
        RestoreModes();
    }
    // Let the signal take its course: the action found at start (the default
    // one, unless a debugging aid installed its own), raised anew.
    struct sigaction old = g_oldActions[sig];
    if (old.sa_handler == SIG_IGN) old.sa_handler = SIG_DFL;
    ::sigaction(sig, &old, nullptr);
    ::raise(sig);
}

void OnStopSignal(int) {
    int savedErrno = errno;
    bool wasActive = g_active;
    if (wasActive) RestoreModes();
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine;
    ::sigaction(SIGTSTP, &dfl, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    ::sigaction(SIGTSTP, &mine, nullptr);
    if (wasActive && g_active) {
        if (g_haveProgTty) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_progTty);
        WriteAll(g_resumeSeq, g_resumeLen);
        // The terminal library turns this into a resize; the renderer then redraws everything.
        ::kill(::getpid(), SIGWINCH);
    }
    errno = savedErrno;
}

void InstallHandler(int sig, void (*handler)(int), bool restart) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0) return;
    // A signal ignored at start (nohup, a background job) stays ignored.
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    act.sa_flags = restart ? SA_RESTART : 0;
    if (::sigaction(sig, &act, nullptr) == 0) {
        g_oldActions[sig] = old;
        g_handled[sig] = true;
    }
}

std::terminate_handler g_oldTerminate = nullptr;

void AtExitRestore() {
    if (g_active) {
        g_active = 0;
        RestoreModes();
    }
}

[[noreturn]] void OnTerminate() {
    AtExitRestore();
    if (g_oldTerminate) g_oldTerminate();
    std::abort();
}

}  // namespace

void WriteAll(const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void SaveShellModes() {
    g_haveShellTty = ::tcgetattr(STDIN_FILENO, &g_shellTty) == 0;
}

void RestoreShellModes() {
    if (g_haveShellTty) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shellTty);
}

void SaveProgramModes() {
    g_haveProgTty = ::tcgetattr(STDIN_FILENO, &g_progTty) == 0;
}

void SetSequences(const std::string& reset, const std::string& resume) {
    StoreSeq(reset, g_resetSeq, g_resetLen);
    StoreSeq(resume, g_resumeSeq, g_resumeLen);
}

void ClearSequences() {
    g_resetLen = g_resumeLen = 0;
}

void SetActive(bool active) {
    g_active = active ? 1 : 0;
}
bool Active() {
    return g_active != 0;
}

void RestoreModes() {
    WriteAll(g_resetSeq, g_resetLen);
    if (g_haveShellTty) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_shellTty);
}

void InstallSignalHandlers() {
    for (int sig : kEndSignals) InstallHandler(sig, OnEndSignal, true);
    for (int sig : kCrashSignals) InstallHandler(sig, OnCrashSignal, true);
    // Without SA_RESTART, so that a blocked read returns and sees the SIGWINCH
    // the handler raises after a stop.
    InstallHandler(SIGTSTP, OnStopSignal, false);
}

void RemoveSignalHandlers() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!g_handled[sig]) continue;
        ::sigaction(sig, &g_oldActions[sig], nullptr);
        g_handled[sig] = false;
    }
}

void InstallSafetyNets() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(AtExitRestore);
    g_oldTerminate = std::set_terminate(OnTerminate);
}

}  // namespace scr::tty
