/*
 * Holds the menu bar, its direct keys and the six pull-down menus as constant tables, and turns
 * keys and mouse events into a Command without running it. Dispatch calls MenuBar, and for a
 * menu's command PullDownMenu with the number from MenuOfCommand, then runs what comes back. Both
 * loops save the screen, draw the highlight and the help text, wait for one event and restore the
 * screen before the next turn. The bar's current item lives in app.BarItem, which Dispatch also
 * sets. Items, menus and entries are numbered from 1, while the tables are indexed from 0.
 */
#include "main/shell/menus.h"

#include "main/shell/help.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace kt {

namespace {

using C = Command;

// The order is the numbering: app.BarItem, MenuOfCommand and kMenus count by it, so item 2 here
// must stay menu 2 there. A help key is two fields of two characters, and ReadTopic looks for a
// line that starts with it.
constexpr BarEntry kBar[] = {
    {"Datei", 4, 'D', "Dateioperationen", " 0 1", C::DateiMenu},
    {"Karteikarte", 11, 'K', "Funktionen zum Erfassen und Bearbeiten der Daten", " 0 2",
     C::KarteikarteMenu},
    {"Suchfunktionen", 24, 'S', "Filterfunktionen", " 0 3", C::SuchenMenu},
    {"Markieren", 40, 'M', "Markierfunktionen", " 0 4", C::MarkierenMenu},
    {"Ausdrucken", 51, 'A', "Druckfunktionen", " 0 5", C::AusdruckenMenu},
    {"Config", 63, 'C', "Anpassung der Oberfläche etc."_cp, " 0 6", C::ConfigMenu},
    {"Ende", 71, 'E', "PX-KARTOTHEK beenden", " 0 7", C::End},
};

// The third value is the bar item Dispatch highlights after the command; 0 leaves the bar as it
// is. The fourth, set for kDown, allows that only when the current card changed, so a PreviousCard
// that moves nothing leaves the highlight alone. Dispatch searches by command, not by key, so two
// keys of one command need the same item.
constexpr BarKey kBarKeys[] = {
    {scr::kUp, C::NextCard, 3},
    {scr::kDown, C::PreviousCard, 3, true},
    {scr::kF3, C::SelectDatabase, 1},
    {scr::kF2, C::EditCard, 2},
    {scr::kF4, C::NewCard, 2},
    {scr::kIns, C::NewCard, 2},
    {scr::kF8, C::DeleteCard, 2},
    {scr::kDel, C::DeleteCard, 2},
    {'+', C::MarkCard, 4},
    {'-', C::UnmarkCard, 4},
    {scr::kF10, C::About, 0},
    {scr::kF5, C::ShowPictures, 0},
    {scr::kF1, C::BarHelp, 0},
};

// The zeros never match as a shortcut, because PullDownMenu tests k != 0 before it accepts an
// entry.
constexpr std::array<int, 2> kNoKeys = {0, 0};

// Texts within one menu have the same length, 18 here, since EntrySpan takes the highlight's width
// from the text. Key names such as F3 in a text are only labels; the pair of keys in the entry
// decides which shortcuts the open menu accepts.
constexpr MenuEntry kDatei[] = {
    {"Auswählen       F3"_cp, 'A', 5, kNoKeys, "Datenbank von Datenträger laden"_cp, " 1 1",
     C::SelectDatabase},
    {"Neue Datei anlegen", 'N', 5, kNoKeys, "Neue Datenbank auf Datenträger erzeugen"_cp, " 1 2",
     C::NewDatabase},
    {"Directory         ", 'D', 5, kNoKeys, "Aktuelles DOS Verzeichnis ansehen", " 1 3",
     C::ViewDirectory},
    {"Löschen           "_cp, 'L', 5, kNoKeys, "PX-KARTOTHEK-Datenbank von Datenträger löschen"_cp,
     " 1 4", C::DeleteDatabase},
    {"Umbenennen        ", 'U', 5, kNoKeys, "Aktuelle Datenbank umbenennen", " 1 5",
     C::RenameDatabase},
    {"Info              ", 'I', 5, kNoKeys, "Informationen zur Datei aufrufen", " 1 6",
     C::DatabaseInfo},
    {"OS Shell          ", 'O', 5, kNoKeys, "Aufruf des Betriebssystems", " 1 7", C::OsShell},
};

// The pairs repeat the keys kBarKeys has for the same commands, so that they also work while the
// menu is open; a change there needs one here.
constexpr MenuEntry kKarteikarte[] = {
    {"Editieren    F2",
     'E',
     27,
     {scr::kF2, 0},
     "Die Daten der aktuellen Karteikarte nachbearbeiten",
     " 2 1",
     C::EditCard},
    {"Neu      INS,F4",
     'N',
     27,
     {scr::kIns, scr::kF4},
     "Eine neue Karte an das Ende der Datei anfügen"_cp,
     " 2 2",
     C::NewCard},
    {"Löschen  DEL,F8"_cp,
     'L',
     27,
     {scr::kDel, scr::kF8},
     "Die aktuelle Karte aus der Datei löschen"_cp,
     " 2 3",
     C::DeleteCard},
    {"Duplizieren    ", 'D', 27, kNoKeys, "Die aktuelle Karte an das Ende der Datei duplizieren",
     " 2 4", C::DuplicateCard},
};

// Hot letters must differ within a menu even without regard to case, as the first match wins.
// Katalog-Nr. therefore takes its second letter, since K belongs to Kennung. The arrows in two of
// the texts page the cards from the bar; in the open menu they move the highlight.
constexpr MenuEntry kSuchen[] = {
    {"nach Modell-Nr.  suchen", 'M', 49, kNoKeys, "Eine Karte anhand einer Modell-Nr. auffinden",
     " 3 1", C::SearchModellNr},
    {"nach Kennung     suchen", 'K', 49, kNoKeys, "Eine Karte anhand einer Kennung auffinden",
     " 3 2", C::SearchKennung},
    {"nach Bezeichnung suchen", 'B', 49, kNoKeys, "Eine Karte anhand einer Bezeichnung auffinden",
     " 3 3", C::SearchBezeichnung},
    {"nach Hersteller  suchen", 'H', 49, kNoKeys, "Eine Karte anhand eines Hersteller auffinden",
     " 3 4", C::SearchHersteller},
    {"nach Katalog-Nr. suchen", 'a', 50, kNoKeys, "Eine Karte anhand einer Katalog-Nr. auffinden",
     " 3 5", C::SearchKatalogNr},
    {"Vorwärts blättern     ▲"_cp, 'V', 44, kNoKeys, "Eine Karte vorwärts blättern"_cp, " 3 6",
     C::NextCard},
    {"Zurück   blättern     ▼"_cp, 'u', 45, kNoKeys, "Eine Karte zurück blättern"_cp, " 3 7",
     C::PreviousCard},
    {"Erste  Karte           ", 'E', 44, kNoKeys, "Zur ersten Karte der Datei blättern"_cp, " 3 8",
     C::FirstCard},
    {"Letzte Karte           ", 'L', 44, kNoKeys, "Zur letzten Karte der Datei blättern"_cp, " 3 9",
     C::LastCard},
};

// The last entry has hot 0: it gets no highlighted letter, the compile-time check skips it, and it
// is chosen by highlight or mouse. Its help key " 410" fills both characters of the second field,
// so " 4 1" is no prefix of it.
constexpr MenuEntry kMarkieren[] = {
    {"Markiere Karte           +", 'M', 32, kNoKeys, "Aktuelle Karte markieren", " 4 1",
     C::MarkCard},
    {"Karte nicht markieren    -", 'K', 32, kNoKeys,
     "An der aktuelle Karte die Markierung entfernen", " 4 2", C::UnmarkCard},
    {"nach Modell-Nr.  markieren", 'c', 34, kNoKeys, "", " 4 3", C::MarkByModellNr},
    {"nach Kennung     markieren", 'e', 38, kNoKeys, "", " 4 4", C::MarkByKennung},
    {"nach Bezeichnung markieren", 'B', 37, kNoKeys, "", " 4 5", C::MarkByBezeichnung},
    {"nach Hersteller  markieren", 'H', 37, kNoKeys, "", " 4 6", C::MarkByHersteller},
    {"Alle Markierungen aufheben", 'l', 33, kNoKeys,
     "Alle Markierungen der Datei werden aufgehoben", " 4 7", C::UnmarkAll},
    {"Nächste   markierte Karte "_cp, 'N', 32, kNoKeys,
     "Zur nächsten markierten Karten blättern"_cp, " 4 8", C::NextMarkedCard},
    {"Vorherige markierte Karte ", 'V', 32, kNoKeys, "Zur vorherigen markierten Karte blättern"_cp,
     " 4 9", C::PreviousMarkedCard},
    {"markierte -> datei        ", 0, 0, kNoKeys,
     "Alle markierten Karten in einer externen Datei sichern", " 410", C::ExportMarked},
};

// With padding the text starts at entryCol + 1 = 11, so the 'd' of "Liste der markierten", six
// characters further on, stands in column 17.
constexpr MenuEntry kAusdrucken[] = {
    {"Aktuelle Karte drucken", 'A', 11, kNoKeys, "Ausdruck der gerade aktuellen Karteikarte",
     " 5 1", C::PrintCard},
    {"Alle Karten drucken   ", 'l', 12, kNoKeys, "Ausdruck aller Karten der Datei", " 5 2",
     C::PrintAllCards},
    {"Markierte drucken     ", 'M', 11, kNoKeys, "Ausdruck aller markierten Karten der Datei",
     " 5 3", C::PrintMarkedCards},
    {"Liste aller Titel     ", 'i', 12, kNoKeys, "Ausdruck einer Liste aller Titel", " 5 4",
     C::PrintTitleList},
    {"Liste der markierten  ", 'd', 17, kNoKeys,
     "Ausdruck einer Liste mit den Titeln aller markierten Karten", " 5 5",
     C::PrintMarkedTitleList},
};

// The blanks at the end of "Menüschatten" are needed: EntryText puts the check mark over the last
// two.
constexpr MenuEntry kConfig[] = {
    {"PopUp-Menü      "_cp, 'P', 58, kNoKeys, "Anpassung der Farbe der Menüfenster"_cp, " 6 1",
     C::MenuColours},
    {"Nachrichten     ", 'N', 58, kNoKeys, "Anpassung der Farbe der Nachrichtenfenster", " 6 2",
     C::MessageColours},
    {"Titelzeile      ", 'T', 58, kNoKeys, "Anpassung der Farbe der Titelzeile", " 6 3",
     C::TitleColours},
    {"Online-Help     ", 'O', 58, kNoKeys, "Anpassung der Farbe der Hilfefenster", " 6 4",
     C::HelpColours},
    {"Menüschatten    "_cp, 'M', 58, kNoKeys, "Ein- bzw. Ausschalten des Menüschattens"_cp, " 6 5",
     C::ToggleShadow},
    {"Info            ", 'I', 58, kNoKeys, "Informationen über PX-KARTOTHEK"_cp, " 6 6", C::About},
};

// After the number come the frame's column, row, width and height, the title with its column and
// row, the rule's length, column and row, the column and first row of the entries, the padding
// switch, the highlight's column and the entries. The height is the number of entries plus 4:
// DATEI has 7 entries and height 11, covers rows 11 to 21 and lists in rows 14 to 20. One more
// entry therefore needs one more row of height. The rule's length is the width less 2.
constexpr MenuDef kMenus[] = {
    {1, 3, 11, 22, 11, "       DATEI       ", 4, 12, 20, 4, 13, 5, 14, false, 4, kDatei},
    {2, 25, 14, 19, 8, "KARTEIKARTE", 29, 15, 17, 26, 16, 26, 17, true, 26, kKarteikarte},
    {3, 42, 10, 27, 13, "SUCHEN", 52, 11, 25, 43, 12, 43, 13, true, 43, kSuchen},
    {4, 30, 10, 30, 14, " MARKIEREN", 39, 11, 28, 31, 12, 31, 13, true, 31, kMarkieren},
    {5, 9, 12, 26, 9, "       AUSDRUCKEN", 10, 13, 24, 10, 14, 10, 15, true, 10, kAusdrucken},
    {6, 56, 12, 20, 10, "     CONFIG       ", 57, 13, 18, 57, 14, 58, 15, false, 57, kConfig},
};

// Each hot letter stands where its table says, in the text the menu shows.
constexpr bool HotLettersMatchTheTexts() {
    for (const MenuDef& m : kMenus)
        for (const MenuEntry& e : m.entries) {
            if (!e.hot) continue;
            // The index in the text is the letter's screen column less the text's first column,
            // which padding moves by one: for Katalog-Nr. 50 - (43 + 1) = 6, and text[6] is 'a'.
            int at = e.hotCol - (m.padded ? m.entryCol + 1 : m.entryCol);
            if (at < 0 || at >= static_cast<int>(e.text.size()) || e.text[at] != e.hot)
                return false;
        }
    for (const BarEntry& b : kBar)
        if (b.name[0] != b.hot) return false;
    return true;
}
// Evaluated at compile time, so a text or column changed without its partner stops the build.
static_assert(HotLettersMatchTheTexts());

constexpr std::string_view kShadowMark = "√ "_cp;

int HelpLineFore(const App& app) {
    return app.Monochrome ? 0 : 1;
}

// The mouse with its place on the menu bar: the pointer over an item
// highlights it, a left click there opens it, the wheel pages the cards as
// the cursor keys do. Gives the key it stands for, or 0 for none.
int PointAtBar(App& app, const scr::Pointer& at) {
    // kBarKeys turns these keys into commands: kUp is NextCard, kDown is PreviousCard.
    if (at.kind == scr::Pointer::Wheel) return at.button == 4 ? scr::kUp : scr::kDown;
    int item = 0;
    for (int i = 1; i <= 7; ++i)
        if (BarEntrySpan(i).Holds(at.col, at.row)) item = i;
    // A press of another button leaves before BarItem is touched, so only moving and the left
    // button change the item.
    if (item == 0 || (at.kind == scr::Pointer::Press && at.button != 1)) return 0;
    app.BarItem = item;
    return at.kind == scr::Pointer::Press ? scr::kEnter : 0;
}

// The entry of a pull-down menu on that cell (its whole row inside the
// frame); 0 for none.
int EntryAt(const MenuDef& def, int col, int row) {
    // DATEI has firstRow 14 and 7 entries: row 14 gives 1, row 20 gives 7, and the title in row 12
    // gives -1, which the range test turns into 0.
    int i = row - def.firstRow + 1;
    bool inside = col > def.col && col < def.col + def.width - 1;
    return inside && i >= 1 && i <= static_cast<int>(def.entries.size()) ? i : 0;
}

// The frame counts as inside, so a left click on it or on the title neither chooses an entry nor
// closes the menu.
bool InWindow(const MenuDef& def, int col, int row) {
    return col >= def.col && col < def.col + def.width && row >= def.row &&
           row < def.row + def.height;
}

}  // namespace

