// Copies the marked cards of the open database into a new database whose
// name the user types. The cards keep their order, are numbered anew from 0
// and are all marked there; the open database is only read.
#include "dialogs/boxes.h"
#include "dialogs/editors.h"
#include "host/host.h"
#include "main/core/messages.h"
#include "main/database/names.h"
#include "main/search/commands.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/database.h"
#include "text/cp437.h"

namespace kt {

void ExportMarkedCards(App& app) {
    if (!DatabaseOpen(app)) return;
    scr::RectBuffer screen;
    scr::SaveRect(1, 1, 80, 25, screen);
    dlg::EditResult r = AskForName(app, 29, "Name der neuen Datei", "");
    scr::RestoreRect(1, 1, 80, 25, screen);

    if (r.key == scr::kEsc) return;
    // Empty, a blank, or a name that would reach beyond a plain file of the
    // current directory (path signs, "..", wildcards).
    if (!IsSafeTypedName(r.text)) {
        Tell(app, "Ungültiger Name"_cp);
        return;
    }
    std::string target = TypedCardFileName(r.text);
    if (!host::FolderWritable(target)) {
        Tell(app, "Kein Schreibzugriff auf das Verzeichnis !");
        return;
    }
    // Creating the target empties its files before the source is read, so
    // the open database (or one sharing a file with it) is never the target.
    if (store::SharesAFile(app.WorkFile, target)) {
        Tell(app, "Die aktuelle Datei kann nicht überschrieben werden !"_cp);
        return;
    }
    // Asked whenever the card file is there, also when it fails to open: the
    // copy empties it.
    if (host::EntryExists(target) && !host::IsDirectory(target)) {
        int answer = 0;
        dlg::AskYesNo(app.Msgw, answer, " Die Datei existiert bereits ! Überschreiben ? "_cp,
                      dlg::Layout::A);
        if (answer != 1) return;
    }

    scr::SaveRect(1, 1, 80, 25, screen);
    dlg::ShowNotice(app.Msgw, "Datei wird erzeugt...");
    store::CopyMarked(app.WorkFile, target, scr::Tick);
    scr::RestoreRect(1, 1, 80, 25, screen);
    scr::WriteAt(78, 25, 0, 7, "   ");
}

}  // namespace kt
