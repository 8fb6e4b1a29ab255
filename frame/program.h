// The top of each program: opens the terminal, runs the program's body, and
// turns an unhandled I/O error into the error window and its exit code.
#pragma once

#include <functional>

#include "screen/terminal.h"

namespace frame {

// Runs body with the terminal open and gives the exit code: body's result,
// the code of a ProgramExit, or the number of an unhandled DosError after the
// error window. The terminal is left in its normal modes in every case; with
// keepLastWords the screen's text above the cursor row stays visible after a
// regular end. With pictures the terminal is asked at start which pictures
// it can show.
int RunProgram(const std::function<int()>& body, bool keepLastWords, bool pictures = false);

// True (after printing the version line on standard output) when the only
// argument is --version; the programs take no other arguments.
bool AnswersVersion(int argc, const char* const* argv);

// The same with a given terminal (tests).
int RunWithTerminal(scr::Terminal& term, const std::function<int()>& body, bool keepLastWords);

}  // namespace frame
