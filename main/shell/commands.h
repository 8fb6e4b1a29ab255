// Every command the main loop dispatches to. Each subsystem folder defines its
// own; they take the program's state and return nothing.
#pragma once

#include "main/shell/app.h"
#include "printjob/printjob.h"

namespace kt {

// main/cards: card view and browsing
void ShowCard(App& app);
void ClearCardFields(App& app);
void ShowLastCard(App& app);
void NextCard(App& app);
void PreviousCard(App& app);
void FirstCard(App& app);
// main/cards: card commands
void NewCard(App& app);
void EditCurrentCard(App& app);
void DeleteCurrentCard(App& app);
void DuplicateCurrentCard(App& app);

// main/search
void SearchByField(App& app, int field);
void MarkCurrentCard(App& app);
void UnmarkCurrentCard(App& app);
void MarkByField(App& app, int field);
void UnmarkAll(App& app);
void NextMarkedCard(App& app);
void PreviousMarkedCard(App& app);
void ExportMarkedCards(App& app);

// main/database
void SelectDatabase(App& app);
void NewDatabase(App& app);
void ViewDirectory(App& app);
void DeleteDatabase(App& app);
void RenameOpenDatabase(App& app);
void ShowDatabaseInfo(App& app);
void RunShell(App& app);

// main/shell
void ConfigChoice(App& app, int choice);
void ShowHelp(App& app, int menu, int item, int fore, int back);
void HandOffPrintJob(App& app, printjob::Kind kind);
void ShowAboutBox(App& app);

}  // namespace kt
