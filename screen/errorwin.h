// The run-time error window: shows an unhandled error and waits for Enter or
// Esc; the caller then ends the program with the error number.
#pragma once

#include <string_view>

namespace scr {

// kind: "E/A-Fehler" or "Laufzeitfehler"; address: where it happened; text:
// the German description of the number. Restores the screen before returning.
void ShowErrorWindow(std::string_view kind, std::string_view address, int number,
                     std::string_view text);

}  // namespace scr
