// Whether this machine has a terminfo entry, and whether it can drive a full
// screen, before the terminal library is set up with it.
#pragma once

#include <string>

namespace scr {

// True when the entry exists and can address the cursor; exists tells the
// two failures apart.
bool EntryDrives(const std::string& name, bool* exists);
// The number of colours the entry names (0 when none, or no such entry).
int EntryColours(const std::string& name);

}  // namespace scr
