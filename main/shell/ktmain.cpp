// KTMAIN: the main program.
#include "frame/program.h"
#include "main/shell/mainloop.h"

// Runs RunKtMain inside frame::RunProgram, unless AnswersVersion has already handled the command
// line.
int main(int argc, char** argv) {
    if (frame::AnswersVersion(argc, argv)) return 0;
    return frame::RunProgram([] { return kt::RunKtMain(); }, true, true);
}
