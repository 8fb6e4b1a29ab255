// KTMAIN: the main program.
#include "host/program.h"
#include "main/shell/mainloop.h"

int main() { return host::RunProgram([] { return kt::RunKtMain(); }, true); }
