// Search, marks and export still to come: each does nothing yet.
#include "main/shell/commands.h"

namespace kt {

void SearchByField(App&, int) {}
void MarkCurrentCard(App&) {}
void UnmarkCurrentCard(App&) {}
void MarkByField(App&, int) {}
void UnmarkAll(App&) {}
void NextMarkedCard(App&) {}
void PreviousMarkedCard(App&) {}
void ExportMarkedCards(App&) {}

}  // namespace kt
