// The design's colours on each kind of terminal: the nearest fixed entries of
// the 256-colour palette, the exact values in direct colour, the terminal's
// own ANSI colours on 16-colour terminals or when the user asks for them.
// The renderer runs on a pseudo-terminal; the test reads what it sent.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "screen/curses_terminal.h"
#include "screen/palette.h"
#include "screen/video.h"

using namespace scr;

TEST(Palette, TheNearestFixedEntriesKeepTheDesignsContrasts) {
    // Light grey #AAAAAA, white, blue #0000AA, cyan, yellow #FFFF55, black.
    EXPECT_EQ(Nearest256(kVgaRgb[7]), 248);   // #a8a8a8
    EXPECT_EQ(Nearest256(kVgaRgb[15]), 231);  // #ffffff
    EXPECT_EQ(Nearest256(kVgaRgb[1]), 19);    // #0000af
    EXPECT_EQ(Nearest256(kVgaRgb[3]), 37);    // #00afaf
    EXPECT_EQ(Nearest256(kVgaRgb[14]), 227);  // #ffff5f
    EXPECT_EQ(Nearest256(kVgaRgb[0]), 16);    // #000000
    for (int c = 0; c < 16; ++c) {
        uint32_t want = kVgaRgb[c], got = PaletteRgb(Nearest256(want));
        for (int shift : {0, 8, 16})
            EXPECT_LE(std::abs(static_cast<int>((want >> shift) & 0xFF) -
                               static_cast<int>((got >> shift) & 0xFF)),
                      10)
                << "colour " << c;
    }
}

TEST(Palette, TheModeFollowsTheTerminalAndTheUser) {
    struct Case {
        const char* what;
        ColourFacts facts;
        ColourMode want;
    };
    const Case cases[] = {
        {"256 colours", {256, 65536, false, false, false}, ColourMode::Cube},
        {"direct colour", {0x1000000, 65536, true, false, false}, ColourMode::Direct},
        {"16 colours", {16, 256, false, false, false}, ColourMode::Full16},
        {"8 colours", {8, 64, false, false, false}, ColourMode::Eight},
        {"none", {0, 0, false, false, false}, ColourMode::Mono},
        {"NO_COLOR", {256, 65536, false, true, false}, ColourMode::Mono},
        {"KARTOTEK_COLORS=ansi", {256, 65536, false, false, true}, ColourMode::Full16},
        {"ansi in direct colour", {0x1000000, 65536, true, false, true}, ColourMode::Full16},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseColourMode(c.facts), c.want) << c.what;
    EXPECT_EQ(ColourNumber(ColourMode::Full16, 7), 7);
    EXPECT_EQ(ColourNumber(ColourMode::Full16, 1), 4) << "DOS blue is ANSI 4";
    EXPECT_EQ(ColourNumber(ColourMode::Full16, 14), 11);
    EXPECT_EQ(ColourNumber(ColourMode::Direct, 7), 0xAAAAAA);
    // Below 8 a direct colour entry means the palette's colours: 0 its
    // black, 1 its red.
    EXPECT_GE(ColourNumber(ColourMode::Direct, 0), 8) << "would be a palette colour";
}

