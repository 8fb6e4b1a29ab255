// The print hand-off: the main program prints nothing itself. It leaves the
// job in "druck.$%&" and the print batch "tmp.bat", and ends; the start
// script then runs the batch, which runs the print program and starts the
// main program again.
#include "main/shell/handoff.h"

#include <optional>
#include <string>

#include "dialogs/boxes.h"
#include "host/host.h"
#include "host/printer.h"
#include "host/shipped.h"
#include "main/core/messages.h"
#include "printjob/printjob.h"

namespace kt {

void HandOffPrintJob(App& app, printjob::Kind kind) {
    if (!DatabaseOpen(app, NoDatabase::InBearbeitung)) return;
    // The print program of the current directory, else the installed one
    // (the start script runs the same).
    if (host::ShippedProgram("druck").empty())
        return Tell(app, "Druckprogramm konnte nicht gefunden werden.");
    if (host::PrinterStatus() != host::kPrinterReady)
        return Tell(app, "Der Drucker ist nicht bereit !");
    printjob::WritePrintJob({app.WorkFile, app.CurrentCard, kind, app.Msgw.fore, app.Msgw.back});
    printjob::WritePrintBatch();
    // Ends the main program as it stands: no profile, the screen untouched.
    throw host::ProgramExit{0};
}

void TakeCardOfLastPrint(App& app) {
    if (app.WorkFile.empty() || !FileExists(std::string(printjob::kJobFileName))) return;
    std::optional<printjob::PrintJob> job = printjob::ReadPrintJob();
    if (job && host::SameFileOrName(job->workFile, app.WorkFile))
        app.CurrentCard = job->currentCard;
}

}  // namespace kt
