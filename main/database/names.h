// Names the user types for a database (new database, rename, export of
// marked cards): the rule that turns them into a card-file name, and the test
// that keeps them inside the current directory.
#pragma once

#include <string>
#include <string_view>

#include "dialogs/editors.h"
#include "main/core/app.h"

namespace kt {

// False for a typed name the host cannot use safely as a plain file name in
// the current directory: empty or only blanks, a path sign ("/" or "\"), a
// parent reference (".."), a wildcard ("*" or "?"), a control
// character, no base name before the first "." (".X"). Callers answer false with "Ungültiger Name".
bool IsSafeTypedName(std::string_view text);

// The card-file name of a typed name: up to and including its first "." then
// "KTD", or the text + ".KTD" when it has no "." (AUTOS, AUTOS.X -> AUTOS.KTD).
std::string TypedCardFileName(std::string_view text);

// The one-line name dialog (new database, rename, export): a box at column
// boxCol, rows 10-14, with the prompt and an 8-wide editor starting from " ",
// and an optional hint on row 25. The caller saves and restores the screen.
dlg::EditResult AskForName(const App& app, int boxCol, std::string_view prompt,
                           std::string_view hint);

}  // namespace kt
