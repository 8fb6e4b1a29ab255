// The print hand-off: the main program prints nothing itself. It leaves the
// job in "druck.$%&" and the print batch "tmp.bat", and ends; the start
// script then runs the batch, which runs the print program and starts the
// main program again.
#include <string>

#include "dialogs/boxes.h"
#include "host/host.h"
#include "host/printer.h"
#include "main/shell/commands.h"

namespace kt {

namespace {

void Tell(const App& app, std::string_view text) {
    dlg::SetMessageColors(app.MsgwFore, app.MsgwBack);
    dlg::ShowMessage(text);
}

std::string PrintJobText(const App& app, int kind) {
    std::string s;
    s += app.WorkFile + "\r\n";
    s += std::to_string(app.CurrentCard) + "\r\n";
    s += std::to_string(kind) + "\r\n";
    s += std::to_string(app.MsgwFore) + "\r\n";
    s += std::to_string(app.MsgwBack) + "\r\n";
    return s;
}

std::string PrintBatchText() {
    return "@echo off\r\n"
           "cls\r\n"
           "echo ... Daten werden gedruckt ...\r\n"
           "echo.\r\n"
           "druck\r\n"
           "kartotek\r\n";
}

}  // namespace

void HandOffPrintJob(App& app, int kind) {
    if (app.WorkFile.empty()) return Tell(app, "Keine Datei in Bearbeitung.");
    if (!host::IsProgramFile("druck")) return Tell(app, "Druckprogramm konnte nicht gefunden werden.");
    if (host::PrinterStatus() != host::kPrinterReady) return Tell(app, "Der Drucker ist nicht bereit !");
    host::ReplaceFile("druck.$%&", PrintJobText(app, kind));
    host::ReplaceFile("tmp.bat", PrintBatchText());
    // Ends the main program as it stands: no profile, the screen untouched.
    throw host::ProgramExit{0};
}

}  // namespace kt
