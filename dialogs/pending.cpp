// Dialogs that are still to come: the line editors, the colour chooser and
// the file picker. Each does nothing yet; its own source file replaces it.
#include <string>

#include "dialogs/chooser.h"
#include "dialogs/editors.h"
#include "dialogs/picker.h"
#include "screen/terminal.h"

namespace dlg {

// --- file picker (pending) ---
void InitPicker() {
    ResetPicker();
    scr::SetMouseThreshold(3);
}
void ResetPicker() {}
void SetPickerColors(int, int) {}
std::string PickFile(std::string&, std::string_view) { return std::string(1, '\x1b'); }

// --- line editors (pending) ---
EditResult EditText(int, int, int, std::string_view initial) { return {std::string(initial), 27}; }
EditResult EditNumber(int, int, int, std::string_view initial) { return {std::string(initial), 27}; }
void WriteFullLine(int, int, int, std::string_view) {}
bool GetInsertMode() { return false; }
void SetInsertMode(bool) {}

// --- colour chooser (pending) ---
void SetChooserColors(int, int) {}
void ChooseColors(int& foreground, int&) { foreground = 16; }

}  // namespace dlg
