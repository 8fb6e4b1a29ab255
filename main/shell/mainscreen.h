// The main screen, drawn once at start; later screens are saved and restored over it.
#pragma once

#include "main/core/app.h"

namespace kt {

void DrawMainScreen(const App& app);
// Row 1: " PX-KARTOTHEK 1.0" and blanks to column 80 in the title colours.
void WriteTitleLine(const App& app);

}  // namespace kt
