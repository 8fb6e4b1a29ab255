// Running another program with the terminal handed over to it: the command
// interpreter of the OS shell command.
#pragma once

#include <string>
#include <vector>

namespace host {

// The command interpreter: COMSPEC when set and not empty, else SHELL, else /bin/sh.
std::string CommandInterpreter();

// Runs program (looked up on PATH when it names no directory) with the given
// arguments and waits for it to end. Gives its exit status (128 + signal when
// a signal ended it), or -1 when it could not be started. No shell is put in
// between; the program inherits the terminal and the environment.
int RunAndWait(const std::string& program, const std::vector<std::string>& args = {});

}  // namespace host
