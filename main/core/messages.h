// The message box every command answers with, and the test for an open
// database that most commands begin with.
#pragma once

#include <string_view>

#include "main/core/app.h"

namespace kt {

// The OK box in the message colours.
void Tell(const App& app, std::string_view text);

// The three wordings the commands use when no database is open.
enum class NoDatabase {
    Definiert,      // "Keine Datei definiert."
    DefiniertRuf,   // "Keine Datei definiert !" (new card)
    InBearbeitung,  // "Keine Datei in Bearbeitung." (duplicate, unmark all, print)
};

// True when a database is open; otherwise says so in the given wording.
bool DatabaseOpen(const App& app, NoDatabase wording = NoDatabase::Definiert);

}  // namespace kt
