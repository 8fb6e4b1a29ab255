// The single-line field editors of the card form and the one-line dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/video.h"

namespace dlg {

struct EditResult {
    std::string text;  // CP437
    uint8_t key;       // 13 Enter, 27 Esc, else the end key's second code
};

EditResult EditText(int col, int row, int width, std::string_view initial);
EditResult EditNumber(int col, int row, int width, std::string_view initial);
// Writes text centred in a row of 80 blanks.
void WriteFullLine(int row, scr::ColorPair colours, std::string_view text);

// The insert mode of EditText, kept between calls (false at program start).
bool GetInsertMode();
void SetInsertMode(bool on);

}  // namespace dlg
