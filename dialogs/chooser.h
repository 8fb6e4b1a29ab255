// The colour chooser ("Farbpalette").
#pragma once

#include "screen/video.h"

namespace dlg {

// Changes the pair in place; a foreground of 16 means cancelled. The
// chooser's own window is drawn in win.
void ChooseColors(scr::ColorPair win, int& foreground, int& background);

}  // namespace dlg
