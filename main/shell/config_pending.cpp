// The Config choices and the help viewer are still to come: they do nothing.
#include "main/shell/commands.h"

namespace kt {

void ConfigChoice(App&, int) {}
void ShowHelp(App&, int, int, int, int) {}

}  // namespace kt
