// The print hand-off: the job for the print program, then the end of the run.
#pragma once

#include "main/core/app.h"
#include "printjob/printjob.h"

namespace kt {

// Checks the database, the print program and the printer (a message box when
// one is missing), writes the job and the batch and ends the program.
void HandOffPrintJob(App& app, printjob::Kind kind);

// At start after a print: the job file the print left names the database and
// the card printed from; when it names the open database, that card becomes
// the current one again. The profile, written only at a regular end, knows
// nothing of it.
void TakeCardOfLastPrint(App& app);

}  // namespace kt
