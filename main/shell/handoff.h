// The print hand-off: the job for the print program, then the end of the run.
#pragma once

#include "main/core/app.h"
#include "printjob/printjob.h"

namespace kt {

// Checks the database, the print program and the printer (a message box when
// one is missing), writes the job and the batch and ends the program.
void HandOffPrintJob(App& app, printjob::Kind kind);

}  // namespace kt
