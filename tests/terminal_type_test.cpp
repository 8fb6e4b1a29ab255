// The terminal type used when TERM names an entry this machine lacks.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "screen/curses_terminal.h"

// Table-driven checks of two choices of terminal entry, both made from plain strings. Each case
// passes its terminal name and colour hints to the function under test, with a lambda that answers
// which entries exist, so the result does not depend on the entries of the machine running the
// tests. FallbackTerm gets COLORTERM as a string, while RicherTerm looks variables up through a
// second lambda. In both tables an empty result means that no other entry is chosen.
TEST(TerminalType, FallsBackToTheNearestEntryThatExists) {
    const std::set<std::string> all = {"xterm-256color", "xterm", "vt100"};
    const std::set<std::string> old = {"xterm", "vt100"};
    const std::set<std::string> bare = {"vt100"};
    struct Case {
        const char* term;
        const char* colorterm;
        const std::set<std::string>* have;
        const char* want;
    };
    // The same name is tried against shrinking sets: "foot" gives xterm-256color from all, vt100
    // from bare and nothing without a set. An unknown "someterm" gets the 256-colour entry only
    // with a COLORTERM of truecolor or 24bit; otherwise plain xterm wins although the richer entry
    // exists.
    const Case cases[] = {
        {"xterm-kitty", "", &all, "xterm-256color"},
        {"foot", "", &all, "xterm-256color"},
        {"alacritty", "", &all, "xterm-256color"},
        {"wezterm", "", &all, "xterm-256color"},
        {"xterm-ghostty", "", &all, "xterm-256color"},
        {"xterm-new-thing", "", &all, "xterm-256color"},
        {"someterm", "truecolor", &all, "xterm-256color"},
        {"someterm", "24bit", &all, "xterm-256color"},
        {"someterm", "", &all, "xterm"},
        {"xterm-kitty", "", &old, "xterm"},
        {"foot", "", &bare, "vt100"},
        {"foot", "", nullptr, ""},
    };
    for (const Case& c : cases) {
        // A null set stands for a machine with none of the entries, so the pointer is tested
        // before count.
        auto exists = [&](const std::string& name) { return c.have && c.have->count(name) > 0; };
        EXPECT_EQ(scr::FallbackTerm(c.term, c.colorterm, exists), c.want) << c.term;
    }
}

// TERM says 8 or 16 colours, the terminal's environment says more: its
// family's 256-colour or direct-colour entry, where this machine has it.
TEST(TerminalType, RicherEntryWhereTheTerminalAnnouncesMoreColours) {
    // The gaps matter: without a screen-direct, "screen" with truecolor settles for
    // screen-256color.
    const std::set<std::string> have = {
        "xterm",           "xterm-256color", "xterm-direct",  "screen",
        "screen-256color", "linux",          "linux-16color", "rxvt"};
    struct Case {
        const char* term;
        int colours;
        std::map<std::string, std::string> env;
        const char* want;
    };
    const Case cases[] = {
        {"xterm", 8, {}, ""},
        {"xterm", 8, {{"XTERM_VERSION", "XTerm(379)"}}, "xterm-256color"},
        {"xterm", 8, {{"VTE_VERSION", "7006"}}, "xterm-256color"},
        {"xterm", 8, {{"KONSOLE_VERSION", "230805"}}, "xterm-256color"},
        {"xterm", 8, {{"TERM_PROGRAM", "tmux"}}, "xterm-256color"},
        {"xterm", 8, {{"WT_SESSION", "1d3e"}}, "xterm-256color"},
        {"xterm", 8, {{"COLORTERM", "truecolor"}}, "xterm-direct"},
        {"xterm", 8, {{"COLORTERM", "24BIT"}}, "xterm-direct"},
        {"xterm", 8, {{"COLORTERM", "yes"}}, "xterm-256color"},
        {"xterm-color", 8, {{"XTERM_VERSION", "XTerm(379)"}}, "xterm-256color"},
        {"xterm-16color", 16, {{"COLORTERM", "truecolor"}}, "xterm-direct"},
        {"screen", 8, {{"TERM_PROGRAM", "tmux"}, {"COLORTERM", "truecolor"}}, "screen-256color"},
        {"rxvt", 8, {{"COLORTERM", "truecolor"}}, ""},  // no richer entry here
        {"xterm", 8, {{"XTERM_VERSION", ""}}, ""},      // empty says nothing
        {"xterm-256color", 256, {{"COLORTERM", "truecolor"}}, ""},
        {"vt100", 0, {{"XTERM_VERSION", "XTerm(379)"}}, ""},
        {"linux", 8, {{"COLORTERM", "truecolor"}}, ""},  // the console's palette is VGA already
        {"linux-16color", 16, {{"TERM_PROGRAM", "x"}}, ""},
        {"xterm", 8, {{"COLORTERM", "truecolor"}, {"KARTOTEK_COLORS", "ANSI"}}, ""},
        {"xterm", 8, {{"XTERM_VERSION", "XTerm(379)"}, {"NO_COLOR", "1"}}, ""},
        {"xterm", 8, {{"XTERM_VERSION", "XTerm(379)"}, {"NO_COLOR", ""}}, "xterm-256color"},
    };
    for (const Case& c : cases) {
        // Like getenv, this gives null for an unset variable but a pointer to "" for an empty one.
        // The pointer belongs to the case's map, which outlives the call.
        auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        auto exists = [&](const std::string& name) { return have.count(name) > 0; };
        // Many cases share the name "xterm", so a failure also prints the environment to tell them
        // apart.
        std::string env_text;
        for (const auto& [k, v] : c.env) env_text += k + "=" + v + " ";
        EXPECT_EQ(scr::RicherTerm(c.term, c.colours, env, exists), c.want)
            << c.term << " " << env_text;
    }
}