std::span<const BarEntry> BarEntries() {
    return kBar;
}
std::span<const BarKey> BarKeys() {
    return kBarKeys;
}

// Takes 1 to 7, unchecked. The blank on each side of the name belongs to the item, so neighbours
// touch without a gap: Datei covers columns 4 to 10 and Karteikarte begins at 11.
Span BarEntrySpan(int item) {
    const BarEntry& b = kBar[item - 1];
    return {b.col, b.col + static_cast<int>(b.name.size()) + 1, 24};
}

const MenuDef& Menu(int number) {
    return kMenus[number - 1];
}

// The mark replaces as many characters as it has, so the length stays the same and EntrySpan can
// measure the table's text instead.
std::string EntryText(const MenuEntry& entry, const App& app) {
    std::string text(entry.text);
    if (entry.command == Command::ToggleShadow && app.Schatten == 1)
        text.replace(text.size() - kShadowMark.size(), kShadowMark.size(), kShadowMark);
    return text;
}

Span EntrySpan(const MenuDef& menu, int i) {
    int len = static_cast<int>(menu.entries[i - 1].text.size());
    return {menu.highlightCol, menu.highlightCol + len + 1, menu.firstRow + i - 1};
}

// The loop stops before the seventh item, "Ende", which has no menu. A command that opens none
// gives 0, which is no valid number for Menu.
int MenuOfCommand(Command command) {
    for (int i = 0; i < 6; ++i)
        if (kBar[i].command == command) return i + 1;
    return 0;
}

