// The Datei menu's commands on whole databases: choose, create, view a
// directory, delete, rename, information, and the OS shell.
#include "store/database.h"

#include <array>
#include <string>

#include "dialogs/boxes.h"
#include "dialogs/editors.h"
#include "dialogs/picker.h"
#include "host/host.h"
#include "host/process.h"
#include "main/cards/cardview.h"
#include "main/cards/commands.h"
#include "main/core/access.h"
#include "main/core/legend.h"
#include "main/core/messages.h"
#include "main/database/commands.h"
#include "main/database/names.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace kt {

namespace {

bool Ask(App& app, std::string_view text) {
    int answer = 0;
    dlg::AskYesNo(app.Msgw, answer, text, dlg::Layout::A);
    return answer == 1;
}

void Title(App& app, int blankCol, int blanks, int col, std::string_view title) {
    scr::WriteAt(blankCol, 1, app.Tit, std::string(blanks, ' '));
    scr::WriteAt(col, 1, app.Tit, title);
}

// Row 25 while the file picker runs.
void PickerLegend(App& app) {
    scr::WriteAt(1, 25, 0, 7, std::string(80, ' '));
    scr::WriteAt(1, 25, app.Tit, kEnterKey);
    scr::WriteAt(16, 25, app.Tit, " Esc ");
    scr::WriteAt(45, 25, app.Tit, kArrowKeys);
    scr::WriteAt(6, 25, app.Frame(), "=Wählen"_cp);
    scr::WriteAt(21, 25, app.Frame(), "=Abbruch");
    scr::WriteAt(50, 25, app.Frame(), "=Bewegen");
}

// The picker over the main screen with a title and the legend; the screen
// comes back afterwards. Gives the picker's result.
std::string PickWithTitle(App& app, int titleCol, std::string_view title, std::string_view mask) {
    dlg::ResetPicker();
    std::string directory = host::CurrentDir();
    scr::PushScreen(1, 1, 80, 25);
    Title(app, 35, 9, titleCol, title);
    PickerLegend(app);
    std::string name = dlg::PickFile(directory, mask, app.Msgw);
    scr::PopScreen();
    return name;
}

bool IsBlankName(const std::string& text) {
    return text.empty() || text == " ";
}

bool IsPlainFile(std::string_view name) {
    return host::EntryExists(name) && !host::IsDirectory(name);
}

// The three files of a database: card, mark and count file, in rename order.
std::array<std::string, 3> DatabaseFiles(std::string_view cardFile) {
    store::DatabaseFiles f = store::FilesOf(cardFile);
    return {f.card, f.mark, f.count};
}

}  // namespace

void SelectDatabase(App& app) {
    std::string name = PickWithTitle(app, 32, "DATEI AUSWÄHLEN"_cp, "*.KTD");
    if (name.empty() || name == dlg::kCancelled) return;
    // Once the picker has stepped into a folder it lists every file; only a
    // card file opens as a database (any other would be written over).
    if (!CheckCardFileName(app, name)) return;
    // This program holds the lock of the open database's folder; a database
    // elsewhere is recovered only under the lock of its own.
    store::RecoverBeforeReading(name);
    // A database that cannot be opened leaves the one that was open.
    if (FileProblem problem = CheckDatabase(name, Need::Read)) {
        TellProblem(app, problem, "Datei konnte nicht gefunden werden !");
        return;
    }
    app.WorkFile = name;
    app.CurrentCard = 0;
    ShowCard(app);
}

void ViewDirectory(App& app) {
    PickWithTitle(app, 35, "DIRECTORY", "*.*");
}

