// Database commands still to come: each does nothing yet.
#include "main/shell/commands.h"

namespace kt {

void SelectDatabase(App&) {}
void NewDatabase(App&) {}
void ViewDirectory(App&) {}
void DeleteDatabase(App&) {}
void RenameOpenDatabase(App&) {}
void ShowDatabaseInfo(App&) {}
void RunShell(App&) {}

}  // namespace kt
