// The subcommands of kartei. Each one lives in a file of its own and adds
// itself to the parser through one Add… function, listed once in kCommands;
// when the user chooses it, its callback leaves the work to run in `action`.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace kartei {

// Exit statuses: done and sound; problems found or rows refused; wrong use or
// a file error.
enum Exit : int { kOk = 0, kProblems = 1, kFailure = 2 };

using Action = std::function<int()>;
using AddCommand = void (*)(CLI::App& app, Action& action);

void AddCheck(CLI::App& app, Action& action);
void AddRepair(CLI::App& app, Action& action);
void AddExport(CLI::App& app, Action& action);
void AddImport(CLI::App& app, Action& action);
void AddList(CLI::App& app, Action& action);
void AddHtml(CLI::App& app, Action& action);

// Every command of kartei, in the order of the help text.
inline constexpr AddCommand kCommands[] = {AddCheck,  AddRepair, AddExport,
                                           AddImport, AddList,   AddHtml};

// The whole command line of kartei, defined once: the program parses with it,
// and its help, manual page and shell completion are written from it.
void BuildParser(CLI::App& app, Action& action);

// Runs the program on argv: parses, runs the chosen command and gives the exit
// status. Messages go to standard error.
int Main(int argc, const char* const* argv);

}  // namespace kartei
