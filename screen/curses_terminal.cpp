// The terminal renderer on ncursesw.
//
// The video memory is drawn cell by cell at the top left of the terminal; a
// shadow copy of what the terminal shows keeps every flush down to the cells
// that changed. Input comes through wget_wch and the key decoder
// (screen/keydecode.h), which also reads the mouse reports. Every way out
// gives the terminal back in its normal modes (screen/tty_restore.h).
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
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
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
#include <string>
#include <string_view>
#include <vector>

#include "screen/end_request.h"
#include "screen/glyphs.h"
#include "screen/graphics_probe.h"
#include "screen/keydecode.h"
#include "screen/palette.h"
#include "screen/terminfo_probe.h"
#include "screen/tty_restore.h"
#include "text/cp437.h"

namespace scr {

namespace {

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

// ---------------------------------------------------------------------------
// Colours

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

// Only the character type follows the environment: numbers and messages of
// the C library stay as the rest of the program expects them. With no locale
// set at all (root shells, containers, cron, ssh without forwarding) UTF-8 is
// the better guess than the C locale's ASCII: terminals of today speak it. A
// locale the user did set, C and POSIX too, is respected.
void UseTerminalLocale() {
    bool set = false;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) set = true;
    }
    if (set || std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// ---------------------------------------------------------------------------

bool g_open = false;  // one terminal at a time: the signal state is process-wide
bool g_wantPictures = false;

// What the environment and the terminal's answers say of its pictures.
GraphicsFacts PictureFacts() {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    GraphicsFacts f;
    f.choice = env("KARTOTEK_BILDER");
    f.term = env("TERM");
    f.termProgram = env("TERM_PROGRAM");
    f.kittyWindow = !env("KITTY_WINDOW_ID").empty();
    std::string colorterm = env("COLORTERM");
    f.direct = colorterm == "truecolor" || colorterm == "24bit";
    f.multiplexer = !env("TMUX").empty() || !env("STY").empty() || f.term.rfind("tmux", 0) == 0 ||
                    f.term.rfind("screen", 0) == 0;
    if (!env("TMUX").empty()) {
        // Whether tmux lets graphics through is its option; ask it.
        if (FILE* p = ::popen("tmux show-options -gqv allow-passthrough 2>/dev/null", "r")) {
            char buf[16] = {};
            if (std::fgets(buf, sizeof buf, p)) {
                std::string v = buf;
                f.passthrough = v.rfind("on", 0) == 0 || v.rfind("all", 0) == 0;
            }
            ::pclose(p);
        }
    }
    // A choice by hand needs no answers; a multiplexer answers for itself.
    if (f.choice.empty() && !f.multiplexer)
        QueryTerminal(STDIN_FILENO, STDOUT_FILENO, 200, true, f);
    return f;
}

// Graphics for a terminal multiplexer are wrapped so that it hands them on.
std::string Passthrough(std::string_view seq) {
    std::string out = "\033Ptmux;";
    for (char c : seq) {
        if (c == '\033') out += '\033';
        out += c;
    }
    out += "\033\\";
    return out;
}

class CursesTerminal final : public Terminal {
  public:
    CursesTerminal(SCREEN* screen, bool utf8, DecoderSetup keys)
        : screen_(screen), utf8_(utf8), keySetup_(keys), decoder_(std::move(keys)) {}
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
    void SayOnMainScreen(std::string_view cp437Line) override;
    void Close(const Video* lastWords) override;
    PictureSupport Pictures() const override;
    void ShowPicture(const PictureOutput& picture) override;
    void HidePicture() override;

  private:
    void ForgetPictureCells();
    std::string Encoded(uint8_t ch) const;
    Style StyleOf(uint8_t attr);
    short PairFor(int fore, int back);
    void DrawAt(int y, int x, uint8_t ch, uint8_t attr);
    void Render(bool force);
    bool PlaceCursor(bool force);
    void FullRedraw();
    void DrawNotice();
    void AskToGrow();
    bool FitsNow() const { return LINES >= kRows && COLS >= kCols; }
    std::string MouseSequence(bool on);
    void MouseOn();
    void MouseOff();
    void Decode(const RawInput& in);
    [[noreturn]] void TerminalGone();

    SCREEN* screen_;
    bool utf8_;
    ColourMode mode_ = ColourMode::Mono;
    std::array<Glyph, 256> glyphs_{};
    short pairOf_[16][16] = {};
    int nextPair_ = 1;
    int maxPair_ = 0;
    bool mouse_ = false;
    bool closed_ = false, suspended_ = false;
    bool tooSmall_ = false;
    // White on light grey is how the hot letters are drawn; in the
    // terminal's own palette the two may look alike (a theme's grey is often
    // near white), so there they are underlined too (bold without underline).
    attr_t hotMark_ = A_UNDERLINE;
    bool endAsked_ = false;  // Esc on the notice

    Video want_;                               // what the program last presented
    std::array<Cell, kCols * kRows> shown_{};  // what the terminal shows
    bool shownValid_ = false;
    int shownCol_ = -1, shownRow_ = -1, shownCursor_ = -1;
    DecoderSetup keySetup_;
    KeyDecoder decoder_;
    std::deque<Event> pending_;  // decoded, not yet handed out
    int lastMoveCol_ = 0, lastMoveRow_ = 0;
    // Found out when the first picture is asked for, so that start-up never
    // waits for the terminal's answers.
    mutable GraphicsFacts pictureFacts_;
    mutable bool probed_ = false;
    bool wantPictures_ = false;
    int coloursForPictures_ = 0;
    bool rgbForPictures_ = false;
    PictureOutput picture_;  // the picture on the terminal; kind None when none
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
    // A user who sets ESCDELAY (to type Esc and then a digit, or for a slow
    // line) gets that; else Esc answers at once.
    if (!std::getenv("ESCDELAY")) ::set_escdelay(kEscDelayMs);
    DefineAltKeys();
    glyphs_ = BuildGlyphs(utf8_);

    // The design's colours: the exact VGA values in direct colour, the
    // nearest fixed entries of a 256-colour palette, else the terminal's own
    // ANSI colours (also with KARTOTEK_COLORS=ansi, for a user who prefers
    // the theme's palette); none with NO_COLOR.
    const char* noColor = std::getenv("NO_COLOR");
    const char* colours = std::getenv("KARTOTEK_COLORS");
    ColourFacts facts;
    facts.noColor = noColor && *noColor;
    facts.ansiOnly = colours && strcasecmp(colours, "ansi") == 0;
    if (!facts.noColor && ::has_colors() && ::start_color() == OK) {
        facts.colours = COLORS;
        facts.pairs = COLOR_PAIRS;
        facts.rgb = ::tigetflag("RGB") > 0;
        maxPair_ = std::min(COLOR_PAIRS - 1, 255);
    }
    mode_ = ChooseColourMode(facts);
    coloursForPictures_ = facts.noColor ? 0 : facts.colours;
    rgbForPictures_ = facts.rgb && !facts.noColor;
    wantPictures_ = g_wantPictures;
    const char* smul = Cap("smul");
    hotMark_ = smul && *smul ? A_UNDERLINE : A_BOLD;

    MouseOn();

    // The reset sequence for the signal handlers, and its counterpart after a stop.
    std::string reset, resume;
    if (mouse_) reset += MouseSequence(false);
    AppendCap(reset, Cap("sgr0"));
    AppendCap(reset, Cap("op"));
    AppendCap(reset, Cap("cnorm"));
    AppendCap(reset, Cap("rmkx"));
    if (const char* rmcup = Cap("rmcup"))
        AppendCap(reset, rmcup);
    else
        AppendCap(reset, Cap("clear"));

    AppendCap(resume, Cap("smcup"));
    AppendCap(resume, Cap("smkx"));
    if (mouse_) resume += MouseSequence(true);
    tty::SetSequences(reset, resume);

    tty::SaveProgramModes();
    tty::SetActive(true);

    tooSmall_ = !FitsNow();
    if (tooSmall_) AskToGrow();
    FullRedraw();
}

// Terminals of the xterm kind change their window's size on request (the
// window operation "resize to rows and columns"). Asked once at start, for
// 80 x 25 at least and never for less than the terminal has; the notice
// shows only when the window did not grow within a moment.
void CursesTerminal::AskToGrow() {
    const int rows = std::max(LINES, kRows), cols = std::max(COLS, kCols);
    const std::string ask = "\033[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
    tty::WriteAll(ask.data(), ask.size());
    for (int waited = 0; waited < 500; waited += 20) {
        ::napms(20);
        struct winsize ws {};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row >= kRows &&
            ws.ws_col >= kCols) {
            ::resizeterm(ws.ws_row, ws.ws_col);
            tooSmall_ = !FitsNow();
            return;
        }
    }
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

// The pair of two DOS colours, made when a cell first needs it.
short CursesTerminal::PairFor(int fore, int back) {
    short& p = pairOf_[fore][back];
    if (p != 0) return p;
    if (nextPair_ <= maxPair_ && ::init_extended_pair(nextPair_, ColourNumber(mode_, fore),
                                                      ColourNumber(mode_, back)) == OK) {
        p = static_cast<short>(nextPair_++);
        return p;
    }
    // Out of pairs (an eight-colour terminal with 63 of them, when a screen
    // uses all 64 combinations): keep at least the background right.
    for (int f = 0; f < 16; ++f)
        if (pairOf_[f][back] != 0) return pairOf_[f][back];
    return 0;
}

Style CursesTerminal::StyleOf(uint8_t attr) {
    int fore = attr & 0x0F, back = (attr >> 4) & 0x0F;
    Style s;
    switch (mode_) {
        case ColourMode::Full16:
        case ColourMode::Cube:
        case ColourMode::Direct: {
            if (fore == back) {
                s.blank = true;
                fore = back == 7 ? 0 : 7;
            }
            s.pair = PairFor(fore, back);
            if (mode_ == ColourMode::Full16 && fore == 15 && back == 7) s.attrs |= hotMark_;
            break;
        }
        case ColourMode::Eight: {
            // Bright foregrounds in bold; bright backgrounds fall back to dark.
            int fg = fore & 7, bg = back & 7;
            if (fore & 8) s.attrs |= A_BOLD;
            if (fore == 15 && back == 7) s.attrs |= hotMark_;
            if (fg == bg && !(fore & 8)) {
                s.blank = true;
                fg = bg == 7 ? 0 : 7;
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
        mvwaddch(stdscr, y, x, NCURSES_ACS(g.acs) | s.attrs | COLOR_PAIR(s.pair));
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
    HidePicture();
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
    // Each line word-wrapped further only on a very narrow terminal; the
    // way out stands on a line of its own, below the size.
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
    lines.push_back("");
    lines.push_back("Esc beendet das Programm.");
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

void CursesTerminal::Sleep(int ms) {
    if (!closed_ && !suspended_) ::doupdate();
    if (ms > 0) ::napms(ms);
}

void CursesTerminal::Suspend() {
    if (closed_ || suspended_) return;
    tty::SetActive(false);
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
    decoder_ = KeyDecoder(keySetup_);
    tty::SetActive(true);
    tooSmall_ = !FitsNow();
    FullRedraw();
}

PictureSupport CursesTerminal::Pictures() const {
    if (!wantPictures_ || closed_ || suspended_) return {};
    if (!probed_) {
        probed_ = true;
        pictureFacts_ = PictureFacts();
        pictureFacts_.colours = coloursForPictures_;
        if (coloursForPictures_ == 0) pictureFacts_.direct = false;
        if (rgbForPictures_) pictureFacts_.direct = true;
        pictureFacts_.utf8 = utf8_;
    }
    GraphicsFacts f = pictureFacts_;
    // The cell size as it is now: a new font size changes it.
    struct winsize ws = {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_col > 0 &&
        ws.ws_ypixel > 0 && ws.ws_row > 0) {
        f.cellWidth = ws.ws_xpixel / ws.ws_col;
        f.cellHeight = ws.ws_ypixel / ws.ws_row;
    }
    return ChooseGraphics(f);
}

void CursesTerminal::ShowPicture(const PictureOutput& pic) {
    HidePicture();
    if (closed_ || suspended_ || tooSmall_ || pic.kind == PictureKind::None) return;
    const char* cup = Cap("cup");
    if (!cup) return;
    bool tmux = Pictures().tmux;
    std::string out;
    if (pic.kind == PictureKind::Symbols) {
        bool direct = Pictures().direct;
        const char* setaf = Cap("setaf");
        const char* setab = Cap("setab");
        for (int y = 0; y < pic.rows; ++y) {
            AppendCap(out, ::tiparm(cup, pic.row - 1 + y, pic.col - 1));
            for (int x = 0; x < pic.cols; ++x) {
                const PictureCell& c = pic.cells[static_cast<std::size_t>(y) * pic.cols + x];
                if (direct || !setaf || !setab) {
                    char sgr[64];
                    std::snprintf(sgr, sizeof sgr, "\033[38;2;%u;%u;%u;48;2;%u;%u;%um",
                                  c.fore >> 16, (c.fore >> 8) & 0xFF, c.fore & 0xFF, c.back >> 16,
                                  (c.back >> 8) & 0xFF, c.back & 0xFF);
                    out += sgr;
                } else {
                    AppendCap(out, ::tiparm(setaf, c.foreIndex));
                    AppendCap(out, ::tiparm(setab, c.backIndex));
                }
                out += cp437::EncodeUtf8(c.ch);
            }
        }
        AppendCap(out, Cap("sgr0"));
    } else {
        AppendCap(out, ::tiparm(cup, pic.row - 1, pic.col - 1));
        out += tmux ? Passthrough(pic.bytes) : pic.bytes;
    }
    // The cursor back where the terminal library believes it is.
    int y = 0, x = 0;
    getyx(curscr, y, x);
    AppendCap(out, ::tiparm(cup, y, x));
    tty::WriteAll(out.data(), out.size());
    picture_ = pic;
    picture_.cells.clear();
    picture_.bytes.clear();
}

// The picture's cells are the text screen's again at the next flush: the
// terminal library draws those lines anew, whatever it believed they held.
void CursesTerminal::ForgetPictureCells() {
    for (int y = picture_.row; y < picture_.row + picture_.rows && y <= kRows; ++y)
        for (int x = picture_.col; x < picture_.col + picture_.cols && x <= kCols; ++x)
            shown_[(y - 1) * kCols + (x - 1)] = Cell{0, 0xFF};
    ::wredrawln(stdscr, picture_.row - 1, picture_.rows);
}

void CursesTerminal::HidePicture() {
    if (picture_.kind == PictureKind::None) return;
    if (picture_.kind == PictureKind::Kitty && !closed_ && !suspended_) {
        // Every placement and its data: kitty keeps pictures apart from the text.
        std::string del = "\033_Ga=d,d=A\033\\";
        if (Pictures().tmux) del = Passthrough(del);
        tty::WriteAll(del.data(), del.size());
    }
    ForgetPictureCells();
    picture_ = PictureOutput{};
}

// A CP437 character as the terminal's locale writes it outside ncurses.
std::string CursesTerminal::Encoded(uint8_t ch) const {
    if (utf8_) return cp437::EncodeUtf8(ch == 0 ? U' ' : cp437::kToUnicode[ch]);
    const Glyph& g = glyphs_[ch];
    char mb[MB_LEN_MAX];
    std::mbstate_t st{};
    std::size_t n = g.acs ? static_cast<std::size_t>(-1) : std::wcrtomb(mb, g.wc, &st);
    if (n == static_cast<std::size_t>(-1)) return std::string(1, g.ascii);
    return std::string(mb, n);
}

void CursesTerminal::SayOnMainScreen(std::string_view cp437Line) {
    if (closed_ || !suspended_) return;
    // Whatever the normal screen held before the program (an earlier print's
    // notice, say) would stand around the line otherwise.
    std::string out;
    AppendCap(out, Cap("clear"));
    for (char c : cp437Line) out += Encoded(static_cast<uint8_t>(c));
    out += '\n';
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

void CursesTerminal::Close(const Video* lastWords) {
    if (closed_) return;
    HidePicture();
    closed_ = true;
    if (!suspended_) {
        MouseOff();
        ::curs_set(1);
        ::endwin();
    }
    tty::SetActive(false);
    tty::RestoreShellModes();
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
            for (int col = 1; col <= end; ++col) out += Encoded(lastWords->At(col, row).ch);
            out += '\n';
            std::fputs(out.c_str(), stdout);
        }
        std::fflush(stdout);
    }
    ::delscreen(screen_);
    screen_ = nullptr;
    tty::RemoveSignalHandlers();
    g_open = false;
}

}  // namespace

namespace {

std::string g_error = "Das Terminal kann nicht benutzt werden.";

// Names in TERM of emulators of today whose entries a machine may lack; they
// all speak what xterm-256color describes.
constexpr std::string_view kModernEmulators[] = {
    "kitty", "foot", "alacritty", "wezterm", "ghostty",    "contour",     "rio",    "konsole",
    "gnome", "vte",  "iterm",     "tilix",   "terminator", "st-256color", "mintty", "putty",
};

}  // namespace

void AskForPictures() {
    g_wantPictures = true;
}

std::string TerminalError() {
    return g_error;
}

std::string FallbackTerm(std::string_view term, std::string_view colorterm,
                         const std::function<bool(const std::string&)>& exists) {
    bool modern = term.substr(0, 5) == "xterm" || colorterm == "truecolor" || colorterm == "24bit";
    for (std::string_view e : kModernEmulators)
        if (term.find(e) != std::string_view::npos) modern = true;
    std::vector<std::string> order;
    if (modern) order.push_back("xterm-256color");
    order.push_back("xterm");
    order.push_back("vt100");
    for (const std::string& name : order)
        if (exists(name)) return name;
    return {};
}

std::string RicherTerm(std::string_view term, int colours,
                       const std::function<const char*(const char*)>& env,
                       const std::function<bool(const std::string&)>& exists) {
    auto set = [&](const char* name) {
        const char* v = env(name);
        return v != nullptr && *v != '\0';
    };
    auto is = [&](const char* name, const char* value) {
        const char* v = env(name);
        return v != nullptr && strcasecmp(v, value) == 0;
    };
    if (colours < 8 || colours >= 256 || term.substr(0, 5) == "linux") return {};
    if (set("NO_COLOR") || is("KARTOTEK_COLORS", "ansi")) return {};
    bool direct = is("COLORTERM", "truecolor") || is("COLORTERM", "24bit");
    bool announced = false;
    for (const char* name : {"COLORTERM", "XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION",
                             "TERM_PROGRAM", "WT_SESSION"})
        if (set(name)) announced = true;
    if (!announced) return {};
    // The family: "xterm" of xterm, xterm-color and xterm-16color.
    std::string base(term);
    std::size_t dash = base.rfind('-');
    if (dash != std::string::npos && base.size() >= 5 &&
        base.compare(base.size() - 5, 5, "color") == 0)
        base.erase(dash);
    std::vector<std::string> order;
    if (direct) order.push_back(base + "-direct");
    order.push_back(base + "-256color");
    for (const std::string& name : order)
        if (name != term && exists(name)) return name;
    return {};
}

std::unique_ptr<Terminal> OpenCursesTerminal() {
    g_error = "Das Terminal kann nicht benutzt werden.";
    if (g_open) return nullptr;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
    UseTerminalLocale();
    bool utf8 = IsUtf8Locale();

    // The terminal type: TERM's entry, or the nearest one there is.
    const char* termEnv = std::getenv("TERM");
    std::string term = termEnv ? termEnv : "";
    std::string use = term;
    bool exists = false;
    if (!EntryDrives(term, &exists)) {
        const char* ct = std::getenv("COLORTERM");
        std::string fallback =
            exists ? std::string() : FallbackTerm(term, ct ? ct : "", [](const std::string& name) {
                bool there = false;
                return EntryDrives(name, &there);
            });
        if (fallback.empty()) {
            g_error = "Das Terminal kann nicht benutzt werden: der Terminaltyp TERM=\"" + term +
                      "\" kann keinen Bildschirm steuern.\nBitte einen anderen einstellen, zum "
                      "Beispiel: export TERM=xterm-256color";
            return nullptr;
        }
        std::fprintf(stderr, "Terminaltyp \"%s\" ist hier unbekannt; verwendet wird \"%s\".\n",
                     term.c_str(), fallback.c_str());
        use = fallback;
    }

    // A terminal that says it has more colours than TERM's entry gets them,
    // so that the screens show the colours they were drawn with.
    std::string richer = RicherTerm(
        use, EntryColours(use), [](const char* name) { return std::getenv(name); },
        [](const std::string& name) {
            bool there = false;
            return EntryDrives(name, &there);
        });
    if (!richer.empty()) use = richer;

    tty::SaveShellModes();
    tty::ClearSequences();
    tty::SetActive(false);
    // Ours before ncurses': it leaves alone what is already caught.
    tty::InstallSignalHandlers();
    tty::InstallSafetyNets();

    SCREEN* screen = ::newterm(use.c_str(), stdout, stdin);
    if (screen == nullptr) {
        tty::RemoveSignalHandlers();
        return nullptr;
    }
    ::set_term(screen);
    g_open = true;
    DecoderSetup keys;
    if (const char* kmous = Cap("kmous")) keys.mousePrefix = kmous;
    const char* name = ::termname();
    keys.linuxConsole = name && std::strncmp(name, "linux", 5) == 0;
    auto opened = std::make_unique<CursesTerminal>(screen, utf8, keys);
    opened->Setup();
    return opened;
}

}  // namespace scr
