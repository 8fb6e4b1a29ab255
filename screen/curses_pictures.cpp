// Pictures on the terminal: which kind it takes (asked when the first
// picture is wanted, never at start), and drawing one over the text screen
// and taking it away again.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "screen/curses_internal.h"
#include "screen/tty_restore.h"
#include "text/cp437.h"

namespace scr::curses {

namespace {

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

}  // namespace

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

}  // namespace scr::curses