void NewDatabase(App& app) {
    scr::RectBuffer saved;
    scr::SaveRect(1, 1, 80, 25, saved);
    Title(app, 35, 11, 31, " NEUE DATEI ANLEGEN ");
    dlg::EditResult r = AskForName(
        app, 28, "Name der neuen Datei:", "Bitte geben Sie den Namen der neuen Datei ein");
    scr::RestoreRect(1, 1, 80, 25, saved);
    if (r.key == scr::kEsc) return;
    if (IsBlankName(r.text) || !IsSafeTypedName(r.text)) {
        Tell(app, "Ungültiger Name"_cp);
        return;
    }
    std::string cardFile = TypedCardFileName(r.text);
    if (!host::FolderWritable(cardFile)) {
        TellProblem(app, {FileProblem::FolderNotWritable, cardFile}, "");
        return;
    }
    // "Nein" keeps the database that is open now. Asked whenever the card file
    // is there, also when it fails to open: it is emptied by the first card.
    if (IsPlainFile(cardFile) && !Ask(app, " Die Datei existiert bereits ! Überschreiben ? "_cp))
        return;
    store::CreateEmpty(cardFile);
    app.WorkFile = cardFile;

    DrawMarkState(app, false);
    ClearCardFields(app);
    DrawPositionBar(app, 17);
    dlg::ShowInfoBox(app.Msgw, "               ACHTUNG !",
                     "Die Datei hat noch keine  Datensätze. Sie"_cp,
                     "müssen daher jetzt einen Datensatz einge-"_cp,
                     "ben, um weiterarbeiten zu können."_cp, "", 0);
    NewCard(app);
}

void DeleteDatabase(App& app) {
    dlg::ResetPicker();
    std::string directory = host::CurrentDir();
    scr::PushScreen(1, 1, 80, 25);
    Title(app, 35, 9, 32, " DATEI LÖSCHEN"_cp);
    PickerLegend(app);
    std::string name = dlg::PickFile(directory, "*.KTD", app.Msgw);
    scr::PopScreen();
    if (name.empty() || name == dlg::kCancelled) return;
    if (!CheckCardFileName(app, name)) return;

    // The open database is never deleted, nor one sharing a file with it
    // (A.B.KTD and A.KTD share A.DAT and A.MAR).
    if (!app.WorkFile.empty()) {
        auto chosen = DatabaseFiles(name), open = DatabaseFiles(app.WorkFile);
        for (int i = 0; i < 3; ++i) {
            if (host::SameFileOrName(chosen[i], open[i])) {
                scr::Beep();
                Tell(app, "Die aktuelle Datei kann nicht gelöscht werden !"_cp);
                return;
            }
        }
    }
    if (!Ask(app, " Wollen Sie die Datei wirklich löschen ? "_cp)) return;
    // A database missing one of its files is left whole.
    for (const auto& f : DatabaseFiles(name)) {
        if (!IsPlainFile(f)) {
            Tell(app, "Datei konnte nicht gefunden werden.");
            return;
        }
    }
    store::DeleteDatabase(name);
    Tell(app, "Datei wurde gelöscht !"_cp);
}

void RenameOpenDatabase(App& app) {
    if (!DatabaseOpen(app)) return;
    scr::RectBuffer saved;
    scr::SaveRect(1, 1, 80, 25, saved);
    Title(app, 35, 9, 32, " DATEI UMBENENNEN ");
    dlg::EditResult r = AskForName(app, 29, "Neuer Name der Datei", "");
    scr::RestoreRect(1, 1, 80, 25, saved);
    if (r.key == scr::kEsc || IsBlankName(r.text)) return;
    if (!IsSafeTypedName(r.text)) {
        Tell(app, "Ungültiger Name"_cp);
        return;
    }
    auto from = DatabaseFiles(app.WorkFile);
    auto to = DatabaseFiles(TypedCardFileName(r.text));
    for (const auto& f : from) {
        if (!IsPlainFile(f)) {
            Tell(app, "Datei konnte nicht gefunden werden.");
            return;
        }
    }
    if (!host::FolderWritable(app.WorkFile)) {
        TellProblem(app, {FileProblem::FolderNotWritable, app.WorkFile}, "");
        return;
    }
    // A new name may only be free, or be the file's own name in another case.
    for (int i = 0; i < 3; ++i) {
        if (host::EntryExists(to[i]) && !host::SameFile(to[i], from[i])) {
            Tell(app, "Der neue Name ist bereits vergeben !");
            return;
        }
    }
    store::RenameDatabase(app.WorkFile, to[0]);
    app.WorkFile = to[0];
    ClearCardFields(app);
    app.CurrentCard = 0;
    ShowCard(app);
}

