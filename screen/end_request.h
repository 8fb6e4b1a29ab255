// Esc on the notice of a terminal too small for the screen: the terminal
// throws this out of its wait for input, and the top of each program ends
// the program as at its regular end.
#pragma once

namespace scr {

struct EndRequested {};

}  // namespace scr
