#include "main/shell/mainloop.h"

#include "dialogs/boxes.h"
#include "dialogs/picker.h"
#include "host/host.h"
#include "main/shell/commands.h"
#include "main/shell/mainscreen.h"
#include "main/shell/menus.h"
#include "main/shell/profile.h"
#include "printjob/printjob.h"
#include "text/cp437.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/lock.h"

namespace kt {

void SetDefaults(App& app, int videoMode) {
    bool mono = videoMode == 7;
    app.HelpFore = 15;
    app.HelpBack = mono ? 0 : 3;
    app.MsgwFore = 15;
    app.MsgwBack = mono ? 0 : 3;
    app.MenuFore = 0;
    app.MenuBack = mono ? 7 : 3;
    app.TitFore = 0;
    app.TitBack = mono ? 7 : 3;
    app.Schatten = 1;
    app.WorkFile.clear();
    app.CurrentCard = 0;
}

bool FileExists(const std::string& name) { return host::FileExists(name); }

void ShowAboutBox(App& app) {
    dlg::SetMessageColors(app.MsgwFore, app.MsgwBack);
    dlg::ShowInfoBox("         PX-KARTOTHEK Version 1.0          ",
                     "  Kartei für Sammler von Modellfahrzeugen  "_cp, "", "", "", 1);
}

void StartUp(App& app) {
    scr::ResetVideo();
    dlg::InitPicker();
    scr::SetCursor(scr::CursorShape::Hidden);
    SetDefaults(app, scr::VideoMode());
    ReadProfile(app);
    dlg::SetPickerColors(app.MsgwFore, app.MsgwBack);
    app.Monochrome = scr::VideoMode() == 7;
    DrawMainScreen(app);
    if (!app.WorkFile.empty() && app.CurrentCard >= 0) ShowCard(app);
    app.BarItem = 1;
}

namespace {

void UnmarkAllAsked(App& app) {
    if (app.WorkFile.empty()) {
        dlg::SetMessageColors(app.MsgwFore, app.MsgwBack);
        dlg::ShowMessage("Keine Datei in Bearbeitung.");
        return;
    }
    dlg::SetConfirmColors(app.MsgwFore, app.MsgwBack);
    int answer = 0;
    dlg::AskYesNo(answer, " Die Funktion entfernt alle Markierungen ! Fortfahren ? ", dlg::Layout::A);
    if (answer == 1) {
        UnmarkAll(app);
        ShowCard(app);
    }
}

void DateiChoice(App& app, const std::string& c) {
    if (c == "1") SelectDatabase(app);
    else if (c == "2") NewDatabase(app);
    else if (c == "3") ViewDirectory(app);
    else if (c == "4") DeleteDatabase(app);
    else if (c == "5") {
        RenameOpenDatabase(app);
        app.CurrentCard = 0;
    } else if (c == "6") ShowDatabaseInfo(app);
    else if (c == "7") RunShell(app);
}

void KarteiChoice(App& app, const std::string& c) {
    if (c == "1") EditCurrentCard(app);
    else if (c == "2") NewCard(app);
    else if (c == "3") DeleteCurrentCard(app);
    else if (c == "4") DuplicateCurrentCard(app);
}

void SuchenChoice(App& app, const std::string& c) {
    int n = c.empty() ? 0 : std::stoi(c);
    if (n >= 1 && n <= 5) SearchByField(app, n);
    else if (n == 6) NextCard(app);
    else if (n == 7) PreviousCard(app);
    else if (n == 8) FirstCard(app);
    else if (n == 9) ShowLastCard(app);
}

void MarkierenChoice(App& app, const std::string& c) {
    int n = c.empty() ? 0 : std::stoi(c);
    if (n == 1) MarkCurrentCard(app);
    else if (n == 2) UnmarkCurrentCard(app);
    else if (n >= 3 && n <= 6) MarkByField(app, n - 2);
    else if (n == 7) UnmarkAllAsked(app);
    else if (n == 8) NextMarkedCard(app);
    else if (n == 9) PreviousMarkedCard(app);
    else if (n == 10) ExportMarkedCards(app);
}

}  // namespace

bool Dispatch(App& app, const std::string& r) {
    if (r.size() == 1 && r[0] >= '1' && r[0] <= '7') {
        int item = r[0] - '0';
        if (item == 7) {
            dlg::SetConfirmColors(app.MsgwFore, app.MsgwBack);
            int answer = 0;
            dlg::AskYesNo(answer, " Sie beenden \"PX-KARTOTHEK\" ? ", dlg::Layout::B);
            app.BarItem = 7;
            if (answer == 1) app.MenuResult = "ENDE";
            return answer == 1;
        }
        std::string choice = PullDownMenu(app, item);
        switch (item) {
            case 1: DateiChoice(app, choice); break;
            case 2: KarteiChoice(app, choice); break;
            case 3: SuchenChoice(app, choice); break;
            case 4: MarkierenChoice(app, choice); break;
            case 5:
                if (choice != "0")
                    HandOffPrintJob(app, static_cast<printjob::Kind>(std::stoi(choice)));
                break;
            case 6:
                if (choice != "0") ConfigChoice(app, std::stoi(choice));
                break;
        }
        app.BarItem = item;
    } else if (r == "HOCH") {
        NextCard(app);
        app.BarItem = 3;
    } else if (r == "RUNTER") {
        int32_t before = app.CurrentCard;
        PreviousCard(app);
        if (app.CurrentCard != before) app.BarItem = 3;
    } else if (r == "LADEN") {
        SelectDatabase(app);
        app.BarItem = 1;
    } else if (r == "EDIT") {
        EditCurrentCard(app);
        app.BarItem = 2;
    } else if (r == "NEU") {
        NewCard(app);
        app.BarItem = 2;
    } else if (r == "LOESCH") {
        DeleteCurrentCard(app);
        app.BarItem = 2;
    } else if (r == "PLUS") {
        MarkCurrentCard(app);
        app.BarItem = 4;
    } else if (r == "MINUS") {
        UnmarkCurrentCard(app);
        app.BarItem = 4;
    } else if (r == "Informationen") {
        ShowAboutBox(app);
    } else if (r.find("F1") != std::string::npos && r.size() >= 4) {
        int menu = r[2] - '0', item = r[3] - '0';
        ShowHelp(app, menu, item, app.HelpFore, app.HelpBack);
        app.BarItem = menu != 0 ? menu : item;
    }
    return false;
}

void MainLoop(App& app) {
    app.MenuResult.clear();
    while (app.MenuResult != "ENDE") {
        app.MenuResult = MenuBar(app);
        // A command holds the write lock of the open database's folder, so
        // that kartei's repair or import never replaces files under it.
        host::FolderLock lock = store::LockForWriting(app.WorkFile);
        Dispatch(app, app.MenuResult);
    }
}

void EndProgram(App& app) {
    scr::RectBuffer saved;
    scr::SaveRect(1, 1, 80, 25, saved);
    dlg::SetMessageColors(app.MsgwFore, app.MsgwBack);
    dlg::ShowNotice("Erstelle Profildatei...");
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
    StartUp(app);
    MainLoop(app);
    EndProgram(app);
    return 0;
}

}  // namespace kt
