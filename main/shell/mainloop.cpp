#include "main/shell/mainloop.h"

#include <chrono>
#include <string>

#include "dialogs/boxes.h"
#include "dialogs/picker.h"
#include "host/host.h"
#include "main/cards/commands.h"
#include "main/core/access.h"
#include "main/core/messages.h"
#include "main/shell/actions.h"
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

void RunCommand(App& app, Command command) {
    const Action& a = ActionOf(command);
    if (a.route != Route::Runs) return;
    // A command that writes holds the write lock of the open database's
    // folder, so that kartei's repair or import never replaces files
    // under it; one that only reads never waits for it. The OS shell
    // holds it while it runs, when it is free: what is started there to
    // write this folder is told that this program holds it.
    std::optional<host::FolderLock> lock;
    if (a.lock == Lock::Write) {
        lock = LockForCommand(app);
        if (!lock) return;
    } else if (a.lock == Lock::IfFree) {
        lock = store::TryLockForWriting(app.WorkFile);
    }
    // Another program may have changed the database since the card was
    // shown: the command acts on the card as the files hold it now.
    if (a.card == CardUse::Synced) SyncWithFiles(app);
    a.run(app);
}

bool Dispatch(App& app, Command command) {
    switch (ActionOf(command).route) {
        case Route::Ends: {
            int answer = 0;
            dlg::AskYesNo(app.Msgw, answer, " Sie beenden \"PX-KARTOTHEK\" ? ", dlg::Layout::B);
            app.BarItem = 7;
            return answer == 1;
        }
        case Route::BarHelp:
            ShowHelp(app, BarEntries()[app.BarItem - 1].helpKey, app.Help);
            return false;
        case Route::OpensMenu: {
            const int menu = MenuOfCommand(command);
            RunCommand(app, PullDownMenu(app, menu));
            app.BarItem = menu;
            return false;
        }
        case Route::Nothing:
        case Route::Runs:
            break;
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
