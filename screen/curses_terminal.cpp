// The terminal renderer on ncursesw.
//
// The video memory is drawn cell by cell at the top left of the terminal; a
// shadow copy of what the terminal shows keeps every flush down to the cells
// that changed. Keys, the mouse and resizes come through wget_wch. Every way
// out gives the terminal back in its normal modes: Close and Suspend through
// ncurses, signals and crashes through a reset sequence prepared from terminfo
// at start and written by an async-signal-safe handler.
#include "screen/curses_terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
// curses.h defines these as function-like macros on stdscr; they collide with
// member names of the standard containers.
#undef clear
#undef erase
#undef move
#undef refresh
#undef timeout

#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cp437.h"

namespace scr {

namespace {

// ---------------------------------------------------------------------------
// Leaving the terminal sound from a signal handler.
//
// Everything a handler touches is prepared beforehand in plain static storage:
// the byte sequence that switches the terminal modes back, and the tty state
// found at start. Handlers only write() and tcsetattr().

constexpr std::size_t kSeqMax = 512;
char g_resetSeq[kSeqMax];  // mouse off, attributes off, cursor normal, keypad off, main screen
std::size_t g_resetLen = 0;
char g_resumeSeq[kSeqMax];  // after SIGCONT: main screen off again, keypad and mouse on
std::size_t g_resumeLen = 0;
struct termios g_shellTty;  // the tty as we found it
struct termios g_progTty;   // the tty as ncurses set it up for us
bool g_haveShellTty = false;
bool g_haveProgTty = false;
// 1 while ncurses owns the terminal (not before Open, not during Suspend, not after Close).
volatile sig_atomic_t g_active = 0;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_oldActions[NSIG];
bool g_handled[NSIG];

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

// Async-signal-safe.
void RestoreTerminalModes() {
    WriteAll(g_resetSeq, g_resetLen);
    if (g_haveShellTty) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_shellTty);
}

void OnEndSignal(int sig) {
    if (g_active) {
        g_active = 0;
        RestoreTerminalModes();
    }
    ::_exit(128 + sig);
}

void OnCrashSignal(int sig) {
    if (g_active) {
        g_active = 0;
        RestoreTerminalModes();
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
    if (wasActive) RestoreTerminalModes();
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
        // ncurses turns this into KEY_RESIZE; the renderer then redraws everything.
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

// Safety nets for a program that leaves without Close.
std::terminate_handler g_oldTerminate = nullptr;

void AtExitRestore() {
    if (g_active) {
        g_active = 0;
        RestoreTerminalModes();
    }
}

[[noreturn]] void OnTerminate() {
    AtExitRestore();
    if (g_oldTerminate) g_oldTerminate();
    std::abort();
}

void InstallSafetyNets() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(AtExitRestore);
    g_oldTerminate = std::set_terminate(OnTerminate);
}

// ---------------------------------------------------------------------------
// terminfo

const char* Cap(const char* name) {
    char* s = ::tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
    return s;
}

// Appends a capability string with its padding removed: the result is written
// with a plain write() from a signal handler, where tputs is not available.
void AppendCap(std::string& out, const char* s) {
    if (s == nullptr) return;
    while (*s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = std::strchr(s, '>');
            if (end) {
                s = end + 1;
                continue;
            }
        }
        out += *s++;
    }
}

void StoreSeq(const std::string& s, char* buf, std::size_t& len) {
    len = std::min(s.size(), kSeqMax);
    std::memcpy(buf, s.data(), len);
}

// ---------------------------------------------------------------------------
// Glyphs: how each CP437 byte is drawn in the current locale.

struct Glyph {
    wchar_t wc = L' ';  // drawn as this character, unless acs is set
    chtype acs = 0;     // a character of the terminal's line-drawing set
    char ascii = '?';   // plain-text form for the last words in a non-UTF-8 locale
};

// Look-alikes of the code page's graphic characters for a locale that lacks
// them: the terminal's line-drawing character (its letter in terminfo's acsc;
// double lines become single ones) or, without one, a plain character.
struct Lookalike {
    char32_t u;
    char acs;    // 0: none
    char ascii;  // also the plain-text form of the last words
};
constexpr Lookalike kLookalikes[] = {
    {0x2500, 'q', '-'}, {0x2502, 'x', '|'}, {0x250C, 'l', '+'}, {0x2510, 'k', '+'},
    {0x2514, 'm', '+'}, {0x2518, 'j', '+'}, {0x251C, 't', '+'}, {0x2524, 'u', '+'},
    {0x252C, 'w', '+'}, {0x2534, 'v', '+'}, {0x253C, 'n', '+'}, {0x2550, 'q', '-'},
    {0x2551, 'x', '|'}, {0x2552, 'l', '+'}, {0x2553, 'l', '+'}, {0x2554, 'l', '+'},
    {0x2555, 'k', '+'}, {0x2556, 'k', '+'}, {0x2557, 'k', '+'}, {0x2558, 'm', '+'},
    {0x2559, 'm', '+'}, {0x255A, 'm', '+'}, {0x255B, 'j', '+'}, {0x255C, 'j', '+'},
    {0x255D, 'j', '+'}, {0x255E, 't', '+'}, {0x255F, 't', '+'}, {0x2560, 't', '+'},
    {0x2561, 'u', '+'}, {0x2562, 'u', '+'}, {0x2563, 'u', '+'}, {0x2564, 'w', '+'},
    {0x2565, 'w', '+'}, {0x2566, 'w', '+'}, {0x2567, 'v', '+'}, {0x2568, 'v', '+'},
    {0x2569, 'v', '+'}, {0x256A, 'n', '+'}, {0x256B, 'n', '+'}, {0x256C, 'n', '+'},
    {0x2591, 'a', '#'}, {0x2592, 'a', '#'}, {0x2593, 'a', '#'}, {0x2580, '0', '#'},
    {0x2584, '0', '#'}, {0x2588, '0', '#'}, {0x258C, '0', '#'}, {0x2590, '0', '#'},
    {0x25A0, '0', '#'}, {0x25AC, '0', '#'}, {0x2191, '-', '^'}, {0x25B2, '-', '^'},
    {0x2193, '.', 'v'}, {0x25BC, '.', 'v'}, {0x2190, ',', '<'}, {0x25C4, ',', '<'},
    {0x2192, '+', '>'}, {0x25BA, '+', '>'}, {0x00B0, 'f', 'o'}, {0x00B1, 'g', '+'},
    {0x2264, 'y', '<'}, {0x2265, 'z', '>'}, {0x03C0, '{', '?'}, {0x00B7, '~', '.'},
    {0x2219, '~', '.'}, {0x2022, '~', '.'}, {0x00A3, '}', '?'}, {0x00A0, 0, ' '},
    {0x221A, 0, 'v'},   {0x2261, 0, '='},   {0x2248, 0, '~'},   {0x2195, 0, '|'},
    {0x2194, 0, '-'},   {0x00AB, 0, '<'},   {0x00BB, 0, '>'},   {0x00F7, 0, '/'},
    {0x25CB, 0, 'o'},
};

const Lookalike* FindLookalike(char32_t u) {
    for (const auto& l : kLookalikes)
        if (l.u == u) return &l;
    return nullptr;
}

bool IsUtf8Locale() {
    const char* cs = ::nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// Can the locale's charset write this character in one column?
bool Representable(wchar_t wc) {
    char buf[MB_LEN_MAX];
    std::mbstate_t st{};
    if (std::wcrtomb(buf, wc, &st) == static_cast<std::size_t>(-1)) return false;
    return ::wcwidth(wc) == 1;
}

std::array<Glyph, 256> BuildGlyphs(bool utf8) {
    std::array<Glyph, 256> g{};
    for (int b = 0; b < 256; ++b) {
        char32_t u = b == 0 ? U' ' : cp437::kToUnicode[b];
        auto wc = static_cast<wchar_t>(u);
        Glyph& gl = g[b];
        const Lookalike* look = FindLookalike(u);
        gl.ascii = u < 0x80 ? static_cast<char>(u) : look ? look->ascii : '?';
        if (u < 0x80 || (utf8 && ::wcwidth(wc) == 1)) {
            gl.wc = wc;
        } else if (utf8) {
            gl.wc = L'?';
        } else if (Representable(wc)) {
            gl.wc = wc;  // the locale's charset has it
        } else if (look && look->acs) {
            gl.acs = NCURSES_ACS(look->acs);
        } else if (look) {
            gl.wc = static_cast<wchar_t>(look->ascii);
        } else {
            gl.wc = L'?';
        }
    }
    return g;
}

// ---------------------------------------------------------------------------
// Colours

enum class ColourMode { Full16, Eight, Mono };

// DOS colour number (0-7) to the ANSI one: blue and red, cyan and brown swap.
constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Brightness of the DOS colours (the usual RGB values, weighted), for the
// monochrome rendering: the brighter of fore- and background decides whether
// a cell is drawn in reverse video.
constexpr int kLuma[16] = {0,  19,  100, 119, 51,  70,  101, 170,
                           85, 104, 185, 204, 135, 154, 236, 255};

struct Style {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool blank = false;  // foreground equals background: the character cannot be seen
};

// ---------------------------------------------------------------------------
// Keys

// The escape delay, and the time within which Esc and a digit make an F key.
constexpr int kEscDigitMs = 25;

int MapKeyCode(int k) {
    if (k >= KEY_F(1) && k <= KEY_F(10)) return 128 + 59 + (k - KEY_F(1));
    if (k >= KEY_F(13) && k <= KEY_F(22)) return 128 + 84 + (k - KEY_F(13));   // Shift
    if (k >= KEY_F(25) && k <= KEY_F(34)) return 128 + 94 + (k - KEY_F(25));   // Ctrl
    if (k >= KEY_F(49) && k <= KEY_F(58)) return 128 + 104 + (k - KEY_F(49));  // Alt
    switch (k) {
        case KEY_HOME:
        case KEY_A1:
        case KEY_FIND:
            return kHome;
        case KEY_END:
        case KEY_C1:
        case KEY_SELECT:
            return kEnd;
        case KEY_PPAGE:
        case KEY_A3:
            return kPgUp;
        case KEY_NPAGE:
        case KEY_C3:
            return kPgDn;
        case KEY_UP:
            return kUp;
        case KEY_DOWN:
            return kDown;
        case KEY_LEFT:
            return kLeft;
        case KEY_RIGHT:
            return kRight;
        case KEY_IC:
            return kIns;
        case KEY_DC:
            return kDel;
        case KEY_BACKSPACE:
            return kBackspace;
        case KEY_ENTER:
            return kEnter;
        default:
            break;
    }
    // Ctrl+arrows are extended capabilities with keycodes of their own.
    if (const char* name = ::keyname(k)) {
        if (std::strcmp(name, "kLFT5") == 0) return kCtrlLeft;
        if (std::strcmp(name, "kRIT5") == 0) return kCtrlRight;
    }
    return -1;
}

int MapChar(wint_t wc) {
    switch (wc) {
        case 13:
        case 10:
            return kEnter;
        case 8:
        case 127:
            return kBackspace;
        case 0:
            return -1;
        default:
            break;
    }
    if (wc < 32) return static_cast<int>(wc);  // Ctrl+letters as their codes: Ctrl+C is 3
    return cp437::FromUnicode(static_cast<char32_t>(wc));
}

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

// A key event; the source tells a typed character from 128 up (an umlaut)
// from the extended key or mouse code with the same byte.
Event KeyEvent(int code, Event::Source source) {
    Event e;
    e.kind = Event::Key;
    e.code = code;
    e.source = source;
    return e;
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// ---------------------------------------------------------------------------

bool g_open = false;  // one terminal at a time: the signal state is process-wide

class CursesTerminal final : public Terminal {
  public:
    CursesTerminal(SCREEN* screen, bool utf8) : screen_(screen), utf8_(utf8) {}
    ~CursesTerminal() override {
        if (!closed_) Close(nullptr);
    }

    void Setup();
    void Present(const Video& video) override;
    Event Next(int timeoutMs) override;
    bool HasMouse() const override { return mouse_; }
    bool HasColour() const override { return mode_ != ColourMode::Mono; }
    void Beep() override {
        if (!closed_ && !suspended_) ::beep();
    }
    void Sleep(int ms) override;
    void Suspend() override;
    void Resume() override;
    void Close(const Video* lastWords) override;

  private:
    Style StyleOf(uint8_t attr);
    short PairFor(short fg, short bg);
    void DrawAt(int y, int x, uint8_t ch, uint8_t attr);
    void Render(bool force);
    bool PlaceCursor(bool force);
    void FullRedraw();
    void DrawNotice();
    bool FitsNow() const { return LINES >= kRows && COLS >= kCols; }
    void MouseOn();
    void MouseOff();
    bool Translate(int r, wint_t wc, Event& out);
    void TakeMouse();
    [[noreturn]] void TerminalGone();

    SCREEN* screen_;
    bool utf8_;
    ColourMode mode_ = ColourMode::Mono;
    std::array<Glyph, 256> glyphs_{};
    short pairOf_[16][16] = {};
    int nextPair_ = 1;
    int maxPair_ = 0;
    bool mouse_ = false;
    bool anyMotion_ = false;  // we switched on xterm's any-motion reporting ourselves
    bool closed_ = false, suspended_ = false;
    bool tooSmall_ = false;

    Video want_;                               // what the program last presented
    std::array<Cell, kCols * kRows> shown_{};  // what the terminal shows
    bool shownValid_ = false;
    int shownCol_ = -1, shownRow_ = -1, shownCursor_ = -1;
    std::deque<Event> pending_;
    int lastMoveCol_ = 0, lastMoveRow_ = 0;
};

void CursesTerminal::Setup() {
    ::raw();  // Ctrl+C, Ctrl+Z, Ctrl+S are keys; no signals from the keyboard
    ::noecho();
    ::nonl();
    ::intrflush(stdscr, FALSE);
    ::keypad(stdscr, TRUE);
    ::meta(stdscr, TRUE);
    ::scrollok(stdscr, FALSE);
    ::idlok(stdscr, FALSE);
    ::set_escdelay(kEscDigitMs);
    DefineAltKeys();
    glyphs_ = BuildGlyphs(utf8_);

    const char* noColor = std::getenv("NO_COLOR");
    bool wantColour = !(noColor && *noColor) && ::has_colors();
    if (wantColour && ::start_color() == OK) {
        // Pairs are allocated as cells need them. A cell whose fore- and
        // background agree is drawn blank with another pair of its
        // background, so 240 pairs carry all 16 x 16 attributes; eight
        // colours need 56, and 8 more for bright on its own dark colour.
        if (COLORS >= 16 && COLOR_PAIRS - 1 >= 240)
            mode_ = ColourMode::Full16;
        else if (COLORS >= 8 && COLOR_PAIRS - 1 >= 56)
            mode_ = ColourMode::Eight;
        maxPair_ = std::min(COLOR_PAIRS - 1, 255);
    }

    MouseOn();

    // The reset sequence for the signal handlers, and its counterpart after a stop.
    std::string reset, resume;
    if (mouse_) {
        if (const char* xm = Cap("XM"))
            AppendCap(reset, ::tiparm(xm, 0));
        else
            AppendCap(reset, "\033[?1000l");
        if (anyMotion_) reset += "\033[?1003l";
    }
    AppendCap(reset, Cap("sgr0"));
    AppendCap(reset, Cap("op"));
    AppendCap(reset, Cap("cnorm"));
    AppendCap(reset, Cap("rmkx"));
    if (const char* rmcup = Cap("rmcup"))
        AppendCap(reset, rmcup);
    else
        AppendCap(reset, Cap("clear"));
    StoreSeq(reset, g_resetSeq, g_resetLen);

    AppendCap(resume, Cap("smcup"));
    AppendCap(resume, Cap("smkx"));
    if (mouse_) {
        if (const char* xm = Cap("XM"))
            AppendCap(resume, ::tiparm(xm, 1));
        else
            AppendCap(resume, "\033[?1000h");
        if (anyMotion_) resume += "\033[?1003h";
    }
    StoreSeq(resume, g_resumeSeq, g_resumeLen);

    g_haveProgTty = ::tcgetattr(STDIN_FILENO, &g_progTty) == 0;
    g_active = 1;

    tooSmall_ = !FitsNow();
    FullRedraw();
}

void CursesTerminal::MouseOn() {
    ::mouseinterval(0);  // presses and releases as they come, never merged into clicks
    mmask_t got = ::mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    mouse_ = got != 0 && ::has_mouse();
    if (!mouse_) return;
    // terminfo's XM switches on press and release reports; the xterm protocol
    // reports every motion only in mode 1003, for which terminfo has no
    // capability. Where XM already asks for it we leave it to ncurses.
    const char* kmous = Cap("kmous");
    const char* xm = Cap("XM");
    bool xtermProtocol = kmous && std::strncmp(kmous, "\033[", 2) == 0;
    if (xtermProtocol && !(xm && std::strstr(xm, "1003"))) {
        anyMotion_ = true;
        // Straight to the terminal: putp would leave it in stdio's buffer,
        // which only an exit flushes - after the reset.
        WriteAll("\033[?1003h", 8);
    }
}

void CursesTerminal::MouseOff() {
    if (!mouse_) return;
    if (anyMotion_) WriteAll("\033[?1003l", 8);
    ::mousemask(0, nullptr);
}

short CursesTerminal::PairFor(short fg, short bg) {
    short& p = pairOf_[fg][bg];
    if (p != 0) return p;
    if (nextPair_ <= maxPair_ && ::init_pair(static_cast<short>(nextPair_), fg, bg) == OK) {
        p = static_cast<short>(nextPair_++);
        return p;
    }
    // Out of pairs (an eight-colour terminal with 63 of them, when a screen
    // uses all 64 combinations): keep at least the background right.
    for (int f = 0; f < 16; ++f)
        if (pairOf_[f][bg] != 0) return pairOf_[f][bg];
    return 0;
}

Style CursesTerminal::StyleOf(uint8_t attr) {
    int fore = attr & 0x0F, back = (attr >> 4) & 0x0F;
    Style s;
    switch (mode_) {
        case ColourMode::Full16: {
            short fg = static_cast<short>(kAnsi[fore & 7] + (fore & 8));
            short bg = static_cast<short>(kAnsi[back & 7] + (back & 8));
            if (fg == bg) {
                s.blank = true;
                fg = bg == COLOR_WHITE ? COLOR_BLACK : COLOR_WHITE;
            }
            s.pair = PairFor(fg, bg);
            break;
        }
        case ColourMode::Eight: {
            // Bright foregrounds in bold; bright backgrounds fall back to dark.
            short fg = kAnsi[fore & 7], bg = kAnsi[back & 7];
            if (fore & 8) s.attrs |= A_BOLD;
            if (fg == bg && !(fore & 8)) {
                s.blank = true;
                fg = bg == COLOR_WHITE ? COLOR_BLACK : COLOR_WHITE;
            }
            s.pair = PairFor(fg, bg);
            break;
        }
        case ColourMode::Mono: {
            if (fore == back) {
                s.blank = true;
                if (kLuma[back] >= kLuma[7]) s.attrs |= A_REVERSE;
            } else if (kLuma[back] > kLuma[fore]) {
                s.attrs |= A_REVERSE;
            } else if (fore >= 9) {
                s.attrs |= A_BOLD;
            }
            break;
        }
    }
    return s;
}

void CursesTerminal::DrawAt(int y, int x, uint8_t ch, uint8_t attr) {
    Style s = StyleOf(attr);
    const Glyph& g = glyphs_[s.blank ? ' ' : ch];
    if (g.acs != 0) {
        mvwaddch(stdscr, y, x, g.acs | s.attrs | COLOR_PAIR(s.pair));
        return;
    }
    wchar_t w[2] = {g.wc, L'\0'};
    cchar_t cc;
    ::setcchar(&cc, w, s.attrs, s.pair, nullptr);
    // At the bottom right corner this answers ERR (the cursor cannot move on),
    // but the cell is written.
    mvwadd_wch(stdscr, y, x, &cc);
}

// True when the cursor moved or changed its shape.
bool CursesTerminal::PlaceCursor(bool force) {
    int col = Clamp(want_.cursorCol, 1, kCols), row = Clamp(want_.cursorRow, 1, kRows);
    int shape = want_.cursor == CursorShape::Hidden ? 0 : want_.cursor == CursorShape::Full ? 2 : 1;
    if (!force && col == shownCol_ && row == shownRow_ && shape == shownCursor_) return false;
    if (force) ::curs_set(shape == 1 ? 0 : 1);  // ncurses skips a shape it believes is set
    ::curs_set(shape);
    shownCol_ = col;
    shownRow_ = row;
    shownCursor_ = shape;
    return true;
}

void CursesTerminal::Render(bool force) {
    bool changed = force;
    for (int i = 0; i < kCols * kRows; ++i) {
        const Cell& c = want_.cells[i];
        if (shownValid_ && !force && shown_[i] == c) continue;
        DrawAt(i / kCols, i % kCols, c.ch, c.attr);
        shown_[i] = c;
        changed = true;
    }
    shownValid_ = true;
    if (PlaceCursor(force)) changed = true;
    if (!changed) return;
    ::wmove(stdscr, shownRow_ - 1, shownCol_ - 1);
    ::wnoutrefresh(stdscr);
    ::doupdate();
}

void CursesTerminal::Present(const Video& video) {
    want_ = video;
    if (closed_ || suspended_ || tooSmall_) return;
    Render(false);
}

// The whole terminal anew: after a resize, a stop or a shell.
void CursesTerminal::FullRedraw() {
    ::werase(stdscr);
    ::clearok(curscr, TRUE);
    shownValid_ = false;
    if (tooSmall_) {
        DrawNotice();
        return;
    }
    Render(true);
}

void CursesTerminal::DrawNotice() {
    // Two lines, each word-wrapped further only on a very narrow terminal.
    constexpr std::string_view kText[] = {"Bitte vergrößern Sie das Fenster"_cp,
                                          "auf mindestens 80 x 25 Zeichen."_cp};
    int width = std::max(COLS, 1);
    std::vector<std::string> lines;
    for (std::string_view text : kText) {
        std::string line;
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t j = std::min(text.find(' ', i), text.size());
            std::string word(text.substr(i, j - i));
            if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
                lines.push_back(line);
                line.clear();
            }
            if (!line.empty()) line += ' ';
            line += word;
            i = j + 1;
        }
        if (!line.empty()) lines.push_back(line);
    }
    lines.push_back("(jetzt " + std::to_string(COLS) + " x " + std::to_string(LINES) + ")");
    int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
    for (std::size_t n = 0; n < lines.size() && top + static_cast<int>(n) < LINES; ++n) {
        const std::string& l = lines[n];
        int len = std::min(static_cast<int>(l.size()), width);
        int left = std::max(0, (width - len) / 2);
        for (int k = 0; k < len; ++k) {
            const Glyph& g = glyphs_[static_cast<uint8_t>(l[k])];
            wchar_t w[2] = {g.acs ? static_cast<wchar_t>(g.ascii) : g.wc, L'\0'};
            cchar_t cc;
            ::setcchar(&cc, w, A_NORMAL, 0, nullptr);
            mvwadd_wch(stdscr, top + static_cast<int>(n), left + k, &cc);
        }
    }
    ::curs_set(0);
    shownCursor_ = -1;
    ::wnoutrefresh(stdscr);
    ::doupdate();
}

void CursesTerminal::TakeMouse() {
    MEVENT me;
    while (::getmouse(&me) == OK) {
        if (tooSmall_) continue;
        int col = Clamp(me.x + 1, 1, kCols), row = Clamp(me.y + 1, 1, kRows);
        mmask_t b = me.bstate;
        auto push = [&](Event::Kind kind, int button) {
            Event e;
            e.kind = kind;
            e.col = col;
            e.row = row;
            e.button = button;
            pending_.push_back(e);
        };
        if (b & REPORT_MOUSE_POSITION) {
            if (col != lastMoveCol_ || row != lastMoveRow_) push(Event::MouseMove, 0);
            lastMoveCol_ = col;
            lastMoveRow_ = row;
        }
        if (b & BUTTON1_PRESSED) push(Event::MousePress, 1);
        if (b & BUTTON3_PRESSED) push(Event::MousePress, 3);
        if (b & (BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON1_TRIPLE_CLICKED)) {
            push(Event::MousePress, 1);
            push(Event::MouseRelease, 1);
        }
        if (b & (BUTTON3_CLICKED | BUTTON3_DOUBLE_CLICKED | BUTTON3_TRIPLE_CLICKED)) {
            push(Event::MousePress, 3);
            push(Event::MouseRelease, 3);
        }
        if (b & BUTTON1_RELEASED) push(Event::MouseRelease, 1);
        if (b & BUTTON3_RELEASED) push(Event::MouseRelease, 3);
        // The wheel moves like the pointer moved a row.
        if (b & BUTTON4_PRESSED) pending_.push_back(KeyEvent(kMouseUp, Event::Mouse));
#ifdef BUTTON5_PRESSED
        if (b & BUTTON5_PRESSED) pending_.push_back(KeyEvent(kMouseDown, Event::Mouse));
#endif
    }
}

// One input from wget_wch as an event; false when it is none (keep waiting).
bool CursesTerminal::Translate(int r, wint_t wc, Event& out) {
    if (r == KEY_CODE_YES) {
        int k = static_cast<int>(wc);
        if (k == KEY_RESIZE) {
            tooSmall_ = !FitsNow();
            FullRedraw();
            if (tooSmall_) return false;
            out = Event{Event::Resize};
            return true;
        }
        if (k == KEY_MOUSE) {
            TakeMouse();
            return false;  // the events wait in pending_
        }
        if (tooSmall_) return false;
        int code = MapKeyCode(k);
        if (code < 0) return false;
        out = KeyEvent(code, code >= 128 ? Event::Extended : Event::Char);
        return true;
    }
    if (tooSmall_) return false;
    if (wc == 27) {
        // Esc followed at once by a digit: F1-F9, F10 for 0.
        ::wtimeout(stdscr, kEscDigitMs);
        wint_t next;
        int r2 = ::wget_wch(stdscr, &next);
        if (r2 == OK && next >= '0' && next <= '9') {
            int n = next == '0' ? 10 : static_cast<int>(next - '0');
            out = KeyEvent(128 + 58 + n, Event::Extended);
            return true;
        }
        if (r2 == OK)
            ::unget_wch(static_cast<wchar_t>(next));
        else if (r2 == KEY_CODE_YES)
            ::ungetch(static_cast<int>(next));
        out = KeyEvent(kEsc, Event::Char);
        return true;
    }
    int code = MapChar(wc);
    if (code < 0) return false;  // no CP437 form: not a key the program knows
    out = KeyEvent(code, Event::Char);
    return true;
}

void CursesTerminal::TerminalGone() {
    // Input is at its end (the terminal went away without a hangup signal):
    // nobody is left to answer, so end as a hangup would.
    g_active = 0;
    RestoreTerminalModes();
    ::_exit(128 + SIGHUP);
}

Event CursesTerminal::Next(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    if (closed_ || suspended_) return Event{};
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int idleErrors = 0;
    for (;;) {
        if (!pending_.empty()) {
            Event e = pending_.front();
            pending_.pop_front();
            return e;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::max<long long>(0, left.count()));
        }
        ::wtimeout(stdscr, wait);
        wint_t wc = 0;
        errno = 0;
        int r = ::wget_wch(stdscr, &wc);
        if (r == ERR) {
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
        Event e;
        if (Translate(r, wc, e)) return e;
        if (pending_.empty() && timeoutMs >= 0 && Clock::now() >= deadline) return Event{};
    }
}

void CursesTerminal::Sleep(int ms) {
    if (!closed_ && !suspended_) ::doupdate();
    if (ms > 0) ::napms(ms);
}

void CursesTerminal::Suspend() {
    if (closed_ || suspended_) return;
    g_active = 0;
    ::def_prog_mode();
    MouseOff();
    ::curs_set(1);
    ::endwin();
    suspended_ = true;
}

void CursesTerminal::Resume() {
    if (closed_ || !suspended_) return;
    suspended_ = false;
    ::reset_prog_mode();
    MouseOn();
    pending_.clear();
    g_active = 1;
    tooSmall_ = !FitsNow();
    FullRedraw();
}

void CursesTerminal::Close(const Video* lastWords) {
    if (closed_) return;
    closed_ = true;
    if (!suspended_) {
        MouseOff();
        ::curs_set(1);
        ::endwin();
    }
    g_active = 0;
    if (g_haveShellTty) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shellTty);
    if (lastWords) {
        // The program's last words on a cleared screen, the prompt below them.
        std::string cl;
        AppendCap(cl, Cap("clear"));
        std::fputs(cl.c_str(), stdout);
        int rows = Clamp(lastWords->cursorRow, 1, kRows) - 1;
        for (int row = 1; row <= rows; ++row) {
            int end = kCols;
            while (end > 0) {
                uint8_t ch = lastWords->At(end, row).ch;
                if (ch != ' ' && ch != 0) break;
                --end;
            }
            std::string out;
            for (int col = 1; col <= end; ++col) {
                uint8_t ch = lastWords->At(col, row).ch;
                if (utf8_) {
                    out += cp437::EncodeUtf8(ch == 0 ? U' ' : cp437::kToUnicode[ch]);
                    continue;
                }
                const Glyph& g = glyphs_[ch];
                char mb[MB_LEN_MAX];
                std::mbstate_t st{};
                std::size_t n = g.acs ? static_cast<std::size_t>(-1) : std::wcrtomb(mb, g.wc, &st);
                if (n == static_cast<std::size_t>(-1))
                    out += g.ascii;
                else
                    out.append(mb, n);
            }
            out += '\n';
            std::fputs(out.c_str(), stdout);
        }
        std::fflush(stdout);
    }
    ::delscreen(screen_);
    screen_ = nullptr;
    RemoveSignalHandlers();
    g_open = false;
}

}  // namespace

std::unique_ptr<Terminal> OpenCursesTerminal() {
    if (g_open) return nullptr;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
    // Only the character type follows the environment: numbers and messages
    // of the C library stay as the rest of the program expects them.
    std::setlocale(LC_CTYPE, "");
    bool utf8 = IsUtf8Locale();

    g_haveShellTty = ::tcgetattr(STDIN_FILENO, &g_shellTty) == 0;
    g_resetLen = g_resumeLen = 0;
    g_active = 0;
    // Ours before ncurses': it leaves alone what is already caught.
    InstallSignalHandlers();
    InstallSafetyNets();

    SCREEN* screen = ::newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        RemoveSignalHandlers();
        return nullptr;
    }
    ::set_term(screen);
    // A full screen needs cursor addressing; a "dumb" terminal cannot show it.
    if (Cap("cup") == nullptr) {
        ::endwin();
        ::delscreen(screen);
        if (g_haveShellTty) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shellTty);
        RemoveSignalHandlers();
        return nullptr;
    }
    g_open = true;
    auto term = std::make_unique<CursesTerminal>(screen, utf8);
    term->Setup();
    return term;
}

}  // namespace scr
