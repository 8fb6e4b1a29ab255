// The standard streams of a command-line program: whether one is a terminal,
// and how wide that terminal is.
#pragma once

namespace host {

enum class Stream { Out = 1, Err = 2 };

bool IsTerminal(Stream s);
// Columns of the terminal behind the stream; 0 when it is none or does not say.
int TerminalColumns(Stream s);

}  // namespace host
