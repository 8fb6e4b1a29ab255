// The menu bar on row 24 and the six pull-down menus, as tables: what each
// item and entry shows, which keys choose it, its help line and help topic,
// and the command it stands for. The engines below only read the tables.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "main/core/app.h"
#include "main/shell/command_id.h"

namespace kt {

// Cells of one row from col1 to col2: where an item or entry is highlighted,
// and so where the pointer chooses it.
struct Span {
    int col1, col2, row;
    bool Holds(int col, int r) const { return r == row && col >= col1 && col <= col2; }
};

// --- menu bar -----------------------------------------------------------------

struct BarEntry {
    std::string_view name;     // highlighted with one blank before and after
    int col;                   // where the highlight starts
    char hot;                  // chooses the item without moving the highlight
    std::string_view help;     // help line on row 25 (CP437)
    std::string_view helpKey;  // help topic of F1
    Command command;
};

// The bar's other keys. After the command the bar highlights barItem (0: the
// highlight stays); onlyIfCardMoves: only when the current card changed.
struct BarKey {
    int key;
    Command command;
    int barItem;
    bool onlyIfCardMoves = false;
};

// Items 1-7, in order.
std::span<const BarEntry> BarEntries();
std::span<const BarKey> BarKeys();
Span BarEntrySpan(int item);

// Runs the menu bar from app.BarItem (which it may move) until a key gives a
// command: an item's command for Enter or a hot letter, a bar key's command,
// or BarHelp for F1.
Command MenuBar(App& app);

// --- pull-down menus ----------------------------------------------------------

struct MenuEntry {
    std::string_view text;     // CP437; the shadow entry without its mark
    char hot;                  // 0 = none
    int hotCol;                // screen column of the hot letter
    std::array<int, 2> keys;   // further keys that choose it (0 = none)
    std::string_view help;     // help line on row 25 (CP437); empty = none
    std::string_view helpKey;  // help topic of F1
    Command command;
};

struct MenuDef {
    int number;
    int col, row, width, height;  // the window
    std::string_view title;
    int titleCol, titleRow;
    int sepCount, sepCol, sepRow;
    int entryCol, firstRow;
    bool padded;  // entries drawn as " " + text + " "
    int highlightCol;
    std::span<const MenuEntry> entries;
};

// Menu 1 (Datei) ... 6 (Config).
const MenuDef& Menu(int number);
// The entry's text as the menu shows it now: the shadow entry with its mark
// when Schatten is 1.
std::string EntryText(const MenuEntry& entry, const App& app);
// Entry i (from 1) highlighted.
Span EntrySpan(const MenuDef& menu, int i);
// Menu 1-6 of a bar item's command; 0 for any other command.
int MenuOfCommand(Command command);

// Runs pull-down menu 1-6; gives the chosen entry's command, or None.
Command PullDownMenu(App& app, int menu);

}  // namespace kt
