// kartei html DB [--marked] [-o FILE]
#include <filesystem>
#include <iostream>
#include <memory>

#include "host/console.h"
#include "host/host.h"
#include "kartei/catalogue/catalogue.h"
#include "kartei/catalogue/page.h"
#include "kartei/catalogue/pictures/picture_cache.h"
#include "kartei/catalogue/pictures/pictures.h"
#include "kartei/cli/commands.h"
#include "kartei/common/database_arg.h"
#include "kartei/common/output.h"
#include "kartei/common/report.h"
#include "store/store.h"

namespace kartei {

namespace {

struct HtmlArgs {
    std::string db;
    std::string output;
    bool marked = false;
};

int RunHtml(const HtmlArgs& args) {
    if (args.output.empty() && host::IsTerminal(host::Stream::Out)) {
        Say("html: Die Seite ist zu lang für das Terminal: mit -o DATEI in eine Datei schreiben "
            "oder die Ausgabe umleiten.");
        return kFailure;
    }
    std::string output =
        args.output.empty() || args.output == "-" ? std::string() : Absolute(args.output);
    DbName name = ParseDbName(args.db);
    InFolder folder(name.dir);
    if (!output.empty()) RefuseOwnFiles(output, name.workFile);
    ReadyToRead(name.workFile);
    int32_t last = store::ReadLastCard(name.workFile);

    // The name shown is the card file's as it lies on disk, without extension.
    std::string title = std::filesystem::path(host::HostPath(name.workFile)).stem().string();

    std::unique_ptr<PictureIndex> pictures;
    std::filesystem::path picFolder = FindPictureFolder(name.workFile);
    // The image library is started by the first picture that needs it: a
    // page of pictures scaled before, or of camera JPEGs alone, is made
    // without it. Where it does not start, each picture that needed it is
    // skipped with its reason.
    if (!picFolder.empty()) pictures = std::make_unique<PictureIndex>(picFolder);

    Progress progress("html", 2 * (int64_t{last} + 1));
    int pass = 0;
    CatalogueInput in;
    in.title = title;
    in.date = CatalogueDate();
    in.markedOnly = args.marked;
    in.cards = [&](const CardVisitor& visit, const CardPass& what) {
        int64_t base = pass++ * (int64_t{last} + 1);
        DatabaseCards(name.workFile, args.marked, [&](int32_t n) { progress.Step(base + n); })(
            visit, what);
    };
    in.pictures = pictures.get();
    in.warnings = &std::cerr;

    CatalogueResult result;
    {
        // The page is taken only whole; on any error an older one stays.
        Output out(output);
        result = WriteCatalogue(in, out);
        progress.Done();
        out.Close();
    }
    // The cache forgets the pictures that are gone from the folder or changed.
    if (pictures) PrunePictureCache(picFolder);
    std::string what =
        std::to_string(result.cards) + (args.marked ? " markierte Karten" : " Karten");
    if (pictures) what += ", " + std::to_string(result.pictures) + " Bilder";
    if (result.skippedPictures)
        what += " (" + std::to_string(result.skippedPictures) + " übersprungen)";
    Say("html: " + what + (output.empty() ? " geschrieben." : " nach " + output + " geschrieben."));
    return kOk;
}

}  // namespace

void AddHtml(CLI::App& app, Action& action) {
    auto args = std::make_shared<HtmlArgs>();
    CLI::App* sub = app.add_subcommand(
        "html",
        "Schreibt einen Katalog der Kartei als eine HTML-Seite, die nichts nachlädt: Zahlen, "
        "Diagramme (Maßstab, Hersteller, Jahrzehnt, markiert), eine Tabelle zum Suchen und "
        "Sortieren, alle Felder einer Karte per Klick und die Bilder aus dem Ordner DB.BILDER "
        "neben der Kartei.");
    sub->add_option("DB", args->db, "die Kartei, z. B. AUTOS oder AUTOS.KTD")->required();
    sub->add_flag("--marked", args->marked, "nur die markierten Karten");
    sub->add_option("-o,--output", args->output,
                    "die Seite in diese Datei statt auf die Standardausgabe")
        ->type_name("DATEI");
    sub->callback([args, &action] { action = [args] { return RunHtml(*args); }; });
}

}  // namespace kartei
