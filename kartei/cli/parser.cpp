// The parser of kartei: German help and German messages for wrong use.
#include <cstdio>
#include <iostream>
#include <string>

#include "frame/version.h"
#include "host/host.h"
#include "kartei/cli/commands.h"
#include "kartei/common/report.h"

namespace kartei {

namespace {

// Declares the command line, parses it and runs the chosen job. BuildParser sets German texts and
// adds each entry of kCommands; Main parses, which makes the chosen subcommand's callback fill
// action, and calls action only once parsing has succeeded. Parse errors are put into German by
// cutting the names out of the library's English messages with After and Before, so those depend
// on its wording.
std::string After(const std::string& text, const std::string& marker) {
    auto p = text.find(marker);
    return p == std::string::npos ? std::string() : text.substr(p + marker.size());
}

// Unlike After, which gives an empty string when the marker is missing, this gives the whole text,
// so an unexpected message is still shown.
std::string Before(const std::string& text, const std::string& marker) {
    auto p = text.find(marker);
    return p == std::string::npos ? text : text.substr(0, p);
}

// The parser's complaint in German; the names it mentions stay as they are.
std::string GermanParseError(const CLI::ParseError& e) {
    const std::string what = e.what();
    // The casts pick the message by error class; a pointer cast that does not fit gives null and
    // falls through to the next test.
    if (dynamic_cast<const CLI::ExtrasError*>(&e))
        return "Unerwartete Angabe: " + After(what, "expected: ");
    if (dynamic_cast<const CLI::RequiredError*>(&e)) {
        // The first letter is left out so that both "Subcommand" and "subcommand" match. A missing
        // argument takes the other way: "DB is required" becomes "Angabe fehlt: DB".
        if (what.find("ubcommand") != std::string::npos)
            return "Ein Befehl fehlt (check, repair, export, import, list …).";
        return "Angabe fehlt: " + Before(what, " is required");
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e))
        return "Zu dieser Angabe fehlt ein Wert oder es sind zu viele: " + Before(what, ":");
    // For example, "--field requires --word" becomes "--field geht nur zusammen mit --word".
    if (dynamic_cast<const CLI::RequiresError*>(&e))
        return Before(what, " requires ") + " geht nur zusammen mit " + After(what, " requires ");
    if (dynamic_cast<const CLI::ExcludesError*>(&e))
        return Before(what, " excludes ") + " schließt " + After(what, " excludes ") + " aus";
    if (dynamic_cast<const CLI::ConversionError*>(&e) ||
        dynamic_cast<const CLI::ValidationError*>(&e))
        return "Ungültiger Wert: " + what;
    return "Falscher Aufruf: " + what;
}

// The keys are the library's own English words and must match them exactly; a label without an
// entry appears in English.
std::shared_ptr<CLI::Formatter> GermanFormatter() {
    auto f = std::make_shared<CLI::Formatter>();
    f->label("Usage", "Aufruf");
    f->label("OPTIONS", "OPTIONEN");
    f->label("SUBCOMMAND", "BEFEHL");
    f->label("SUBCOMMANDS", "BEFEHLE");
    f->label("Positionals", "Argumente");
    f->label("REQUIRED", "(nötig)");
    f->label("TEXT", "TEXT");
    f->label("Needs", "braucht");
    f->label("Excludes", "schließt aus");
    f->column_width(26);
    return f;
}

}  // namespace

void BuildParser(CLI::App& app, Action& action) {
    app.name("kartei");
    app.description(
        "kartei – die Kartei außerhalb des Kartenbildschirms: prüfen, reparieren, "
        "exportieren, importieren, auflisten.\n"
        "Eine Datei (DB) wird genannt wie in den Programmen: AUTOS, AUTOS.KTD, in "
        "beliebiger Schreibweise.\n");
    app.formatter(GermanFormatter());
    // Must precede every option made below, because a new option copies these defaults at its
    // creation; subcommands inherit them too.
    app.option_defaults()->group("Optionen");
    app.set_help_flag("-h,--help", "Diese Hilfe zeigen");
    app.set_version_flag("--version", frame::kVersionLine, "Die Version zeigen");
    // Exactly one subcommand is needed, so a call without one is a parse error and not a silent
    // success.
    app.require_subcommand(1);
    app.footer(
        "Rückgabewerte: 0 erledigt und in Ordnung, 1 Probleme gefunden oder Zeilen "
        "abgewiesen, 2 falscher Aufruf oder Dateifehler.\n"
        "Hilfe zu einem Befehl: kartei BEFEHL --help");

    for (AddCommand add : kCommands) add(app, action);
    // The empty filter yields all subcommands declared so far, so this loop has to follow the one
    // that adds them. Called without an argument, the function would give only those chosen on the
    // command line.
    for (CLI::App* sub : app.get_subcommands({})) {
        sub->group("Befehle");
        sub->formatter(app.get_formatter());
        sub->set_help_flag("-h,--help", "Diese Hilfe zeigen");
    }
}

// app and action live here for the whole run, which keeps the references captured by the callbacks
// valid. The handlers go from special to general: help and version derive from Success, and
// Success from ParseError, so another order would report them as errors.
int Main(int argc, const char* const* argv) {
    CLI::App app;
    Action action;
    BuildParser(app, action);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Help, like every message, goes to standard error.
        std::cerr << app.help();
        return kOk;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << '\n';
        return kOk;
    } catch (const CLI::Success&) {
        return kOk;
    } catch (const CLI::ParseError& e) {
        // A subcommand's own --help arrives as CallForHelp from within it.
        Say(GermanParseError(e));
        Say("Hilfe: kartei --help, kartei BEFEHL --help");
        return kFailure;
    }
    // Calling an empty std::function would throw std::bad_function_call, which no handler below
    // catches.
    if (!action) return kFailure;
    try {
        return action();
    } catch (const host::DosError& e) {
        SayFileError(e);
        return kFailure;
    } catch (const FileError& e) {
        Say(e.what());
        return kFailure;
    } catch (const UsageError& e) {
        // A wrong database name is noticed only when the job runs ParseDbName, after parsing, so
        // the hint about the help is repeated here.
        Say(e.what());
        Say("Hilfe: kartei --help, kartei BEFEHL --help");
        return kFailure;
    }
}

}  // namespace kartei
