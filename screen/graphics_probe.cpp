/*
 * Decides how pictures reach the terminal, in two separate steps. QueryTerminal writes the
 * questions and collects the replies, which ParseAnswers turns into facts; ChooseGraphics then
 * weighs these against the environment and does no input or output itself. The caller can
 * therefore keep the facts and choose again later, for instance with a new cell size.
 */
#include "screen/graphics_probe.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace scr {

namespace {

bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

}  // namespace

PictureSupport ChooseGraphics(const GraphicsFacts& f) {
    PictureSupport s;
    s.cellWidth = f.cellWidth;
    s.cellHeight = f.cellHeight;
    s.direct = f.direct;
    std::string term = Lower(f.term), program = Lower(f.termProgram);
    // Terminals that draw block and sextant symbols themselves.
    s.sextants = Contains(term, "kitty") || Contains(term, "foot") ||
                 Contains(program, "wezterm") || Contains(program, "ghostty");
    // Symbols chosen automatically need UTF-8 and at least 256 colours; a choice by hand below
    // needs only UTF-8.
    bool symbols = f.utf8 && (f.direct || f.colours >= 256);
    std::string choice = Lower(f.choice);
    if (choice == "aus") return s;
    if (choice == "kitty" || choice == "sixel") {
        // A protocol chosen by hand is taken without any evidence from the terminal; inside a
        // multiplexer it is still marked for wrapping.
        s.kind = choice == "kitty" ? PictureKind::Kitty : PictureKind::Sixel;
        s.tmux = f.multiplexer;
        return s;
    }
    if (choice == "symbols") {
        if (f.utf8) s.kind = PictureKind::Symbols;
        return s;
    }
    if (f.multiplexer) {
        // Through the multiplexer only where it lets graphics pass, and only
        // to a terminal known to take them; its own answers are its own.
        if (f.passthrough && f.kittyWindow) {
            s.kind = PictureKind::Kitty;
            s.tmux = true;
        } else if (symbols) {
            s.kind = PictureKind::Symbols;
        }
        return s;
    }
    bool kittyByName = Contains(term, "kitty") || f.kittyWindow || Contains(program, "ghostty") ||
                       Contains(program, "wezterm");
    // Names count only when the device attributes went unanswered. A terminal with "kitty" in TERM
    // that answered them, but not the kitty query, goes on to sixel or symbols.
    if (f.kittyAnswered || (!f.answered && kittyByName))
        s.kind = PictureKind::Kitty;
    else if (f.sixelReported ||
             (!f.answered && (Contains(term, "foot") || Contains(term, "mlterm"))))
        s.kind = PictureKind::Sixel;
    else if (symbols)
        s.kind = PictureKind::Symbols;
    return s;
}

// Called again on the whole text after each read, so it must bear repeating. Facts found so far
// are set even when it returns false; true means that the device attributes are complete and
// nothing more is awaited.
bool ParseAnswers(const std::string& a, GraphicsFacts& f) {
    if (a.find("\033_Gi=31;OK") != std::string::npos) f.kittyAnswered = true;
    // Cell size: ESC [ 6 ; height ; width t
    if (std::size_t at = a.find("\033[6;"); at != std::string::npos) {
        // The reply gives the height first: "6;20;10t" means cells 10 wide and 20 high.
        int h = 0, w = 0;
        if (std::sscanf(a.c_str() + at, "\033[6;%d;%dt", &h, &w) == 2 && h > 0 && w > 0) {
            f.cellWidth = w;
            f.cellHeight = h;
        }
    }
    // Primary device attributes: ESC [ ? p1 ; p2 ; ... c
    std::size_t at = a.find("\033[?");
    while (at != std::string::npos) {
        std::size_t end = at + 3;
        while (end < a.size() && ((a[end] >= '0' && a[end] <= '9') || a[end] == ';')) ++end;
        if (end < a.size() && a[end] == 'c') {
            // Semicolons at both ends let 4 match only as a whole parameter: "62;4;22" becomes
            // ";62;4;22;" and matches, while "64" becomes ";64;" and does not.
            std::string params = ";" + a.substr(at + 3, end - at - 3) + ";";
            f.answered = true;
            if (params.find(";4;") != std::string::npos) f.sixelReported = true;
            return true;
        }
        // This one was cut short or was another kind of reply; a later one may still fit.
        at = a.find("\033[?", at + 1);
    }
    return false;
}

void QueryTerminal(int in, int out, int timeoutMs, bool askKitty, GraphicsFacts& f) {
    struct termios saved;
    if (::tcgetattr(in, &saved) != 0) return;
    struct termios raw = saved;
    // The replies end without a newline, so line mode would hold them back, and echo would print
    // them on the screen.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both at zero a read never blocks; the waiting is left to poll and its deadline.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(in, TCSANOW, &raw) != 0) return;
    // The kitty query, the cell size, and the device attributes last.
    std::string ask;
    if (askKitty) ask += "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\";
    // Replies come in the order asked, so the one to the widely supported attributes query shows
    // that the others have come or never will, and ends the wait early.
    ask += "\033[16t\033[c";
    std::size_t done = 0;
    while (done < ask.size()) {
        ssize_t n = ::write(out, ask.data() + done, ask.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole exchange, so replies trickling in cannot prolong it.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string answers;
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        struct pollfd p = {in, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[256];
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n <= 0) break;
        // A reply may be split between two reads, so the pieces are joined before parsing.
        answers.append(buf, static_cast<std::size_t>(n));
        if (ParseAnswers(answers, f)) break;
    }
    ::tcsetattr(in, TCSANOW, &saved);
}

}  // namespace scr