// Needs app.BarItem in 1 to 7 and returns only once a command is chosen; moving along the bar
// stays inside the loop.
Command MenuBar(App& app) {
    scr::WriteAt(35, 1, app.Tit, "HAUPTMENÜ"_cp);
    int hiFore = 0, hiBack = app.Monochrome ? 7 : 3;
    scr::RectBuffer saved;
    for (;;) {
        // Saved before the highlight and restored before returning, so a command starts on a
        // screen without highlight or help text.
        scr::SaveRect(1, 1, 80, 25, saved);
        const BarEntry& item = kBar[app.BarItem - 1];
        Span span = BarEntrySpan(app.BarItem);
        scr::WriteAt(span.col1, span.row, hiFore, hiBack, " " + std::string(item.name) + " ");
        scr::WriteAt(1, 25, HelpLineFore(app), 7, item.help);
        int k = scr::GetPointKey();
        scr::Pointer at = scr::LastPointer();
        // A mouse event replaces the key. A mere move gives 0, which leads to no command, and the
        // next turn draws the item now in BarItem.
        if (at.kind != scr::Pointer::None) k = PointAtBar(app, at);
        Command result = Command::None;
        switch (k) {
            case scr::kRight:
            case scr::kMouseRight:
            case scr::kTab:
            case ' ':
                // Wraps at the end: 6 % 7 + 1 = 7, but 7 % 7 + 1 = 1.
                app.BarItem = app.BarItem % 7 + 1;
                break;
            case scr::kLeft:
            case scr::kMouseLeft:
            case scr::kCtrlP:
                app.BarItem = app.BarItem == 1 ? 7 : app.BarItem - 1;
                break;
            case scr::kHome:
                app.BarItem = 1;
                break;
            case scr::kEnd:
                app.BarItem = 7;
                break;
            case scr::kEnter:
            case scr::kMouseLeftButton:
                // The pointer may have chosen another item than the one drawn.
                result = kBar[app.BarItem - 1].command;
                scr::WaitButtonsUp();
                break;
            default:
                for (const BarKey& b : kBarKeys)
                    if (k == b.key) result = b.command;
                // A letter gives the item's command at once without moving BarItem; Dispatch sets
                // it after the menu or the end question.
                for (const BarEntry& b : kBar)
                    if (cp437::UpCase(k) == b.hot) result = b.command;
                break;
        }
        scr::RestoreRect(1, 1, 80, 25, saved);
        if (result != Command::None) return result;
    }
}

