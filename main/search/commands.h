// The commands of the search folder: search by field, the marks and the
// export of marked cards.
#pragma once

#include "main/core/app.h"

namespace kt {

// Field 1-5 of the Suchen menu.
void SearchByField(App& app, int field);

void MarkCurrentCard(App& app);
void UnmarkCurrentCard(App& app);
// Field 1-4 of the Markieren menu's choices 3-6.
void MarkByField(App& app, int field);
// Clears every mark of the open database (the question is the caller's).
void UnmarkAll(App& app);
void NextMarkedCard(App& app);
void PreviousMarkedCard(App& app);

void ExportMarkedCards(App& app);

}  // namespace kt
