// The terminal type used when TERM names an entry this machine lacks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "screen/curses_terminal.h"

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
        auto exists = [&](const std::string& name) { return c.have && c.have->count(name) > 0; };
        EXPECT_EQ(scr::FallbackTerm(c.term, c.colorterm, exists), c.want) << c.term;
    }
}
