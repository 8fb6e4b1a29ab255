// kartei import FILE NEW [--format csv|json] [--force]
#include "host/host.h"
#include "kartei/cli/commands.h"
#include "kartei/common/database_arg.h"
#include "kartei/common/report.h"
#include "kartei/import/importer.h"

namespace kartei {

namespace {

// Builds a new database from a CSV or JSON file and maps the importer's outcome to a message and
// an exit status. AddImport binds the options to a shared ImportArgs and leaves RunImport in
// action. RunImport decides on the format, fixes the source path, enters the target's folder and
// hands the rest to ImportFile.
struct ImportArgs {
    std::string file;
    std::string db;
    std::string format;
    bool force = false;
};

int RunImport(const ImportArgs& a) {
    Format format;
    // An explicit --format wins over the file's extension. With neither to go by, the job ends
    // before format, which has no initial value, is read.
    if (!a.format.empty()) {
        format = a.format == "json" ? Format::Json : Format::Csv;
    } else if (!FormatOfName(a.file, format)) {
        Say("Das Format von " + a.file +
            " ist nicht an der Endung (.csv, .json) zu erkennen; "
            "bitte --format csv oder --format json angeben.");
        return kFailure;
    }
    // FILE is relative to the user's folder and NEW to its own, so the source is made absolute
    // before InFolder changes the current folder.
    const std::string file = Absolute(a.file);
    DbName db = ParseDbName(a.db);
    InFolder in(db.dir);
    // Gets the source twice: as the absolute path, which holds in the new folder, and as the user
    // typed it.
    ImportOutcome r = ImportFile(file, a.file, format, db.workFile, a.force,
                                 [](const std::string& line) { Say(line); });
    switch (r.status) {
        case ImportOutcome::Done:
            Say(std::to_string(r.cards) + " Karten in " + Shown(db.workFile) + " geschrieben.");
            return kOk;
        case ImportOutcome::Refused:
            // One refusal reads "1 Zeile abgewiesen; nichts geschrieben.", three read "3
            // Abweisungen; nichts geschrieben."
            Say(std::to_string(r.refusals) +
                (r.refusals == 1 ? " Zeile abgewiesen" : " Abweisungen") + "; nichts geschrieben.");
            // Refused rows give status 1, while an existing or locked database gives 2, so a
            // script can tell bad data from a target that could not be written.
            return kProblems;
        case ImportOutcome::Exists:
            Say("Die Kartei " + Shown(db.workFile) +
                " gibt es schon; --force ersetzt sie, sobald die "
                "neue vollständig ist.");
            return kFailure;
        case ImportOutcome::Locked:
            Say("Die Kartei " + Shown(db.workFile) +
                " wird gerade von einem anderen Programm "
                "geschrieben (ktmain mit offenem Menü oder Dialog, oder kartei); nichts "
                "geschrieben.");
            return kFailure;
    }
    // Reached only if status holds none of the four values above; it counts as a failure.
    return kFailure;
}

}  // namespace

void AddImport(CLI::App& app, Action& action) {
    auto a = std::make_shared<ImportArgs>();
    CLI::App* sub = app.add_subcommand(
        "import",
        "Baut aus einer CSV- oder JSON-Datei, wie export sie schreibt, eine neue Kartei. Die "
        "Spalten werden an ihrem Namen in der Kopfzeile erkannt, in beliebiger Reihenfolge; Nr "
        "zählt nicht, Markiert (ja/nein) darf fehlen, unbekannte Spalten sind ein Fehler. Jede "
        "Zeile wird geprüft, bevor die Kartei geschrieben wird: zu lange Texte, Zeichen, die "
        "Codepage 437 nicht kennt, mehr als 200.001 Karten werden mit Datei, Zeile, Spalte und "
        "Feld gemeldet, und dann wird nichts geschrieben.");
    sub->add_option("FILE", a->file, "die CSV- oder JSON-Datei")->required();
    sub->add_option("NEW", a->db, "die neue Kartei, z. B. AUTOS2 oder AUTOS2.KTD")->required();
    // Without this option the string stays empty, and that is how RunImport knows to go by the
    // extension.
    sub->add_option("--format", a->format, "csv oder json (sonst nach der Endung von FILE)")
        ->check(CLI::IsMember({"csv", "json"}));
    sub->add_flag("--force", a->force,
                  "eine vorhandene Kartei dieses Namens ersetzen, sobald die neue vollständig ist");
    sub->callback([a, &action] { action = [a] { return RunImport(*a); }; });
}

}  // namespace kartei
