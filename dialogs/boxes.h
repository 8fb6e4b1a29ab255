// Message, notice, info and yes/no boxes, drawn centred over the screen.
#pragma once

#include <string_view>

#include "screen/video.h"

namespace dlg {

enum class Layout { A, B };

// Each box is drawn in the colours it is given (the program passes its
// message-window pair, read afresh at every box).

// OK box: waits for a key or mouse button, then restores the screen.
void ShowMessage(scr::ColorPair colours, std::string_view text);
// Shows a line while work goes on; returns at once, the box stays.
void ShowNotice(scr::ColorPair colours, std::string_view text);
// Up to five lines above an OK button; grow = 1 opens it growing.
void ShowInfoBox(scr::ColorPair colours, std::string_view line1, std::string_view line2,
                 std::string_view line3, std::string_view line4, std::string_view line5, int grow);
// Yes/no question: answer 1 for yes, 0 for no.
void AskYesNo(scr::ColorPair colours, int& answer, std::string_view text, Layout layout);

}  // namespace dlg
