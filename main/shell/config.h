// The Config menu's choices and the about box.
#pragma once

#include "main/core/app.h"

namespace kt {

// Colour pairs 1-4, the shadow switch 5, the about box 6 (Config menu).
void ConfigChoice(App& app, int choice);
// The product and version lines in an info box.
void ShowAboutBox(App& app);

}  // namespace kt
