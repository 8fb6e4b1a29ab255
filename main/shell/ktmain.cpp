// KTMAIN: the main program.
#include "frame/program.h"
#include "main/shell/mainloop.h"

int main() {
    return frame::RunProgram([] { return kt::RunKtMain(); }, true);
}
