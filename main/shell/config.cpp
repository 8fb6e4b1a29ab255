// The Config menu's choices: the four colour pairs, the menu shadow and the
// about box.
#include "main/shell/config.h"

#include "dialogs/boxes.h"
#include "dialogs/chooser.h"
#include "dialogs/picker.h"
#include "main/shell/mainscreen.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace kt {

void ShowAboutBox(App& app) {
    dlg::ShowInfoBox(app.Msgw, "         PX-KARTOTHEK Version 1.0          ",
                     "  Kartei für Sammler von Modellfahrzeugen  "_cp, "", "", "", 1);
}

void ConfigChoice(App& app, int choice) {
    if (choice >= 1 && choice <= 4) {
        int* fore[] = {&app.Menu.fore, &app.Msgw.fore, &app.Tit.fore, &app.Help.fore};
        int* back[] = {&app.Menu.back, &app.Msgw.back, &app.Tit.back, &app.Help.back};
        // The chooser works on copies: a cancel comes back as foreground 16
        // with the background already moved, and must leave the setting alone.
        int f = *fore[choice - 1], b = *back[choice - 1];
        scr::RectBuffer saved;
        scr::SaveRect(1, 1, 80, 25, saved);
        dlg::ChooseColors(app.Msgw, f, b);
        // The chooser leaves its shadow row and the sample box's last column behind.
        scr::RestoreRect(1, 1, 80, 25, saved);
        if (f >= 16) return;
        *fore[choice - 1] = f;
        *back[choice - 1] = b;
        if (choice == 3) WriteTitleLine(app);
    } else if (choice == 5) {
        app.Schatten = app.Schatten == 1 ? 0 : 1;
    } else if (choice == 6) {
        ShowAboutBox(app);
    }
}

}  // namespace kt
