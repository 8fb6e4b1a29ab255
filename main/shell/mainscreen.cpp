/*
 * Paints the fixed parts of the text screen from tables of ready-made rows: the title, the three
 * info boxes, the card form and the menu bar. Later layers go over earlier ones, so the background
 * comes first and the hot letters last. StartUp reads the profile and sets app.Monochrome before
 * it draws; ConfigChoice calls the title part again after a change of its colours.
 */
#include "main/shell/mainscreen.h"

#include <string>

#include "main/shell/menus.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace kt {

namespace {

// These are screen rows 9 to 22; DrawMainScreen's loop repeats the count as a plain 14, so both
// change together.
const std::string_view kFormRows[] = {
    "╔══════════════════════════════════════════════════════════════════════════════╗"_cp,
    "║ Modell-Nr..:              Kennung:                                           ║"_cp,
    "║ Bezeichnung:                             ┌─Technische Daten:───────────────┐ ║"_cp,
    "║ Baujahr....:                             │                                 │ ║"_cp,
    "║                                          │                                 │ ║"_cp,
    "║ Antrieb....:                             │                                 │ ║"_cp,
    "║ Motorleist.:                             │                                 │ ║"_cp,
    "║                                          │                                 │ ║"_cp,
    "║ Getriebe...:                             │                                 │ ║"_cp,
    "║ Maßstab....:                             └─────────────────────────────────┘ ║"_cp,
    "║ Länge......:                             Hersteller.:                        ║"_cp,
    "║ Breite.....:                             Katalognr..:                        ║"_cp,
    "║ Farbe......:                             Ersatzteile:                        ║"_cp,
    "╚══════════════════════════════════════════════════════════════════════════════╝"_cp,
};

const std::string_view kInfoRows[] = {
    "┌────────────────────────────────┐ ┌───────────────────┐ ┌───────────────────┐"_cp,
    "│ Filterwörter                   │ │ Lfd. Karten-Nr.   │ │ Stand der Suche   │"_cp,
    "│                                │ │ ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ │ │ ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ │"_cp,
    "│                                │ │       0 von allen │ │ alle von      0   │"_cp,
    "└────────────────────────────────┘ └───────────────────┘ └───────────────────┘"_cp,
};

// Each name must start one column after its BarEntry's col, because the hot letter is written over
// it there: "Datei" has col 4 and starts in column 5.
constexpr std::string_view kMenuBar =
    "    Datei  Karteikarte  Suchfunktionen  Markieren  Ausdrucken  Config  Ende   ";

}  // namespace

// Covers the whole row, also the "HAUPTMENÜ" that MenuBar puts there; MenuBar writes it again at
// its next call.
void WriteTitleLine(const App& app) {
    std::string title = " PX-KARTOTHEK 1.0";
    title.resize(80, ' ');
    scr::WriteAt(1, 1, app.Tit, title);
}

void DrawMainScreen(const App& app) {
    scr::SetTextAttr(scr::Attr(7, 0));
    scr::ClrScr();
    WriteTitleLine(app);
    if (!app.Monochrome) {
        scr::ClearRect(1, 2, 80, 25, 0, 7);
    } else {
        // Rows 23 and 24 are left out here; the rule and the menu bar go there in 7 on 0.
        scr::FillRect(1, 2, 80, 22, 7, 0, 177);
        scr::ClearRect(1, 25, 80, 25, 0, 7);
    }
    int ff = app.Frame().fore, fb = app.Frame().back;
    for (int i = 0; i < 5; ++i) scr::WriteAt(1, 3 + i, ff, fb, kInfoRows[i]);
    for (int i = 0; i < 14; ++i) scr::WriteAt(1, 9 + i, ff, fb, kFormRows[i]);
    // 205 is the double horizontal line in code page 437.
    std::string rule(80, static_cast<char>(205));
    int barFore = app.Monochrome ? 7 : ff, barBack = app.Monochrome ? 0 : fb;
    scr::WriteAt(1, 23, barFore, barBack, rule);
    scr::WriteAt(1, 24, barFore, barBack, kMenuBar);
    // Each item's hot letter is the first letter of its name.
    for (const BarEntry& item : BarEntries())
        scr::WriteAt(item.col + 1, 24, 15, barBack, std::string(1, item.hot));
}

}  // namespace kt
