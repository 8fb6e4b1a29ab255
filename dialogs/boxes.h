// Message, notice, info and yes/no boxes, drawn centred over the screen.
#pragma once

#include <string_view>

namespace dlg {

enum class Layout { A, B };

void SetMessageColors(int fore, int back);
// OK box: waits for a key or mouse button, then restores the screen.
void ShowMessage(std::string_view text);
// Shows a line while work goes on; returns at once, the box stays.
void ShowNotice(std::string_view text);
// Up to five lines above an OK button; grow = 1 opens it growing.
void ShowInfoBox(std::string_view line1, std::string_view line2, std::string_view line3,
                 std::string_view line4, std::string_view line5, int grow);
void SetConfirmColors(int fore, int back);
// Yes/no question: answer 1 for yes, 0 for no.
void AskYesNo(int& answer, std::string_view text, Layout layout);

}  // namespace dlg
