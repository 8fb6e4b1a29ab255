// Start-up, main loop and end of the main program.
#pragma once

#include <string>

#include "main/shell/app.h"

namespace kt {

// Start-up steps up to the first screen: defaults, profile, main screen, card.
void StartUp(App& app);
// Runs the action of one MenuResult and sets BarItem; true when the loop is to end.
bool Dispatch(App& app, const std::string& result);
// The loop until the end question is answered yes.
void MainLoop(App& app);
// Profile, left-over print files, the last words.
void EndProgram(App& app);
// The whole program; gives the exit code.
int RunKtMain();

}  // namespace kt
