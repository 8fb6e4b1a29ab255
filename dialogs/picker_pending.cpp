// The file picker is still to come: it shows nothing and cancels.
#include <string>

#include "dialogs/picker.h"
#include "screen/terminal.h"

namespace dlg {

void InitPicker() {
    ResetPicker();
    scr::SetMouseThreshold(3);
}
void ResetPicker() {}
void SetPickerColors(int, int) {}
std::string PickFile(std::string&, std::string_view) { return std::string(1, '\x1b'); }

}  // namespace dlg
