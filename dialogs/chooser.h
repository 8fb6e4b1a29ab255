// The colour chooser ("Farbpalette").
#pragma once

namespace dlg {

void SetChooserColors(int fore, int back);
// Changes the pair in place; a foreground of 16 means cancelled.
void ChooseColors(int& foreground, int& background);

}  // namespace dlg
