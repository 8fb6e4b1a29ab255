// The terminal renderer on ncursesw: draws the video memory at the top left
// of the terminal, reads keys and the mouse, and leaves the terminal in its
// normal modes on every way out (signal handlers included).
#pragma once

#include <memory>

#include "screen/terminal.h"

namespace scr {

// Opens the terminal (stdin/stdout); null when it cannot be used.
std::unique_ptr<Terminal> OpenCursesTerminal();

}  // namespace scr
