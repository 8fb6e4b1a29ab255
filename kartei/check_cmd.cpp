// kartei check DB
#include "kartei/commands.h"
#include "kartei/db.h"
#include "kartei/report.h"

namespace kartei {

// Adds the check subcommand to the parser and takes the required DB argument. Choosing it stores a
// job in action that prints one line and gives kFailure, without opening the database.
void AddCheck(CLI::App& app, Action& action) {
    auto db = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand(
        "check",
        "Prüft die drei Dateien einer Kartei und meldet jedes Problem in einer Zeile "
        "(Karte ab 1 gezählt, Feld). Schreibt nichts.");
    sub->add_option("DB", *db, "die Kartei, z. B. AUTOS oder AUTOS.KTD")->required();
    sub->callback([db, &action] {
        action = [db] {
            Say("check: noch nicht gebaut");
            return static_cast<int>(kFailure);
        };
    });
}

}  // namespace kartei
