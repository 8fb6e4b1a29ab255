// The Datei menu's commands on whole databases.
#pragma once

#include "main/core/app.h"

namespace kt {

void SelectDatabase(App& app);
void NewDatabase(App& app);
void ViewDirectory(App& app);
void DeleteDatabase(App& app);
void RenameOpenDatabase(App& app);
void ShowDatabaseInfo(App& app);
void RunShell(App& app);

}  // namespace kt
