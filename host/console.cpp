#include "host/console.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace host {

bool IsTerminal(Stream s) {
    return ::isatty(static_cast<int>(s)) == 1;
}

int TerminalColumns(Stream s) {
    if (!IsTerminal(s)) return 0;
    winsize ws{};
    if (::ioctl(static_cast<int>(s), TIOCGWINSZ, &ws) != 0) return 0;
    return ws.ws_col;
}

namespace {

// The terminal's modes before the watch, for the signal handlers too.
struct termios g_saved;
volatile sig_atomic_t g_watching = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kSignalCount = std::size(kSignals);
struct sigaction g_oldActions[kSignalCount];
bool g_caught[kSignalCount];

// Gives the terminal its modes back, then lets the signal do what it did before.
void RestoreAndRaise(int sig) {
    if (g_watching) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_watching = 0;
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig) ::sigaction(sig, &g_oldActions[i], nullptr);
    // Delivered once this handler returns, to what was there before.
    ::raise(sig);
}

void CatchSignals() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        g_caught[i] = false;
        struct sigaction old {};
        if (::sigaction(kSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = RestoreAndRaise;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        if (::sigaction(kSignals[i], &act, &g_oldActions[i]) == 0) g_caught[i] = true;
    }
}

// Puts back what was there, unless someone has set a handler of their own since.
void ReleaseSignals() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (!g_caught[i]) continue;
        g_caught[i] = false;
        struct sigaction now {};
        if (::sigaction(kSignals[i], nullptr, &now) == 0 && now.sa_handler == RestoreAndRaise)
            ::sigaction(kSignals[i], &g_oldActions[i], nullptr);
    }
}

// Reads what is there now, waiting at most ms for the first byte.
int ReadNow(unsigned char* buf, int size, int ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return 0;
    ssize_t n = ::read(STDIN_FILENO, buf, static_cast<size_t>(size));
    return n > 0 ? static_cast<int>(n) : 0;
}

}  // namespace

EscWatch::EscWatch() {
    if (g_watching || ::isatty(STDIN_FILENO) != 1) return;
    // Only the job in the terminal's foreground may change its modes (and read
    // its keys); a background one would be stopped for trying.
    if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
    if (::tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
    struct termios keys = g_saved;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    CatchSignals();
    g_watching = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) {
        g_watching = 0;
        ReleaseSignals();
        return;
    }
    active_ = true;
}

EscWatch::~EscWatch() {
    if (!active_) return;
    if (g_watching) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_watching = 0;
    ReleaseSignals();
}

bool EscWatch::Pressed() {
    if (!active_) return false;
    bool esc = false;
    // An Esc that ends what has arrived may begin a key's sequence: the rest
    // of it follows at once, or it is Esc on its own.
    bool lastWasEsc = false;
    unsigned char buf[64];
    for (;;) {
        int n = ReadNow(buf, sizeof buf, lastWasEsc ? 30 : 0);
        if (n == 0) break;
        for (int i = 0; i < n; ++i) {
            if (lastWasEsc && buf[i] == 27) esc = true;  // Esc, Esc
            lastWasEsc = buf[i] == 27;
        }
    }
    return esc || lastWasEsc;
}

}  // namespace host
