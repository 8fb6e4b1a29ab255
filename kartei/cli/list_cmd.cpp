// kartei list DB [--field NAME --word WORD] [--marked]
#include "host/console.h"
#include "kartei/cli/commands.h"
#include "kartei/common/database_arg.h"
#include "kartei/common/report.h"
#include "kartei/exchange/fields.h"
#include "kartei/export/list.h"
#include "text/cp437.h"

namespace kartei {

namespace {

// Prints the cards of a database as a table, optionally only the marked ones or those whose field
// contains a word. AddList binds the options to a shared ListArgs and leaves RunList in action.
// RunList turns field name and word into a ListFilter first, so wrong input ends the job before
// the database's folder is entered, and then prints to standard output at the terminal's width.
struct ListArgs {
    std::string db;
    std::string field;
    std::string word;
    bool marked = false;
};

int RunList(const ListArgs& a) {
    ListFilter filter;
    filter.markedOnly = a.marked;
    if (!a.field.empty()) {
        filter.field = FieldByName(a.field);
        // A name that FieldByName does not know leaves filter.field unset; going on would list
        // cards without the filter the user asked for.
        if (!filter.field) {
            Say("Unbekanntes Feld »" + a.field +
                "«; möglich sind die Spaltennamen des Exports, "
                "z. B. Modell-Nr, Bezeichnung, Hersteller, Katalog-Nr.");
            return kFailure;
        }
        char32_t bad = 0;
        // The word is converted to code page 437, the encoding the search works in. The empty word
        // is tested first, so bad is described only after a failed conversion has had the chance
        // to set it.
        if (a.word.empty() || !cp437::ToCp437(a.word, filter.word, bad)) {
            Say(a.word.empty() ? std::string("Das Suchwort ist leer.")
                               : "Im Suchwort steht " + DescribeChar(bad) +
                                     ", das es in Codepage 437 nicht gibt.");
            return kFailure;
        }
    }
    DbName db = ParseDbName(a.db);
    InFolder in(db.dir);
    int width = host::TerminalColumns(host::Stream::Out);
    // Zero or less means there is no terminal width to use, as when the output is redirected; the
    // table then gets 80 columns.
    if (width <= 0) width = 80;
    // The empty path selects standard output; the count below goes out through Say and so stays
    // out of the table.
    Output out("");
    ListResult r = ListCards(db.workFile, filter, width, out);
    Say(std::to_string(r.listed) + " von " + std::to_string(r.cards) + " Karten.");
    return kOk;
}

}  // namespace

void AddList(CLI::App& app, Action& action) {
    auto a = std::make_shared<ListArgs>();
    CLI::App* sub = app.add_subcommand(
        "list",
        "Zeigt die Karten als Tabelle (Nr, Modell-Nr, Bezeichnung, Maßstab, Hersteller, "
        "Markiert), so breit wie das Terminal, 80 Spalten in einer Weiterleitung. Mit --field "
        "und --word nur die Karten, deren Feld das Wort enthält, genau wie die Suche des "
        "Programms: Groß- und Kleinschreibung, Umlaute und Leerzeichen zählen.");
    sub->add_option("DB", a->db, "die Kartei, z. B. AUTOS oder AUTOS.KTD")->required();
    CLI::Option* field =
        sub->add_option("--field", a->field, "das Feld, z. B. Bezeichnung oder Hersteller");
    CLI::Option* word = sub->add_option("--word", a->word, "das gesuchte Wort");
    // The two calls make the options depend on each other in both directions: --field alone and
    // --word alone are each refused while parsing, before RunList runs.
    field->needs(word);
    word->needs(field);
    sub->add_flag("--marked", a->marked, "nur die markierten Karten");
    sub->callback([a, &action] { action = [a] { return RunList(*a); }; });
}

}  // namespace kartei
