// The write lock for the commands that change a database: only they wait for
// it, and the wait is one the user sees and may leave.
#pragma once

#include <optional>

#include "host/lock.h"
#include "main/core/app.h"
#include "main/shell/command_id.h"

namespace kt {

// True for the commands that write a database's files (cards, marks, count,
// or whole databases); browsing, searching, help and information only read.
bool WritesDatabase(Command command);

// The lock of the open database's folder for a writing command. Had at once,
// or after a box that names the program holding it and waits until it is
// free; nullopt when the user gave up with Esc, or when the holder is the
// program from whose OS shell this one was started (it waits for this one,
// so the lock would never come). A folder that cannot be opened gives an
// unheld lock: the command runs and meets its own error.
std::optional<host::FolderLock> LockForCommand(const App& app);

}  // namespace kt
