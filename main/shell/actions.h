// What the main loop does with each command: one row per command, checked
// at compile time to be there exactly once, with everything the loop needs
// to know around it (the code that runs it, the write lock, whether the card
// is read anew first).
#pragma once

#include "main/core/app.h"
#include "main/shell/command_id.h"

namespace kt {

// How a command is carried out.
enum class Route {
    Nothing,    // None: a pull-down menu closed without a choice
    OpensMenu,  // a bar item's pull-down menu, whose choice is run in turn
    Ends,       // the end question
    BarHelp,    // F1 on the bar: the highlighted item's help
    Runs,       // the row's code
};

// The folder's write lock around a command.
enum class Lock {
    None,    // reads only: never waits for another program
    Write,   // writes the database: holds the lock, waiting for it if need be
    IfFree,  // holds it while it runs when it is free (the OS shell)
};

// Whether the command works on the current card: another program may have
// changed the database since the card was shown, so the files are read anew.
enum class CardUse {
    Synced,
    Alone,  // needs nothing of the open database
};

struct Action {
    Command command;
    Route route;
    void (*run)(App&);  // Route::Runs only
    Lock lock;
    CardUse card;
};

// The row of a command (of one out of range: a row that does nothing).
const Action& ActionOf(Command command);

}  // namespace kt