void ShowDatabaseInfo(App& app) {
    if (!DatabaseOpen(app)) return;
    // The date and the count are read from the card and count files; a
    // database missing one of them (after a change of directory, say) is
    // reported rather than ending the program.
    if (!IsPlainFile(app.WorkFile) || !IsPlainFile(store::FilesOf(app.WorkFile).count)) {
        Tell(app, "Datei konnte nicht gefunden werden.");
        return;
    }
    int fore = app.Frame().fore, back = app.Frame().back;
    scr::PushScreen(1, 1, 80, 25);
    scr::WriteAt(1, 25, app.Tit, kEnterKey);
    scr::WriteAt(6, 25, fore, back, "=Verlassen");
    int win = scr::WinCreate(22, 7, 36, 11);
    uint8_t attr = scr::Attr(fore, back);
    scr::WinSetColors(win, attr, attr, attr);
    scr::WinShadow(win);
    scr::WinAktivieren(win);
    scr::WinWrite(win, 8, 1, "DATEI-INFORMATIONEN");
    scr::WinWrite(win, 2, 2, std::string(32, "─"_cp[0]));
    // The name field ends at the window's frame; a longer name is cut to it.
    scr::WinWrite(win, 2, 3, "Name..............: " + CutName(app.WorkFile, 13));
    scr::WinWrite(win, 2, 4, "Letzte Bearbeitung:");
    scr::WinWrite(win, 2, 6, "Anzahl der Karten.:");
    scr::WinWrite(win, 2, 7, "max. Sollwert.....: 200.000");
    scr::WinWrite(win, 2, 8, "Neueinträge (z.Zt):"_cp);
    scr::WinWrite(win, 2, 9, "Max. Neueinträge..:"_cp);

    host::DateTime t = host::FileDateTime(app.WorkFile);
    scr::WriteAt(
        44, 11, fore, back,
        std::to_string(t.day) + "." + std::to_string(t.month) + "." + std::to_string(t.year));
    std::string count = std::to_string(static_cast<int64_t>(store::ReadLastCard(app.WorkFile)) + 1);
    if (count.size() < 6) count.insert(0, 6 - count.size(), ' ');
    scr::WriteAt(44, 13, fore, back, count);
    scr::WriteAt(44, 15, fore, back, std::to_string(host::DiskFree() / 1200));
    scr::WriteAt(44, 16, fore, back, std::to_string(host::DiskTotal() / 1200));

    for (;;) {
        int key = scr::GetKey();
        if (key == scr::kEnter || key == scr::kMouseLeftButton) break;
    }
    scr::WaitButtonsUp();
    scr::PopScreen();
    scr::WinClose(win);
}

void RunShell(App& app) {
    static constexpr auto kHint = "[Geben Sie \"EXIT\" ein um das Shell zu verlassen]"_cp;
    scr::PushScreen(1, 1, 80, 25);
    scr::ClearRect(1, 1, 80, 25, 7, 0);
    scr::WriteCentred(1, 0, 7, kHint);
    scr::SetCursor(scr::CursorShape::Underline);
    scr::Flush();
    scr::Term().Suspend();
    // The screen above is gone while the terminal is handed over; the hint
    // is said again on a cleared screen, where the shell shows its prompt.
    scr::Term().SayOnMainScreen(kHint);
    const std::string program = host::CommandInterpreter();
    const bool started = host::RunAndWait(program) != -1;
    scr::Term().Resume();
    scr::SetCursor(scr::CursorShape::Hidden);
    scr::PopScreen();
    // A shell that cannot be started would otherwise look like one that
    // ended at once.
    if (!started)
        Tell(app, "Programm konnte nicht gestartet werden: " +
                      CutName(cp437::NameFromHost(program), 36));
}

}  // namespace kt
