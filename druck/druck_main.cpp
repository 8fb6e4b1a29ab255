// DRUCK: the print program, started by the print batch "tmp.bat".
#include "druck/druck.h"
#include "druck/lazy_terminal.h"
#include "frame/program.h"
#include "host/host.h"
#include "screen/curses_terminal.h"

int main(int argc, char** argv) {
    if (frame::AnswersVersion(argc, argv)) return 0;
    // Nothing is drawn at start: the terminal opens only for a box.
    druck::LazyTerminal term([] { return scr::OpenCursesTerminal(); });
    druck::SetAfterBox([&term] { term.Release(); });
    // Esc while the printer takes nothing cancels the print.
    druck::SetCancelCheck([&term] { return term.EscTyped(); });
    try {
        return frame::RunWithTerminal(
            term, [] { return druck::RunDruck(); }, false);
    } catch (const host::ProgramExit& e) {
        // No terminal for the error window either.
        return e.code;
    }
}
