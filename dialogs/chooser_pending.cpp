// The colour chooser is still to come: it cancels at once.
#include "dialogs/chooser.h"

namespace dlg {

void SetChooserColors(int, int) {}
void ChooseColors(int& foreground, int&) { foreground = 16; }

}  // namespace dlg
