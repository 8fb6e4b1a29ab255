#include "main/shell/menus.h"

#include "main/shell/commands.h"
#include "text/cp437.h"
#include "screen/terminal.h"
#include "screen/video.h"

namespace kt {

namespace {

struct BarItemDef {
    std::string_view name;
    int col;
    std::string_view help;
    char hot;
};

const BarItemDef kBar[7] = {
    {"Datei", 4, "Dateioperationen", 'D'},
    {"Karteikarte", 11, "Funktionen zum Erfassen und Bearbeiten der Daten", 'K'},
    {"Suchfunktionen", 24, "Filterfunktionen", 'S'},
    {"Markieren", 40, "Markierfunktionen", 'M'},
    {"Ausdrucken", 51, "Druckfunktionen", 'A'},
    {"Config", 63, "Anpassung der Oberfläche etc."_cp, 'C'},
    {"Ende", 71, "PX-KARTOTHEK beenden", 'E'},
};

int HelpLineFore(const App& app) { return app.Monochrome ? 0 : 1; }

int Upper(int k) { return (k >= 'a' && k <= 'z') ? k - 32 : k; }

}  // namespace

MenuDef MenuDefinition(int menu, const App& app) {
    switch (menu) {
        case 1:
            return {1, 3, 11, 22, 11, "       DATEI       ", 4, 12, 20, 4, 13, 5, 14, false, 4,
                    {
                        {"Auswählen       F3"_cp, 5, "Datenbank von Datenträger laden"_cp},
                        {"Neue Datei anlegen", 5, "Neue Datenbank auf Datenträger erzeugen"_cp},
                        {"Directory         ", 5, "Aktuelles DOS Verzeichnis ansehen"},
                        {"Löschen           "_cp, 5,
                         "PX-KARTOTHEK-Datenbank von Datenträger löschen"_cp},
                        {"Umbenennen        ", 5, "Aktuelle Datenbank umbenennen"},
                        {"Info              ", 5, "Informationen zur Datei aufrufen"},
                        {"OS Shell          ", 5, "Aufruf des Betriebssystems"},
                    }};
        case 2:
            return {2, 25, 14, 19, 8, "KARTEIKARTE", 29, 15, 17, 26, 16, 26, 17, true, 26,
                    {
                        {"Editieren    F2", 27,
                         "Die Daten der aktuellen Karteikarte nachbearbeiten"},
                        {"Neu      INS,F4", 27, "Eine neue Karte an das Ende der Datei anfügen"_cp},
                        {"Löschen  DEL,F8"_cp, 27, "Die aktuelle Karte aus der Datei löschen"_cp},
                        {"Duplizieren    ", 27,
                         "Die aktuelle Karte an das Ende der Datei duplizieren"},
                    }};
        case 3:
            return {3, 42, 10, 27, 13, "SUCHEN", 52, 11, 25, 43, 12, 43, 13, true, 43,
                    {
                        {"nach Modell-Nr.  suchen", 49, "Eine Karte anhand einer Modell-Nr. auffinden"},
                        {"nach Kennung     suchen", 49, "Eine Karte anhand einer Kennung auffinden"},
                        {"nach Bezeichnung suchen", 49,
                         "Eine Karte anhand einer Bezeichnung auffinden"},
                        {"nach Hersteller  suchen", 49, "Eine Karte anhand eines Hersteller auffinden"},
                        {"nach Katalog-Nr. suchen", 50,
                         "Eine Karte anhand einer Katalog-Nr. auffinden"},
                        {"Vorwärts blättern     ▲"_cp, 44, "Eine Karte vorwärts blättern"_cp},
                        {"Zurück   blättern     ▼"_cp, 45, "Eine Karte zurück blättern"_cp},
                        {"Erste  Karte           ", 44, "Zur ersten Karte der Datei blättern"_cp},
                        {"Letzte Karte           ", 44, "Zur letzten Karte der Datei blättern"_cp},
                    }};
        case 4:
            return {4, 30, 10, 30, 14, " MARKIEREN", 39, 11, 28, 31, 12, 31, 13, true, 31,
                    {
                        {"Markiere Karte           +", 32, "Aktuelle Karte markieren"},
                        {"Karte nicht markieren    -", 32,
                         "An der aktuelle Karte die Markierung entfernen"},
                        {"nach Modell-Nr.  markieren", 34, ""},
                        {"nach Kennung     markieren", 38, ""},
                        {"nach Bezeichnung markieren", 37, ""},
                        {"nach Hersteller  markieren", 37, ""},
                        {"Alle Markierungen aufheben", 33,
                         "Alle Markierungen der Datei werden aufgehoben"},
                        {"Nächste   markierte Karte "_cp, 32,
                         "Zur nächsten markierten Karten blättern"_cp},
                        {"Vorherige markierte Karte ", 32, "Zur vorherigen markierten Karte blättern"_cp},
                        {"markierte -> datei        ", 0,
                         "Alle markierten Karten in einer externen Datei sichern"},
                    }};
        case 5:
            return {5, 9, 12, 26, 9, "       AUSDRUCKEN", 10, 13, 24, 10, 14, 10, 15, true, 10,
                    {
                        {"Aktuelle Karte drucken", 11, "Ausdruck der gerade aktuellen Karteikarte"},
                        {"Alle Karten drucken   ", 12, "Ausdruck aller Karten der Datei"},
                        {"Markierte drucken     ", 11, "Ausdruck aller markierten Karten der Datei"},
                        {"Liste aller Titel     ", 12, "Ausdruck einer Liste aller Titel"},
                        {"Liste der markierten  ", 17,
                         "Ausdruck einer Liste mit den Titeln aller markierten Karten"},
                    }};
        default:
            return {6, 56, 12, 20, 10, "     CONFIG       ", 57, 13, 18, 57, 14, 58, 15, false, 57,
                    {
                        {"PopUp-Menü      "_cp, 58, "Anpassung der Farbe der Menüfenster"_cp},
                        {"Nachrichten     ", 58, "Anpassung der Farbe der Nachrichtenfenster"},
                        {"Titelzeile      ", 58, "Anpassung der Farbe der Titelzeile"},
                        {"Online-Help     ", 58, "Anpassung der Farbe der Hilfefenster"},
                        {app.Schatten == 1 ? "Menüschatten  √ "_cp : "Menüschatten    "_cp, 58,
                         "Ein- bzw. Ausschalten des Menüschattens"_cp},
                        {"Info            ", 58, "Informationen über PX-KARTOTHEK"_cp},
                    }};
    }
}

std::string MenuBar(App& app) {
    scr::WriteAt(35, 1, app.TitFore, app.TitBack, "HAUPTMENÜ"_cp);
    int hiFore = 0, hiBack = app.Monochrome ? 7 : 3;
    scr::RectBuffer saved;
    std::string result;
    while (result.empty()) {
        scr::SaveRect(1, 1, 80, 25, saved);
        const BarItemDef& item = kBar[app.BarItem - 1];
        scr::WriteAt(item.col, 24, hiFore, hiBack, " " + std::string(item.name) + " ");
        scr::WriteAt(1, 25, HelpLineFore(app), 7, item.help);
        int k = scr::GetKey();
        switch (k) {
            case scr::kRight:
            case scr::kMouseRight:
            case scr::kTab:
            case ' ':
                app.BarItem = app.BarItem % 7 + 1;
                break;
            case scr::kLeft:
            case scr::kMouseLeft:
            case scr::kCtrlP:
                app.BarItem = app.BarItem == 1 ? 7 : app.BarItem - 1;
                break;
            case scr::kHome: app.BarItem = 1; break;
            case scr::kEnd: app.BarItem = 7; break;
            case scr::kEnter:
            case scr::kMouseLeftButton:
                result = std::to_string(app.BarItem);
                scr::WaitButtonsUp();
                break;
            case scr::kUp: result = "HOCH"; break;
            case scr::kDown: result = "RUNTER"; break;
            case scr::kF3: result = "LADEN"; break;
            case scr::kF2: result = "EDIT"; break;
            case scr::kF4:
            case scr::kIns: result = "NEU"; break;
            case scr::kF8:
            case scr::kDel: result = "LOESCH"; break;
            case '+': result = "PLUS"; break;
            case '-': result = "MINUS"; break;
            case scr::kF10: result = "Informationen"; break;
            case scr::kF1: result = "F10" + std::to_string(app.BarItem); break;
            default:
                for (int i = 0; i < 7; ++i)
                    if (Upper(k) == kBar[i].hot) result = std::to_string(i + 1);
                break;
        }
        scr::RestoreRect(1, 1, 80, 25, saved);
    }
    return result;
}

std::string PullDownMenu(App& app, int menu) {
    MenuDef def = MenuDefinition(menu, app);
    int n = static_cast<int>(def.entries.size());
    int win = scr::WinCreate(def.col, def.row, def.width, def.height);
    if (app.Schatten == 1) scr::WinShadow(win);
    uint8_t attr = scr::Attr(app.MenuFore, app.MenuBack);
    scr::WinSetColors(win, attr, attr, attr);
    scr::WinAktivieren(win);
    scr::WriteAt(def.titleCol, def.titleRow, app.MenuFore, app.MenuBack, def.title);
    scr::WriteAt(def.sepCol, def.sepRow, app.MenuFore, app.MenuBack,
                 std::string(def.sepCount, static_cast<char>(196)));
    for (int i = 0; i < n; ++i) {
        std::string text(def.entries[i].text);
        if (def.padded) text = " " + text + " ";
        scr::WriteAt(def.entryCol, def.firstRow + i, app.MenuFore, app.MenuBack, text);
    }
    auto hotLetter = [&](int i) -> char {
        const MenuEntry& e = def.entries[i];
        int textCol = def.padded ? def.entryCol + 1 : def.entryCol;
        return e.hotCol ? e.text[e.hotCol - textCol] : 0;
    };
    for (int i = 0; i < n; ++i)
        if (def.entries[i].hotCol)
            scr::WriteAt(def.entries[i].hotCol, def.firstRow + i, 15, app.MenuBack,
                         std::string(1, hotLetter(i)));

    int sel = 1;
    std::string result;
    scr::RectBuffer saved;
    while (result.empty()) {
        scr::SaveRect(1, 1, 80, 25, saved);
        const MenuEntry& e = def.entries[sel - 1];
        scr::WriteAt(def.highlightCol, def.firstRow + sel - 1, 15, 0,
                     " " + std::string(e.text) + " ");
        scr::WriteAt(1, 25, HelpLineFore(app), 7, e.help);
        int k = scr::GetKey();
        switch (k) {
            case scr::kDown:
            case scr::kMouseDown: sel = sel % n + 1; break;
            case scr::kUp:
            case scr::kMouseUp: sel = sel == 1 ? n : sel - 1; break;
            case scr::kHome: sel = 1; break;
            case scr::kEnd: sel = n; break;
            case scr::kEnter:
            case scr::kMouseLeftButton: result = std::to_string(sel); break;
            case scr::kEsc:
            case scr::kMouseRightButton: result = "0"; break;
            case scr::kF1:
                ShowHelp(app, menu, sel, app.HelpFore, app.HelpBack);
                break;
            default:
                if (menu == 2) {
                    if (k == scr::kF2) result = "1";
                    if (k == scr::kF4 || k == scr::kIns) result = "2";
                    if (k == scr::kF8 || k == scr::kDel) result = "3";
                }
                if (result.empty() && k < 128)
                    for (int i = 0; i < n; ++i) {
                        char h = hotLetter(i);
                        if (h && Upper(k) == Upper(static_cast<unsigned char>(h))) {
                            result = std::to_string(i + 1);
                            break;
                        }
                    }
                break;
        }
        scr::RestoreRect(1, 1, 80, 25, saved);
    }
    scr::WinClose(win);
    return result;
}

}  // namespace kt
