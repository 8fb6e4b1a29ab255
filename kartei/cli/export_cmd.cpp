// kartei export DB [--format csv|json] [--marked] [-o FILE]
#include "kartei/cli/commands.h"
#include "kartei/common/database_arg.h"
#include "kartei/common/output.h"
#include "kartei/common/report.h"
#include "kartei/export/export.h"

namespace kartei {

namespace {

// Writes the cards of a database as CSV or JSON to a file or to standard output. AddExport binds
// the options to a shared ExportArgs, and its callback leaves RunExport in action. RunExport
// settles the output path first, then enters the database's folder, refuses targets that belong to
// the program, and only then opens the output and exports.
struct ExportArgs {
    std::string db;
    std::string format = "csv";
    bool marked = false;
    std::string output;
};

int RunExport(const ExportArgs& a) {
    // Made absolute before the folder changes; otherwise a relative name would land beside the
    // database instead of where the user stands. Both no -o and "-" become the empty string, which
    // Output takes as standard output.
    const std::string output =
        a.output.empty() || a.output == "-" ? std::string() : Absolute(a.output);
    DbName db = ParseDbName(a.db);
    InFolder in(db.dir);
    // Must come before Output opens the target, and after InFolder, since the database's files are
    // looked up in the current folder.
    if (!output.empty()) RefuseOwnFiles(output, db.workFile);
    Output out(output);
    // The parser lets only csv and json through, so whatever is not json is csv, the default
    // included.
    ExportResult r =
        ExportCards(db.workFile, a.format == "json" ? Format::Json : Format::Csv, a.marked, out);
    Say(std::to_string(r.exported) + " von " + std::to_string(r.cards) + " Karten exportiert.");
    return kOk;
}

}  // namespace

void AddExport(CLI::App& app, Action& action) {
    auto a = std::make_shared<ExportArgs>();
    CLI::App* sub = app.add_subcommand(
        "export",
        "Schreibt alle Karten (oder nur die markierten) in Kartenreihenfolge als CSV (RFC 4180: "
        "Komma, CR LF, Kopfzeile) oder JSON (eine Liste von Objekten), in UTF-8. Spalten: Nr, "
        "Markiert (ja/nein), dann die zwanzig Felder mit ihren Namen vom Bildschirm.");
    sub->add_option("DB", a->db, "die Kartei, z. B. AUTOS oder AUTOS.KTD")->required();
    sub->add_option("--format", a->format, "csv (Vorgabe) oder json")
        ->check(CLI::IsMember({"csv", "json"}));
    sub->add_flag("--marked", a->marked, "nur die markierten Karten");
    sub->add_option("-o,--output", a->output, "in diese Datei statt auf die Standardausgabe");
    sub->callback([a, &action] { action = [a] { return RunExport(*a); }; });
}

}  // namespace kartei
