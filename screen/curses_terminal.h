// The terminal renderer on ncursesw: draws the video memory at the top left
// of the terminal, reads keys and the mouse, and leaves the terminal in its
// normal modes on every way out (signal handlers included).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "screen/terminal.h"

namespace scr {

// Opens the terminal (stdin/stdout); null when it cannot be used. When TERM
// names an entry this machine lacks, the nearest one that exists is used,
// said once on standard error.
std::unique_ptr<Terminal> OpenCursesTerminal();

// The program shows pictures: the next OpenCursesTerminal finds out which
// kind the terminal takes (a moment's queries at start).
void AskForPictures();

// Why the last OpenCursesTerminal gave null, in German, for standard error.
std::string TerminalError();

// The entry to use in place of a missing one: xterm-256color for an xterm,
// a known emulator of today or a terminal that says it has direct colour,
// else xterm, else vt100, whichever exists first; empty when none does.
std::string FallbackTerm(std::string_view term, std::string_view colorterm,
                         const std::function<bool(const std::string&)>& exists);

// The entry to use in place of TERM's when that says 8 or 16 colours but the
// terminal announces more in its environment (COLORTERM, XTERM_VERSION,
// VTE_VERSION, KONSOLE_VERSION, TERM_PROGRAM, WT_SESSION): TERM's family
// with "-direct" when COLORTERM says truecolor or 24bit, else with
// "-256color", whichever exists; empty to keep TERM. The console (linux)
// keeps its own palette, and KARTOTEK_COLORS=ansi and NO_COLOR keep TERM.
std::string RicherTerm(std::string_view term, int colours,
                       const std::function<const char*(const char*)>& env,
                       const std::function<bool(const std::string&)>& exists);

}  // namespace scr
