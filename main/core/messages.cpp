/*
 * Shows texts in a message box in the colours of app.Msgw. The test for an open database answers
 * through the same box, so a command that gets false can simply return.
 */
#include "main/core/messages.h"

#include "dialogs/boxes.h"

namespace kt {

void Tell(const App& app, std::string_view text) {
    dlg::ShowMessage(app.Msgw, text);
}

bool DatabaseOpen(const App& app, NoDatabase wording) {
    if (!app.WorkFile.empty()) return true;
    switch (wording) {
        case NoDatabase::Definiert:
            Tell(app, "Keine Datei definiert.");
            break;
        case NoDatabase::DefiniertRuf:
            Tell(app, "Keine Datei definiert !");
            break;
        case NoDatabase::InBearbeitung:
            Tell(app, "Keine Datei in Bearbeitung.");
            break;
    }
    return false;
}

}  // namespace kt
