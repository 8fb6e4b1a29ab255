// Start-up, main loop and end of the main program.
#pragma once

#include <string>

#include "main/core/app.h"
#include "main/shell/command_id.h"

namespace kt {

// Start-up steps up to the first screen: defaults, profile, main screen, card.
void StartUp(App& app);
// Runs what the menu bar gave: opens a pull-down menu and runs its choice,
// runs a bar key's command, shows the bar's help or asks to end; then sets
// BarItem. True when the end was confirmed.
bool Dispatch(App& app, Command command);
// Runs the code of one command (None and the bar's own commands: nothing).
void RunCommand(App& app, Command command);
// The loop until the end question is answered yes.
void MainLoop(App& app);
// Profile, left-over print files, the last words.
void EndProgram(App& app);
// The whole program; gives the exit code.
int RunKtMain();

}  // namespace kt
