#include "main/shell/mainloop.h"

#include <chrono>
#include <string>

#include "dialogs/boxes.h"
#include "dialogs/picker.h"
#include "host/host.h"
#include "main/cards/commands.h"
#include "main/core/access.h"
#include "main/core/messages.h"
#include "main/database/commands.h"
#include "main/search/commands.h"
#include "main/shell/config.h"
#include "main/shell/handoff.h"
#include "main/shell/help.h"
#include "main/shell/mainscreen.h"
#include "main/shell/menus.h"
#include "main/shell/profile.h"
#include "main/shell/writelock.h"
#include "printjob/printjob.h"
#include "screen/end_request.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/database.h"
#include "store/lock.h"
#include "text/cp437.h"

namespace kt {

namespace {

// A card beyond the end of the database (it has become shorter since) opens
// on its last card; an empty one opens without a card.
void ClampToLastCard(App& app) {
    const store::DatabaseFiles files = store::FilesOf(app.WorkFile);
    // Missing files are ShowCard's to tell.
    if (!FileExists(files.card) || !FileExists(files.mark) || !FileExists(files.count)) return;
    int32_t last = store::ReadLastCard(app.WorkFile);
    if (app.CurrentCard > last) app.CurrentCard = last;
}

}  // namespace

void StartUp(App& app) {
    scr::ResetVideo();
    dlg::InitPicker();
    scr::SetCursor(scr::CursorShape::Hidden);
    SetDefaults(app, scr::VideoMode());
    ReadProfile(app);
    TakeCardOfLastPrint(app);
    // A command the last run did not finish (killed, or the power gone) is
    // finished or undone before anything is read.
    // Only under the write lock: what a running kartei builds looks just like
    // what a killed command left. A folder another program holds (ktmain
    // started from the shell of one) is read as it is; its writes wait for
    // this program's commands, which take the lock.
    // A change this program may not finish (a file of another user, say)
    // leaves the database to be shown as it stands, with a notice.
    store::journal::Unfinished left;
    store::RecoverBeforeReading("", std::chrono::seconds(5), &left);
    // Only a card file opens as a database (another file would be written over).
    const bool cardFile = IsCardFileName(app.WorkFile);
    if (cardFile) store::RecoverBeforeReading(app.WorkFile, std::chrono::seconds(5), &left);
    app.Monochrome = scr::VideoMode() == 7;
    DrawMainScreen(app);
    if (left) {
        std::string name = left.journal.substr(left.journal.rfind('/') + 1);
        dlg::ShowInfoBox(app.Msgw, " Eine Änderung der Datei blieb unvollendet:"_cp,
                         " " + name + " (" + host::DosErrorText(left.code) + ")",
                         " Die Datei wird gezeigt, wie sie ist."_cp,
                         " Abschließen kann sie \"kartei repair\" durch"_cp,
                         " den Eigentümer des Ordners."_cp, 0);
    }
    // A database that cannot be opened is told; then none is open, and the
    // commands say so.
    if (!app.WorkFile.empty()) {
        if (!cardFile) {
            CheckCardFileName(app, app.WorkFile);
            app.WorkFile.clear();
        } else if (FileProblem problem = CheckDatabase(app.WorkFile, Need::Read)) {
            TellProblem(app, problem, "Datei konnte nicht gefunden werden !");
            app.WorkFile.clear();
        }
    }
    if (!app.WorkFile.empty() && app.CurrentCard >= 0) {
        ClampToLastCard(app);
        if (app.CurrentCard >= 0) ShowCard(app);
    }
    app.BarItem = 1;
}

namespace {

using C = Command;

void UnmarkAllAsked(App& app) {
    if (!DatabaseOpen(app, NoDatabase::InBearbeitung)) return;
    int answer = 0;
    dlg::AskYesNo(app.Msgw, answer, " Die Funktion entfernt alle Markierungen ! Fortfahren ? ",
                  dlg::Layout::A);
    if (answer == 1) {
        UnmarkAll(app);
        ShowCard(app);
    }
}

// The code behind each command of the menus and the bar keys.
struct Action {
    Command command;
    void (*run)(App&);
};

const Action kActions[] = {
    {C::SelectDatabase, SelectDatabase},
    {C::NewDatabase, NewDatabase},
    {C::ViewDirectory, ViewDirectory},
    {C::DeleteDatabase, DeleteDatabase},
    // The card number goes back to 0 even when the rename was cancelled.
    {C::RenameDatabase, [](App& a) { RenameOpenDatabase(a), a.CurrentCard = 0; }},
    {C::DatabaseInfo, ShowDatabaseInfo},
    {C::OsShell, RunShell},

    {C::EditCard, EditCurrentCard},
    {C::NewCard, NewCard},
    {C::DeleteCard, DeleteCurrentCard},
    {C::DuplicateCard, DuplicateCurrentCard},

    {C::SearchModellNr, [](App& a) { SearchByField(a, 1); }},
    {C::SearchKennung, [](App& a) { SearchByField(a, 2); }},
    {C::SearchBezeichnung, [](App& a) { SearchByField(a, 3); }},
    {C::SearchHersteller, [](App& a) { SearchByField(a, 4); }},
    {C::SearchKatalogNr, [](App& a) { SearchByField(a, 5); }},
    {C::NextCard, NextCard},
    {C::PreviousCard, PreviousCard},
    {C::FirstCard, FirstCard},
    {C::LastCard, ShowLastCard},

    {C::MarkCard, MarkCurrentCard},
    {C::UnmarkCard, UnmarkCurrentCard},
    {C::MarkByModellNr, [](App& a) { MarkByField(a, 1); }},
    {C::MarkByKennung, [](App& a) { MarkByField(a, 2); }},
    {C::MarkByBezeichnung, [](App& a) { MarkByField(a, 3); }},
    {C::MarkByHersteller, [](App& a) { MarkByField(a, 4); }},
    {C::UnmarkAll, UnmarkAllAsked},
    {C::NextMarkedCard, NextMarkedCard},
    {C::PreviousMarkedCard, PreviousMarkedCard},
    {C::ExportMarked, ExportMarkedCards},

    {C::PrintCard, [](App& a) { HandOffPrintJob(a, printjob::Kind::CurrentCard); }},
    {C::PrintAllCards, [](App& a) { HandOffPrintJob(a, printjob::Kind::AllCards); }},
    {C::PrintMarkedCards, [](App& a) { HandOffPrintJob(a, printjob::Kind::MarkedCards); }},
    {C::PrintTitleList, [](App& a) { HandOffPrintJob(a, printjob::Kind::TitleList); }},
    {C::PrintMarkedTitleList, [](App& a) { HandOffPrintJob(a, printjob::Kind::MarkedTitleList); }},

    {C::MenuColours, [](App& a) { ConfigChoice(a, 1); }},
    {C::MessageColours, [](App& a) { ConfigChoice(a, 2); }},
    {C::TitleColours, [](App& a) { ConfigChoice(a, 3); }},
    {C::HelpColours, [](App& a) { ConfigChoice(a, 4); }},
    {C::ToggleShadow, [](App& a) { ConfigChoice(a, 5); }},
    {C::About, ShowAboutBox},
    {C::ShowPictures, ShowPictures},
};

}  // namespace

namespace {

// Commands that need nothing of the open database.
bool LeavesTheCardAlone(Command command) {
    switch (command) {
        case C::None:
        case C::SelectDatabase:
        case C::NewDatabase:
        case C::ViewDirectory:
        case C::DeleteDatabase:
        case C::OsShell:
        case C::MenuColours:
        case C::MessageColours:
        case C::TitleColours:
        case C::HelpColours:
        case C::ToggleShadow:
        case C::About:
            return true;
        default:
            return false;
    }
}

}  // namespace

void RunCommand(App& app, Command command) {
    for (const Action& a : kActions) {
        if (a.command != command) continue;
        // A command that writes holds the write lock of the open database's
        // folder, so that kartei's repair or import never replaces files
        // under it; one that only reads never waits for it. The OS shell
        // holds it while it runs, when it is free: what is started there to
        // write this folder is told that this program holds it.
        std::optional<host::FolderLock> lock;
        if (WritesDatabase(command)) {
            lock = LockForCommand(app);
            if (!lock) return;
        } else if (command == C::OsShell) {
            lock = store::TryLockForWriting(app.WorkFile);
        }
        // Another program may have changed the database since the card was
        // shown: the command acts on the card as the files hold it now.
        if (!LeavesTheCardAlone(command)) SyncWithFiles(app);
        return a.run(app);
    }
}

bool Dispatch(App& app, Command command) {
    if (command == C::End) {
        int answer = 0;
        dlg::AskYesNo(app.Msgw, answer, " Sie beenden \"PX-KARTOTHEK\" ? ", dlg::Layout::B);
        app.BarItem = 7;
        return answer == 1;
    }
    if (command == C::BarHelp) {
        ShowHelp(app, BarEntries()[app.BarItem - 1].helpKey, app.Help);
        return false;
    }
    if (int menu = MenuOfCommand(command)) {
        RunCommand(app, PullDownMenu(app, menu));
        app.BarItem = menu;
        return false;
    }
    int32_t before = app.CurrentCard;
    RunCommand(app, command);
    for (const BarKey& key : BarKeys())
        if (key.command == command && key.barItem != 0 &&
            (!key.onlyIfCardMoves || app.CurrentCard != before)) {
            app.BarItem = key.barItem;
            break;
        }
    return false;
}

void MainLoop(App& app) {
    for (;;) {
        if (Dispatch(app, MenuBar(app))) break;
    }
}

void EndProgram(App& app) {
    scr::RectBuffer saved;
    scr::SaveRect(1, 1, 80, 25, saved);
    dlg::ShowNotice(app.Msgw, "Erstelle Profildatei...");
    WriteProfile(app);
    scr::RestoreRect(1, 1, 80, 25, saved);
    // The print files go whenever they are there, also when they fail to
    // open: a "tmp.bat" left behind would make the start script print again.
    for (std::string_view name : {printjob::kBatchFileName, printjob::kJobFileName})
        if (host::EntryExists(name) && !host::IsDirectory(name)) host::DeleteFile(name);
    scr::SetTextAttr(scr::Attr(7, 0));
    scr::ClrScr();
    scr::GotoXY(57, 23);
    scr::WriteText("bis zum nächsten Mal..."_cp);
    scr::GotoXY(1, 24);
}

int RunKtMain() {
    App app;
    try {
        StartUp(app);
        MainLoop(app);
    } catch (const scr::EndRequested&) {
        // Esc on the notice of a too small terminal, wherever the program
        // waited: the command it was in is left as Esc would leave it, and
        // the program ends as after "Ende".
    }
    EndProgram(app);
    return 0;
}

}  // namespace kt
