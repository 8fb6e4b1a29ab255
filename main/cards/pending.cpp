// Card view and card commands still to come: each does nothing yet.
#include "main/shell/commands.h"

namespace kt {

void ShowCard(App&) {}
void ClearCardFields(App&) {}
void ShowLastCard(App&) {}
void NextCard(App&) {}
void PreviousCard(App&) {}
void FirstCard(App&) {}
void NewCard(App&) {}
void EditCurrentCard(App&) {}
void DeleteCurrentCard(App&) {}
void DuplicateCurrentCard(App&) {}

}  // namespace kt
