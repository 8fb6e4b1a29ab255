// DRUCK, the print program: prints one job of the main program on LPT1 (the
// current card, all cards, the marked cards, or a list of card titles) and
// ends. It only reads the database.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "host/printer.h"
#include "printjob/printjob.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace druck {

// One job's printing: the printer, the colours of the page change prompt and
// the abort flag, set once the printer error window has been shown (or the
// print was cancelled while the printer took nothing).
struct PrintRun {
    host::Printer& lst;
    scr::ColorPair prompt{15, 3};
    host::PrinterFeed feed = host::PrinterFeed::Sheet;  // continuous: no page change prompt
    bool abort = false;
    bool readError = false;    // a read of the database failed since the last check
    bool heldLineEnd = false;  // the CR LF of a form feed, not sent yet
};

// After printed lines: an I/O error since the last check (on the printer, or
// in a read of the database) shows the printer error window and sets abort;
// a cancelled printer sets abort without it.
void CheckPrinterError(PrintRun& run);
// The printer error window; waits for any key or mouse button.
void ShowPrinterError();

// Job kinds 1 to 5. Each returns at once when abort is set.
void PrintCurrentCard(PrintRun& run, std::string_view workFile, int32_t card);
void PrintAllCards(PrintRun& run, std::string_view workFile);
void PrintMarkedCards(PrintRun& run, std::string_view workFile);
void PrintTitleList(PrintRun& run, std::string_view workFile);
void PrintMarkedTitleList(PrintRun& run, std::string_view workFile);

// Prints the job on the printer, then sends the rest and closes the printer;
// a failure there still shows the printer error window. Any other kind
// prints nothing. Continuous paper prints the same bytes without asking for
// new sheets, with a form feed wherever a sheet ends that has none, so that
// a spooler's page is one sheet (and no line end after the last form feed,
// which would begin an empty page).
void RunJob(const printjob::PrintJob& job, host::Printer& lst,
            host::PrinterFeed feed = host::PrinterFeed::Sheet);

// Texts of the settings that only take one of two values.
inline constexpr std::string_view kBadCharset =
    "KARTOTEK_PRINTER_CHARSET muß CP437 oder UTF-8 sein !"_cp;
inline constexpr std::string_view kBadFeed =
    "KARTOTEK_PRINTER_FEED muß sheet oder continuous sein !"_cp;

// The program: the job file of the current directory, printed on LPT1 in
// the character set and with the paper feed the printer settings name; a
// setting of another value is told in a box and nothing is printed.
// Always 0: every trouble it meets is shown or ends the job quietly.
int RunDruck();

// Runs after every box has closed (the program gives the screen back there).
void SetAfterBox(std::function<void()> hook);
// Asked while the printer takes nothing; true cancels the print as the
// printer error window would end it, without the window (Esc on the terminal).
void SetCancelCheck(std::function<bool()> check);

}  // namespace druck
