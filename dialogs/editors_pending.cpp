// The line editors are still to come: they end at once with Esc.
#include "dialogs/editors.h"

namespace dlg {

EditResult EditText(int, int, int, std::string_view initial) { return {std::string(initial), 27}; }
EditResult EditNumber(int, int, int, std::string_view initial) { return {std::string(initial), 27}; }
void WriteFullLine(int, int, int, std::string_view) {}
bool GetInsertMode() { return false; }
void SetInsertMode(bool) {}

}  // namespace dlg
