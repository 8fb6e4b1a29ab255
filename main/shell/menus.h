// The menu bar on row 24 and the six pull-down menus.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/shell/app.h"

namespace kt {

struct MenuEntry {
    std::string_view text;  // CP437
    int hotCol;             // 0 = no hot letter
    std::string_view help;  // CP437; empty = no help line
};

struct MenuDef {
    int number;
    int col, row, width, height;
    std::string_view title;
    int titleCol, titleRow;
    int sepCount, sepCol, sepRow;
    int entryCol, firstRow;
    bool padded;  // entries drawn as " " + text + " "
    int highlightCol;
    std::vector<MenuEntry> entries;
};

// Menu 1 (Datei) ... 6 (Config); the Config menu's shadow entry follows Schatten.
MenuDef MenuDefinition(int menu, const App& app);

// Runs the menu bar from app.BarItem; gives the MenuResult.
std::string MenuBar(App& app);
// Runs pull-down menu 1-6; gives "0" or the chosen entry's number.
std::string PullDownMenu(App& app, int menu);

}  // namespace kt