namespace {

// Runs the renderer on a pseudo-terminal with this environment, draws one
// cell in white on light grey (the menu bar's hot letters) and closes it;
// gives what it wrote.
std::string Rendered(const std::vector<std::pair<const char*, const char*>>& env) {
    int master = -1;
    struct winsize ws = {25, 80, 0, 0};
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return "forkpty failed";
    if (pid == 0) {
        for (const char* name : {"NO_COLOR", "KARTOTEK_COLORS", "COLORTERM", "XTERM_VERSION",
                                 "VTE_VERSION", "KONSOLE_VERSION", "TERM_PROGRAM", "WT_SESSION"})
            ::unsetenv(name);
        ::setenv("LANG", "C.UTF-8", 1);
        for (const auto& [name, value] : env) ::setenv(name, value, 1);
        auto term = OpenCursesTerminal();
        if (!term) ::_exit(3);
        Video v;
        v.At(1, 1) = Cell{'X', 0x7F};
        term->Present(v);
        term->Close(nullptr);
        ::_exit(0);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EIO once the child has gone
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "renderer failed";
    return out;
}

bool Has(const std::string& out, const std::string& sgr) {
    return out.find(sgr) != std::string::npos;
}

}  // namespace

TEST(Palette, TheSgrEachTerminalKindGets) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> env;
        std::vector<std::string> want;
        std::vector<std::string> never;
    };
    const Case cases[] = {
        {"xterm-256color: fixed palette entries",
         {{"TERM", "xterm-256color"}},
         {"38;5;231", "48;5;248"},
         {"\033[97", "\033[47"}},
        {"COLORTERM=truecolor on a 256-colour entry",
         {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
         {"38;5;231", "48;5;248"},
         {}},
        {"xterm-direct: the exact values",
         {{"TERM", "xterm-direct"}},
         {"38:2::255:255:255", "48:2::170:170:170"},
         {"38;5;"}},
        // The terminal's own colours: white on light grey (the hot letters)
        // underlined, as a theme's grey may be white.
        {"KARTOTEK_COLORS=ansi: the terminal's own colours",
         {{"TERM", "xterm-256color"}, {"KARTOTEK_COLORS", "ansi"}},
         {"\033[97", "47m", "\033[0;4m"},
         {"38;5;", "48;5;"}},
        {"16 colours as before",
         {{"TERM", "xterm-16color"}},
         {"\033[97", "47m", "\033[0;4m"},
         {"38;5;"}},
        {"8 colours: bright in bold",
         {{"TERM", "xterm"}},
         {"37m", "47m", "\033[0;1;4m"},
         {"38;5;"}},
        // TERM says 8 colours, the terminal says more.
        {"xterm, XTERM_VERSION",
         {{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}},
         {"38;5;231", "48;5;248"},
         {"\033[0;1;4m", "\033[0;4m"}},
        {"xterm, VTE_VERSION",
         {{"TERM", "xterm"}, {"VTE_VERSION", "7006"}},
         {"38;5;231", "48;5;248"},
         {";4m"}},
        {"xterm, KONSOLE_VERSION",
         {{"TERM", "xterm"}, {"KONSOLE_VERSION", "230805"}},
         {"38;5;231", "48;5;248"},
         {";4m"}},
        {"xterm, TERM_PROGRAM",
         {{"TERM", "xterm"}, {"TERM_PROGRAM", "tmux"}},
         {"38;5;231", "48;5;248"},
         {";4m"}},
        {"xterm, WT_SESSION",
         {{"TERM", "xterm"}, {"WT_SESSION", "1d3e"}},
         {"38;5;231", "48;5;248"},
         {";4m"}},
        {"xterm, COLORTERM=truecolor",
         {{"TERM", "xterm"}, {"COLORTERM", "truecolor"}},
         {"38:2::255:255:255", "48:2::170:170:170"},
         {"38;5;", ";4m"}},
        {"xterm, COLORTERM=truecolor, KARTOTEK_COLORS=ansi",
         {{"TERM", "xterm"}, {"COLORTERM", "truecolor"}, {"KARTOTEK_COLORS", "ansi"}},
         {"37m", "47m", "\033[0;1;4m"},
         {"38;5;", "38:2:"}},
        {"the console keeps its palette",
         {{"TERM", "linux"}, {"COLORTERM", "truecolor"}},
         {"47m"},
         {"38;5;", "38:2:"}},
    };
    for (const Case& c : cases) {
        std::string out = Rendered(c.env);
        for (const std::string& s : c.want) EXPECT_TRUE(Has(out, s)) << c.what << ": no " << s;
        for (const std::string& s : c.never) EXPECT_FALSE(Has(out, s)) << c.what << ": " << s;
    }
}
