// Shell commands still to come: the Config choices, the help viewer and the
// print hand-off. Each does nothing yet.
#include "main/shell/commands.h"

namespace kt {

void ConfigChoice(App&, int) {}
void ShowHelp(App&, int, int, int, int) {}
void HandOffPrintJob(App&, int) {}

}  // namespace kt
