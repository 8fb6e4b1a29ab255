// The terminal renderer on ncursesw: drawing and the program's modes.
//
// The video memory is drawn cell by cell at the top left of the terminal; a
// shadow copy of what the terminal shows keeps every flush down to the cells
// that changed. Input is read in curses_input.cpp. Every way out gives the
// terminal back in its normal modes (screen/tty_restore.h).
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "screen/curses_internal.h"
#include "screen/tty_restore.h"
#include "text/cp437.h"

namespace scr::curses {

// ---------------------------------------------------------------------------
// terminfo

const char* Cap(const char* name) {
    char* s = ::tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
    return s;
}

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

namespace {

// ---------------------------------------------------------------------------
// Colours

// Brightness of the DOS colours (the usual RGB values, weighted), for the
// monochrome rendering: the brighter of fore- and background decides whether
// a cell is drawn in reverse video.
constexpr int kLuma[16] = {0,  19,  100, 119, 51,  70,  101, 170,
                           85, 104, 185, 204, 135, 154, 236, 255};

}  // namespace

void CursesTerminal::Setup() {
    ::raw();  // Ctrl+C, Ctrl+Z, Ctrl+S are keys; no signals from the keyboard
    ::noecho();
    ::nonl();
    ::intrflush(stdscr, FALSE);
    ::keypad(stdscr, TRUE);
    ::meta(stdscr, TRUE);
    ::scrollok(stdscr, FALSE);
    ::idlok(stdscr, FALSE);
    SetUpKeys();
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
    TerminalClosed();
}

}  // namespace scr::curses
