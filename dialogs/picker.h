// The file picker: a framed window of directory entries to choose a file from.
#pragma once

#include <string>
#include <string_view>

namespace dlg {

// Program start: ResetPicker and the mouse's horizontal threshold of 3 columns.
void InitPicker();
void ResetPicker();
void SetPickerColors(int fore, int back);
// Shows directory (CP437, "/"-separated; given back ending in "/") with mask;
// gives the chosen name, "" when the picker cannot start, or "\x1b" when cancelled.
std::string PickFile(std::string& directory, std::string_view mask);

}  // namespace dlg
