// The print hand-off is still to come: it does nothing.
#include "main/shell/commands.h"

namespace kt {

void HandOffPrintJob(App&, int) {}

}  // namespace kt
