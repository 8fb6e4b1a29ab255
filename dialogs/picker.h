// The file picker: a framed window of directory entries to choose a file from.
#pragma once

#include <string>
#include <string_view>

#include "screen/video.h"

namespace dlg {

// Program start: ResetPicker and the mouse's horizontal threshold of 3 columns.
void InitPicker();
void ResetPicker();
// What PickFile gives when cancelled: the Esc character alone.
inline constexpr std::string_view kCancelled = "\x1b";

// Shows directory (CP437, "/"-separated; given back ending in "/") with mask
// in a window of the given colours (15 on 0 after ResetPicker on a monochrome
// screen); gives the chosen name, "" when the picker cannot start, or
// kCancelled.
std::string PickFile(std::string& directory, std::string_view mask, scr::ColorPair colours);

// Where a move key (cursor keys, mouse moves) takes the selection sel (1-based)
// on a page of n entries laid out row by row in a grid of columns x rows.
int PickerStep(int key, int sel, int n, int columns, int rows);

}  // namespace dlg
