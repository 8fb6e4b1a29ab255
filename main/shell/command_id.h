// Everything the menu bar and the pull-down menus can hand the main loop:
// one value per command. The menu tables (main/shell/menus.h) say which key
// and which entry give which command; the table of actions
// (main/shell/actions.h) has one row for each, checked when it compiles.
#pragma once

namespace kt {

enum class Command {
    None,  // a pull-down menu closed without a choice

    // Menu bar items 1-6 open their pull-down menu, item 7 asks to end.
    DateiMenu,
    KarteikarteMenu,
    SuchenMenu,
    MarkierenMenu,
    AusdruckenMenu,
    ConfigMenu,
    End,
    BarHelp,  // F1 on the menu bar: help for the highlighted item

    // Datei
    SelectDatabase,
    NewDatabase,
    ViewDirectory,
    DeleteDatabase,
    RenameDatabase,
    DatabaseInfo,
    OsShell,

    // Karteikarte
    EditCard,
    NewCard,
    DeleteCard,
    DuplicateCard,

    // Suchen
    SearchModellNr,
    SearchKennung,
    SearchBezeichnung,
    SearchHersteller,
    SearchKatalogNr,
    NextCard,
    PreviousCard,
    FirstCard,
    LastCard,

    // Markieren
    MarkCard,
    UnmarkCard,
    MarkByModellNr,
    MarkByKennung,
    MarkByBezeichnung,
    MarkByHersteller,
    UnmarkAll,
    NextMarkedCard,
    PreviousMarkedCard,
    ExportMarked,

    // Ausdrucken
    PrintCard,
    PrintAllCards,
    PrintMarkedCards,
    PrintTitleList,
    PrintMarkedTitleList,

    // Config
    MenuColours,
    MessageColours,
    TitleColours,
    HelpColours,
    ToggleShadow,
    About,

    // F5: the pictures of the current card (a key the menus leave free).
    ShowPictures,

    kCount  // the number of commands; stays last
};

}  // namespace kt
