#include "screen/curses_terminal.h"

namespace scr {

// Placeholder until the ncursesw renderer lands.
std::unique_ptr<Terminal> OpenCursesTerminal() { return nullptr; }

}  // namespace scr
