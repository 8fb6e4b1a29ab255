// Reading the terminal: keys and mouse reports through wget_wch and the key
// decoder (screen/keydecode.h), the mouse modes asked of the terminal, and
// what a resize or a terminal gone away means for the program.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/curses_internal.h"
#include "screen/end_request.h"
#include "screen/tty_restore.h"

namespace scr::curses {

namespace {

// The escape delay unless the user set ESCDELAY; also the time within which
// Esc and a digit (Alt+digit) make an F key.
constexpr int kEscDelayMs = 25;

// Terminals answer to one TERM name and send their own sequences for the
// editing keys anyway (an rxvt, a multiplexer or the console under an xterm
// name). Those that terminfo leaves unbound are taught as well.
struct AltKey {
    const char* seq;
    int code;
};
constexpr AltKey kAltKeys[] = {
    {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME},   {"\033OH", KEY_HOME},
    {"\033[4~", KEY_END},  {"\033[8~", KEY_END},  {"\033[F", KEY_END},    {"\033OF", KEY_END},
    {"\033[2~", KEY_IC},   {"\033[3~", KEY_DC},   {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
};

void DefineAltKeys() {
    for (const auto& k : kAltKeys)
        if (::key_defined(k.seq) == 0) ::define_key(k.seq, k.code);
}

}  // namespace

void SetUpKeys() {
    // A user who sets ESCDELAY (to type Esc and then a digit, or for a slow
    // line) gets that; else Esc answers at once.
    if (!std::getenv("ESCDELAY")) ::set_escdelay(kEscDelayMs);
    DefineAltKeys();
}

// Mouse reports as the terminal should send them: terminfo's XM (press and
// release) where it has one, else the xterm protocol's own modes, and the
// report of every motion (mode 1003, which terminfo has no capability for).
// SGR reports (1006) are asked for too: the old form cannot tell columns
// beyond 223 and sends bytes that are no UTF-8.
std::string CursesTerminal::MouseSequence(bool on) {
    std::string seq;
    if (const char* xm = Cap("XM")) {
        AppendCap(seq, ::tiparm(xm, on ? 1 : 0));
        if (!std::strstr(xm, "1003")) seq += on ? "\033[?1003h" : "\033[?1003l";
    } else {
        seq += on ? "\033[?1000h\033[?1003h\033[?1006h" : "\033[?1006l\033[?1003l\033[?1000l";
    }
    return seq;
}

void CursesTerminal::MouseOn() {
    // Only the xterm protocol, which the decoder reads; ncurses' own mouse
    // handling stays off, so its KEY_MOUSE only says a report has begun.
    const char* kmous = Cap("kmous");
    mouse_ = kmous && std::strncmp(kmous, "\033[", 2) == 0;
    if (!mouse_) return;
    std::string on = MouseSequence(true);
    // Straight to the terminal: putp would leave it in stdio's buffer, which
    // only an exit flushes - after the reset.
    tty::WriteAll(on.data(), on.size());
}

void CursesTerminal::MouseOff() {
    if (!mouse_) return;
    std::string off = MouseSequence(false);
    tty::WriteAll(off.data(), off.size());
}

// Feeds one input to the decoder and keeps what it finished. While the
// terminal is too small for the screen nothing counts but Esc, which the
// notice offers to end the program: the user cannot see what a key would do.
void CursesTerminal::Decode(const RawInput& in) {
    decoder_.Feed(in);
    Event e;
    while (decoder_.Take(e)) {
        if (tooSmall_) {
            if (e.kind == Event::Key && e.code == kEsc && e.source != Event::Extended)
                endAsked_ = true;
            continue;
        }
        if (e.kind == Event::Key) {
            pending_.push_back(e);
            continue;
        }
        e.col = Clamp(e.col, 1, kCols);
        e.row = Clamp(e.row, 1, kRows);
        if (e.kind == Event::MouseMove) {
            if (e.col == lastMoveCol_ && e.row == lastMoveRow_) continue;
            lastMoveCol_ = e.col;
            lastMoveRow_ = e.row;
        }
        pending_.push_back(e);
    }
}

void CursesTerminal::TerminalGone() {
    // Input is at its end (the terminal went away without a hangup signal):
    // nobody is left to answer, so end as a hangup would.
    tty::SetActive(false);
    tty::RestoreModes();
    ::_exit(128 + SIGHUP);
}

Event CursesTerminal::Next(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    if (closed_ || suspended_) return Event{};
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int idleErrors = 0;
    for (;;) {
        if (endAsked_) {
            endAsked_ = false;
            throw EndRequested{};
        }
        if (!pending_.empty()) {
            Event e = pending_.front();
            pending_.pop_front();
            return e;
        }
        int wait = -1;
        if (decoder_.Pending()) {
            // The rest of a sequence, or the digit after Esc, comes within the escape delay.
            wait = ::get_escdelay();
        } else if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::max<long long>(0, left.count()));
        }
        ::wtimeout(stdscr, wait);
        wint_t wc = 0;
        errno = 0;
        int r = ::wget_wch(stdscr, &wc);
        if (r == ERR) {
            if (decoder_.Pending()) {
                Decode(RawInput::Timeout());
                continue;
            }
            if (timeoutMs >= 0) {
                if (Clock::now() >= deadline) return Event{};
                continue;
            }
            // Blocking read that failed without a signal: check for a dead terminal.
            if (errno != EINTR && ++idleErrors >= 20) {
                struct pollfd p = {STDIN_FILENO, POLLIN, 0};
                if (::poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ||
                    ::isatty(STDIN_FILENO) == 0)
                    TerminalGone();
                idleErrors = 0;
            }
            continue;
        }
        idleErrors = 0;
        if (r == KEY_CODE_YES && static_cast<int>(wc) == KEY_RESIZE) {
            if (decoder_.Pending()) Decode(RawInput::Timeout());
            tooSmall_ = !FitsNow();
            FullRedraw();
            if (!tooSmall_) pending_.push_back(Event{Event::Resize});
            continue;
        }
        if (r == KEY_CODE_YES) {
            const char* name = ::keyname(static_cast<int>(wc));
            Decode(RawInput::Key(name ? name : ""));
        } else {
            Decode(RawInput::Of(static_cast<char32_t>(wc)));
        }
        if (pending_.empty() && !decoder_.Pending() && timeoutMs >= 0 && Clock::now() >= deadline)
            return Event{};
    }
}

}  // namespace scr::curses
