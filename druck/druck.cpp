#include "druck/druck.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "dialogs/boxes.h"
#include "host/host.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/database.h"
#include "text/cp437.h"

namespace druck {

namespace {

std::function<void()> g_afterBox;
std::function<bool()> g_cancelCheck;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFormFeed = "\x0C";
constexpr std::string_view kRecordLabel = "    Datensatz.....: ";
constexpr std::string_view kTitleHeader = "Karteikarten-Titel";
constexpr std::string_view kMarkedTitleHeader = "Liste der Titel aller markierten Karten";

// The card block: 22-character labels, each followed by the field's text.
const std::array<std::pair<std::string_view, store::Field>, 20> kCardBlock = {{
    {"    Modell-Nr.......: ", store::ModellNr},
    {"    Kennung.........: ", store::Kennung},
    {"    Bezeichnung.....: ", store::Bezeichnung},
    {"    Baujahr.........: ", store::Baujahr},
    {"    Technische Daten: ", store::TechnischeDaten1},
    {"                      ", store::TechnischeDaten2},
    {"                      ", store::TechnischeDaten3},
    {"                      ", store::TechnischeDaten4},
    {"                      ", store::TechnischeDaten5},
    {"                      ", store::TechnischeDaten6},
    {"    Antrieb.........: ", store::Antrieb},
    {"    Motorleistung...: ", store::Motorleistung},
    {"    Getriebe........: ", store::Getriebe},
    {"    Maßstab.........: "_cp, store::Massstab},
    {"    Länge...........: "_cp, store::Laenge},
    {"    Breite..........: ", store::Breite},
    {"    Farbe...........: ", store::Farbe},
    {"    Hersteller......: ", store::Hersteller},
    {"    Katalog-Nr......: ", store::KatalogNr},
    {"    Ersatzteile.....: ", store::Ersatzteile},
}};

void AfterBox() {
    if (g_afterBox) g_afterBox();
}

// Bytes for the printer. On continuous paper the line end after a form feed
// waits for what follows: at the end of the job it would start one more,
// empty page on a spooler.
void Put(PrintRun& r, std::string_view bytes) {
    if (r.heldLineEnd) {
        r.heldLineEnd = false;
        r.lst.Write(kCrLf);
    }
    r.lst.Write(bytes);
}

// A line without the check after it.
void Out(PrintRun& r, std::string_view text) {
    Put(r, text);
    if (text == kFormFeed && r.feed == host::PrinterFeed::Continuous)
        r.heldLineEnd = true;
    else
        r.lst.Write(kCrLf);
}

// A line and the check after it; false when the job is to stop.
bool Line(PrintRun& r, std::string_view text) {
    Out(r, text);
    CheckPrinterError(r);
    return !r.abort;
}

bool Line(PrintRun& r, std::string_view label, std::string_view text) {
    Put(r, label);
    return Line(r, text);
}

// The card block, from a record's bytes.
bool CardBlock(PrintRun& r, const uint8_t* card) {
    for (const auto& [label, field] : kCardBlock)
        if (!Line(r, label, store::FieldView(card, field))) return false;
    return true;
}

bool RecordLine(PrintRun& r, int64_t card) {
    return Line(r, kRecordLabel, std::to_string(card + 1));
}

// A read of the database; a failure is an I/O error, and the check that
// follows it comes at once.
template <class F>
bool Read(PrintRun& r, F&& read) {
    try {
        read();
        return true;
    } catch (const host::DosError&) {
        r.readError = true;
        CheckPrinterError(r);
        return false;
    }
}

bool ReadCount(PrintRun& r, std::string_view workFile, int32_t& n) {
    return Read(r, [&] { n = store::ReadLastCard(workFile); });
}

// Card n's bytes, valid until the next read of the scan.
bool ReadCard(PrintRun& r, store::CardScan& cards, int64_t n, const uint8_t*& card) {
    return Read(r, [&] { card = cards.Record(n); });
}

bool ReadMarked(PrintRun& r, store::MarkScan& marks, int64_t n, bool& marked) {
    return Read(r, [&] { marked = marks.Word(n) == 1; });
}

// Asks for a new sheet once what belongs on this one has gone out. A printer
// that failed meanwhile shows its error instead.
void PageChange(PrintRun& r) {
    if (r.feed == host::PrinterFeed::Continuous) return;
    r.lst.Flush();
    if (r.lst.HasError() || r.lst.Cancelled()) {
        CheckPrinterError(r);
        return;
    }
    dlg::ShowMessage(r.prompt, "Legen Sie bitte ein neues Blatt ein !");
    AfterBox();
}

void TitleList(PrintRun& r, std::string_view workFile, bool markedOnly) {
    std::string_view header = markedOnly ? kMarkedTitleHeader : kTitleHeader;
    const std::string rule(markedOnly ? 79 : 75, '-');
    int32_t n = 0;
    if (!ReadCount(r, workFile, n)) return;
    if (!Line(r, header) || !Line(r, rule)) return;
    const int perPage = markedOnly ? printjob::kMarkedTitlesPerPage : printjob::kTitlesPerPage;
    int count = 0;  // title lines on this page
    store::CardScan cards(workFile);
    store::MarkScan marks(workFile);
    std::string title;
    for (int64_t i = 0; i <= n; ++i) {
        if (markedOnly) {
            bool marked = false;
            if (!ReadMarked(r, marks, i, marked)) return;
            if (!marked) continue;
        }
        // Only the two fields of the title are needed: taken straight from
        // the block, into one reused line.
        const uint8_t* rec = nullptr;
        if (!ReadCard(r, cards, i, rec)) return;
        title.assign(store::FieldView(rec, store::ModellNr));
        title += ',';
        title += store::FieldView(rec, store::Bezeichnung);
        if (!Line(r, title)) return;
        ++count;
        if (count >= perPage) {
            if (!Line(r, kFormFeed)) return;
            PageChange(r);
            if (r.abort) return;
            Out(r, header);
            if (!Line(r, rule)) return;
            count = 0;
        }
    }
}

}  // namespace

void SetAfterBox(std::function<void()> hook) {
    g_afterBox = std::move(hook);
}

void SetCancelCheck(std::function<bool()> check) {
    g_cancelCheck = std::move(check);
}

void ShowPrinterError() {
    scr::CursorShape cursor = scr::GetCursor();
    scr::SetCursor(scr::CursorShape::Hidden);
    int win = scr::WinCreate(1, 21, 80, 5);
    const uint8_t attr = scr::Attr(0, 7);
    scr::WinSetColors(win, attr, attr, attr);
    scr::WinSetFrame(win, 15);
    scr::WinSetTitle(win, "< Bitte beliebige Taste drücken >"_cp, 4);
    scr::WinAktivieren(win);
    scr::WinWrite(win, 2, 2, "FEHLER beim Zugriff auf den Drucker !");
    scr::WaitKey();
    scr::WaitButtonsUp();
    scr::WinClose(win);
    scr::SetCursor(cursor);
    AfterBox();
}

void CheckPrinterError(PrintRun& r) {
    if (r.abort) return;
    // Cancelled (Esc) while the printer took nothing: the job ends as after
    // the error window, without it: the user has just said so.
    if (r.lst.Cancelled()) {
        r.abort = true;
        return;
    }
    bool printerError = r.lst.TakeError();
    if (!printerError && !r.readError) return;
    r.readError = false;
    ShowPrinterError();
    r.abort = true;
}

void PrintCurrentCard(PrintRun& r, std::string_view workFile, int32_t p) {
    store::CardRecord card;
    if (!Read(r, [&] { card = store::ReadCardSlot(workFile, p); })) return;
    CardBlock(r, card.raw.data());
}

void PrintAllCards(PrintRun& r, std::string_view workFile) {
    int32_t n = 0;
    if (!ReadCount(r, workFile, n)) return;
    store::CardScan cards(workFile);
    const uint8_t* card = nullptr;
    // Two cards a sheet, no form feed (but on continuous paper).
    for (int64_t i = 0; i <= n; i += 2) {
        if (!ReadCard(r, cards, i, card)) return;
        if (!RecordLine(r, i) || !Line(r, "") || !CardBlock(r, card) || !Line(r, "") ||
            !Line(r, ""))
            return;
        if (i + 1 > n) return;
        if (!ReadCard(r, cards, i + 1, card)) return;
        if (!RecordLine(r, i + 1) || !Line(r, "") || !CardBlock(r, card) || !Line(r, "")) return;
        // Nobody puts in a new sheet here: a spooler must be told where it begins.
        if (r.feed == host::PrinterFeed::Continuous) Out(r, kFormFeed);
        PageChange(r);
        if (r.abort) return;
    }
}

void PrintMarkedCards(PrintRun& r, std::string_view workFile) {
    int32_t n = 0;
    if (!ReadCount(r, workFile, n)) return;
    store::CardScan cards(workFile);
    store::MarkScan marks(workFile);
    const uint8_t* card = nullptr;
    bool second = false;
    // Two marked cards a sheet, with a form feed after the second.
    for (int64_t i = 0; i <= n; ++i) {
        bool marked = false;
        if (!ReadMarked(r, marks, i, marked)) return;
        if (!marked) continue;
        if (!ReadCard(r, cards, i, card)) return;
        if (!second) {
            if (!RecordLine(r, i) || !Line(r, "") || !CardBlock(r, card) || !Line(r, "")) return;
            second = true;
        } else {
            for (int k = 0; k < 4; ++k) Out(r, "");
            if (!RecordLine(r, i) || !Line(r, "") || !CardBlock(r, card) || !Line(r, "")) return;
            Out(r, kFormFeed);
            PageChange(r);
            if (r.abort) return;
            second = false;
        }
    }
}

void PrintTitleList(PrintRun& r, std::string_view workFile) {
    TitleList(r, workFile, false);
}

void PrintMarkedTitleList(PrintRun& r, std::string_view workFile) {
    TitleList(r, workFile, true);
}

void RunJob(const printjob::PrintJob& job, host::Printer& lst, host::PrinterFeed feed) {
    using printjob::Kind;
    PrintRun r{lst, {job.fore, job.back}, feed};
    switch (job.kind) {
        case Kind::CurrentCard:
            PrintCurrentCard(r, job.workFile, job.currentCard);
            break;
        case Kind::AllCards:
            PrintAllCards(r, job.workFile);
            break;
        case Kind::MarkedCards:
            PrintMarkedCards(r, job.workFile);
            break;
        case Kind::TitleList:
            PrintTitleList(r, job.workFile);
            break;
        case Kind::MarkedTitleList:
            PrintMarkedTitleList(r, job.workFile);
            break;
        default:
            return;
    }
    // The last bytes go out now, and a command may only now report failure.
    lst.Close();
    CheckPrinterError(r);
}

int RunDruck() {
    std::optional<printjob::PrintJob> job = printjob::ReadPrintJob();
    if (!job) return 0;
    // What a command of the main program left unfinished is finished or
    // undone before the database is read.
    store::RecoverBeforeReading(job->workFile);
    const std::optional<host::PrinterCharset> charset = host::PrinterCharsetSetting();
    const std::optional<host::PrinterFeed> feed = host::PrinterFeedSetting();
    if (!charset || !feed) {
        const scr::ColorPair colours{job->fore, job->back};
        if (!charset) dlg::ShowMessage(colours, kBadCharset);
        if (!feed) dlg::ShowMessage(colours, kBadFeed);
        AfterBox();
        return 0;
    }
    host::Printer lst(host::PrinterSetting(), host::kPrinterBuffer, *charset);
    if (g_cancelCheck) lst.SetCancel(g_cancelCheck);
    RunJob(*job, lst, *feed);
    return 0;
}

}  // namespace druck
