// kartei check DB, kartei repair DB
#include "kartei/catalogue/pictures/pictures.h"
#include "kartei/check/check.h"
#include "kartei/cli/commands.h"
#include "kartei/common/database_arg.h"
#include "kartei/common/report.h"
#include "store/lock.h"

namespace kartei {

namespace {

// Checks or repairs one database and turns the outcome into an exit status. AddCheck and AddRepair
// declare the subcommands; parsing fills a shared string and leaves RunCheck or RunRepair in
// action, which Main runs afterwards. Both jobs split the argument into folder and card file and
// enter the folder before they work on the files. RunRepair also takes the write lock and ends
// with the same check that RunCheck makes.
const char* kDbHelp = "die Kartei, z. B. AUTOS oder AUTOS.KTD (Groß- und Kleinschreibung egal)";

int RunCheck(const std::string& arg) {
    DbName db = ParseDbName(arg);
    // The object must live until the return: db.workFile carries no folder, so it names the right
    // file only while the database's folder is the current one.
    InFolder in(db.dir);
    CheckResult r = CheckDatabase(db.workFile, [](const std::string& line) { Say(line); });
    for (const std::string& note : r.notes) Say("Hinweis: " + note);
    // Pictures are no part of the database: named, but no problem of it.
    for (const std::string& name : PicturesWithoutCard(db.workFile))
        Say("Hinweis: Bild ohne Karte: " + name + " (keine Karte hat diese Modell-Nr.)");
    Say(CheckSummary(db.workFile, r));
    // Only r.problems decides the status. With three notes, one picture without a card and no
    // problem, the result is still kOk.
    return r.problems == 0 ? kOk : kProblems;
}

int RunRepair(const std::string& arg) {
    DbName db = ParseDbName(arg);
    InFolder in(db.dir);
    // Taken after the folder is entered, because the name is relative to it. Locals are destroyed
    // in reverse order, so the lock covers the check after the repair and goes before the folder
    // is left.
    host::FolderLock lock = store::TryLockForWriting(db.workFile);
    if (!lock.Held()) {
        Say("Die Kartei " + Shown(db.workFile) +
            " wird gerade von einem anderen Programm geschrieben (ktmain mit offenem Menü oder "
            "Dialog, oder kartei). Bitte dort zum Hauptbildschirm zurückkehren und erneut "
            "versuchen.");
        return kFailure;
    }
    RepairResult r = RepairDatabase(db.workFile, [](const std::string& line) { Say(line); });
    // An empty backupDir is the sign that nothing had to be changed; the second check is then
    // skipped.
    if (r.backupDir.empty()) {
        Say(Shown(db.workFile) + ": nichts zu reparieren.");
        return kOk;
    }
    Say("Sicherung der alten Dateien: " + r.backupDir);
    Say(std::to_string(r.changes) + (r.changes == 1 ? " Änderung." : " Änderungen."));
    // The mended database must pass the check.
    CheckResult after =
        CheckDatabase(db.workFile, [](const std::string& line) { Say("Nachprüfung: " + line); });
    Say("Nachprüfung: " + CheckSummary(db.workFile, after));
    // The status tells how the database stands now, not how much was mended: five changes with no
    // problem left give kOk, one remaining problem gives kProblems.
    return after.problems == 0 ? kOk : kProblems;
}

}  // namespace

void AddCheck(CLI::App& app, Action& action) {
    // The parser writes into this string after AddCheck has returned, so it cannot be a local
    // variable. The lambdas hold copies of the pointer and keep it alive until the job runs.
    auto db = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand(
        "check",
        "Prüft die drei Dateien einer Kartei und meldet jedes Problem in einer Zeile, mit der "
        "Karte (ab 1 gezählt, wie die Bildschirme sie zeigen) und dem Feld: Zähldatei ohne Zahl "
        "oder außerhalb des Bereichs, Karten- oder Markierungsdatei kürzer als gezählt, "
        "Längenbytes über dem Höchstwert eines Feldes, Markierungswörter außer 0 und 1. "
        "Hinweise nennen Bytes ohne Bedeutung, die export und import nicht übernehmen (Plätze "
        "hinter der letzten Karte, Füllbytes ungleich 0, eine anders geschriebene Zähldatei); sie "
        "ändern den Rückgabewert nicht. Schreibt nichts. Rückgabewert 0: in Ordnung, 1: Probleme "
        "gefunden.");
    sub->add_option("DB", *db, kDbHelp)->required();
    sub->callback([db, &action] { action = [db] { return RunCheck(*db); }; });
}

void AddRepair(CLI::App& app, Action& action) {
    auto db = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand(
        "repair",
        "Kopiert die drei Dateien zuerst in einen neuen Sicherungsordner neben ihnen "
        "(NAME-Sicherung-JJJJMMTT-HHMMSS) und behebt dann, was check meldet, ohne eine Karte "
        "mit Inhalt zu verlieren: zu große Längenbytes werden auf den Höchstwert gesetzt und um "
        "die Nullbytes an ihrem Ende gekürzt, fehlende Markierungen als 0 geschrieben, eine "
        "Zählung über die vorhandenen Karten hinaus gesenkt, andere Markierungswörter auf 0 "
        "gesetzt. Jede Datei wird als Ganzes ersetzt; jede Änderung wird gemeldet. Läuft ktmain "
        "gerade einen Befehl auf derselben Kartei, wird nichts geändert.");
    sub->add_option("DB", *db, kDbHelp)->required();
    sub->callback([db, &action] { action = [db] { return RunRepair(*db); }; });
}

}  // namespace kartei
