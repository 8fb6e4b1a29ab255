// The standard streams of a command-line program: whether one is a terminal,
// and how wide that terminal is; and Esc typed on it while a program waits
// without its screen.
#pragma once

namespace host {

enum class Stream { Out = 1, Err = 2 };

bool IsTerminal(Stream s);
// Columns of the terminal behind the stream; 0 when it is none or does not say.
int TerminalColumns(Stream s);

// Watches the terminal on standard input for Esc while a program waits with
// no screen of its own: meanwhile typed keys are read without echo (Ctrl+C
// still interrupts). The terminal gets its modes back at the end, and also
// when a signal ends the program. One at a time; nothing without a terminal.
class EscWatch {
  public:
    EscWatch();
    ~EscWatch();
    EscWatch(const EscWatch&) = delete;
    EscWatch& operator=(const EscWatch&) = delete;

    // True when Esc on its own (not the start of a key's sequence) has been
    // typed since the last call.
    bool Pressed();

  private:
    bool active_ = false;
};

}  // namespace host