Command PullDownMenu(App& app, int menu) {
    const MenuDef& def = Menu(menu);
    int n = static_cast<int>(def.entries.size());
    int win = scr::WinCreate(def.col, def.row, def.width, def.height);
    if (app.Schatten == 1) scr::WinShadow(win);
    uint8_t attr = scr::Attr(app.Menu);
    scr::WinSetColors(win, attr, attr, attr);
    scr::WinAktivieren(win);
    scr::WriteAt(def.titleCol, def.titleRow, app.Menu, def.title);
    scr::WriteAt(def.sepCol, def.sepRow, app.Menu,
                 std::string(def.sepCount, static_cast<char>(196)));
    for (int i = 0; i < n; ++i) {
        std::string text = EntryText(def.entries[i], app);
        if (def.padded) text = " " + text + " ";
        scr::WriteAt(def.entryCol, def.firstRow + i, app.Menu, text);
    }
    // Goes over the texts just written, so this loop has to come second.
    for (int i = 0; i < n; ++i)
        if (def.entries[i].hot)
            scr::WriteAt(def.entries[i].hotCol, def.firstRow + i, 15, app.Menu.back,
                         std::string(1, def.entries[i].hot));

    int sel = 1;
    Command result = Command::None;
    bool done = false;
    scr::RectBuffer saved;
    while (!done) {
        scr::SaveRect(1, 1, 80, 25, saved);
        const MenuEntry& e = def.entries[sel - 1];
        Span span = EntrySpan(def, sel);
        // Written from EntryText so that the shadow's check mark stays visible while its entry is
        // highlighted.
        scr::WriteAt(span.col1, span.row, 15, 0, " " + EntryText(e, app) + " ");
        scr::WriteAt(1, 25, HelpLineFore(app), 7, e.help);
        int k = scr::GetPointKey();
        scr::Pointer at = scr::LastPointer();
        if (at.kind == scr::Pointer::Move || at.kind == scr::Pointer::Press) {
            // The pointer over an entry highlights it, a left click there
            // chooses it; a click outside the window closes the menu and
            // still counts where it was aimed (another item of the bar).
            int i = EntryAt(def, at.col, at.row);
            if (i != 0) sel = i;
            // Drops the event's own key code, so a move or a left click on the frame only leads to
            // a redraw.
            k = 0;
            if (at.kind == scr::Pointer::Press && at.button == 1) {
                if (i != 0)
                    k = scr::kEnter;
                else if (!InWindow(def, at.col, at.row))
                    k = scr::kEsc;
            } else if (at.kind == scr::Pointer::Press) {
                // A button other than the left one closes the menu, even over an entry.
                k = scr::kMouseRightButton;
            }
            if (k == scr::kEnter) scr::WaitButtonsUp();
            // The result stays None, so Dispatch runs nothing, and the next MenuBar call gets the
            // press.
            if (k == scr::kEsc) scr::PutBackPress();
        }
        switch (k) {
            case scr::kDown:
            case scr::kMouseDown:
                sel = sel % n + 1;
                break;
            case scr::kUp:
            case scr::kMouseUp:
                sel = sel == 1 ? n : sel - 1;
                break;
            case scr::kHome:
                sel = 1;
                break;
            case scr::kEnd:
                sel = n;
                break;
            case scr::kEnter:
            case scr::kMouseLeftButton:
                result = def.entries[sel - 1].command;  // the pointer may have moved sel
                done = true;
                break;
            case scr::kEsc:
            case scr::kMouseRightButton:
                done = true;
                break;
            case scr::kF1:
                // done stays false, so the menu goes on with the same entry after the help window
                // closes.
                ShowHelp(app, e.helpKey, app.Help);
                break;
            default:
                for (const MenuEntry& entry : def.entries) {
                    bool shortcut = k == entry.keys[0] || k == entry.keys[1];
                    // The limit keeps codes from 128 up from being taken for a letter. Both sides
                    // are folded because some hot letters are small: 'u' answers to u and U.
                    bool hot = entry.hot && k < 128 && cp437::UpCase(k) == cp437::UpCase(entry.hot);
                    if (k != 0 && (shortcut || hot)) {
                        result = entry.command;
                        done = true;
                        break;
                    }
                }
                break;
        }
        // The help text in row 25 lies below every menu's frame, so this restore, not the closing
        // of the window, is meant to remove it.
        scr::RestoreRect(1, 1, 80, 25, saved);
    }
    // Closed before returning, as Dispatch runs the chosen command only after this call.
    scr::WinClose(win);
    return result;
}

}  // namespace kt
