// Writes kartei's manual page and bash completion from the one definition of
// its command line (kartei::BuildParser). The pages are UTF-8, as man-db reads them.
//
//   mkdoc man PAGE OUT     the lines '.\" BEFEHLE' and '.\" OPTIONEN' become
//                          kartei's commands and its general options
//   mkdoc completion OUT
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kartei/cli/commands.h"

namespace {

// Text of the command line as roff: backslashes kept literal, a dash that
// starts a word as a real minus (options), a leading dot or quote harmless.
std::string RoffText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A dash after a dash also counts as a word start, so both dashes of "--output" come out
        // as \-, while the one in "OS-Shell" stays a plain hyphen. A dash before a blank or at the
        // end of the text is left alone too.
        bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' || text[i - 1] == '-';
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && wordStart && i + 1 < text.size() && text[i + 1] != ' ')
            out += "\\-";
        else if (c == '\n')
            out += "\n.br\n";
        else
            out += c;
    }
    // roff takes a line that begins with a dot or a quote as a request and would not print it; \&
    // has no width and moves that character off the line start.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// The options of a command that the page and the completion list; a
// command's own --help is said once, among the general options.
std::vector<const CLI::Option*> Options(const CLI::App& app, bool withHelp = true) {
    const CLI::Option* help = app.get_help_ptr();
    // CLI11 hides an option whose group name is empty, so the same rule keeps it out of both
    // outputs. If the parser has no help option, help is null and the second test drops nothing.
    return app.get_options(
        [&](const CLI::Option* o) { return !o->get_group().empty() && (withHelp || o != help); });
}

// The value an option takes: its choices ("csv|json") or its type's name.
std::string ValueName(const CLI::Option* o) {
    std::string type = o->get_type_name();
    // CLI11 appends the description of a set of choices to the type, as in "TEXT:{csv,json}". The
    // brace is then at 5 and its partner at 14, so 8 characters from 6 on are taken and become
    // "csv|json".
    auto brace = type.find('{');
    if (brace != std::string::npos) {
        std::string choices = type.substr(brace + 1, type.find('}', brace) - brace - 1);
        for (char& ch : choices)
            if (ch == ',') ch = '|';
        return choices;
    }
    return type.empty() ? "WERT" : type;
}

// A flag takes no word after it, so one of its two maxima is zero. The completion relies on this
// to know which options swallow the next word.
bool TakesValue(const CLI::Option* o) {
    return o->get_type_size_max() > 0 && o->get_expected_max() > 0;
}

// CLI11 keeps the names without their dashes, so they are put back here; short names come before
// long ones.
std::vector<std::string> Names(const CLI::Option* o) {
    std::vector<std::string> names;
    for (const auto& s : o->get_snames()) names.push_back("-" + s);
    for (const auto& l : o->get_lnames()) names.push_back("--" + l);
    return names;
}

std::string OptionItem(const CLI::Option* o) {
    std::string line;
    // A positional has no dashed names: its placeholder alone, in italics, is the whole item.
    if (o->get_positional()) return "\\fI" + o->get_name(true) + "\\fR";
    for (const auto& n : Names(o)) {
        if (!line.empty()) line += ", ";
        line += "\\fB" + RoffText(n) + "\\fR";
    }
    // An option -f, --format with the choices csv and json ends as bold names parted by a comma,
    // then csv|json in italics.
    if (TakesValue(o)) line += " \\fI" + ValueName(o) + "\\fR";
    return line;
}

std::string OptionsSection(const CLI::App& app, bool withHelp) {
    std::ostringstream out;
    for (const CLI::Option* o : Options(app, withHelp)) {
        // .TP takes the one line after it as the tag and what follows as the indented text, so
        // OptionItem must not contain a line break.
        out << ".TP\n" << OptionItem(o) << "\n" << RoffText(o->get_description()) << "\n";
    }
    return out.str();
}

std::string CommandsSection(const CLI::App& app) {
    std::ostringstream out;
    // With an empty filter CLI11 gives every defined subcommand; the call without an argument
    // would give only those met while parsing, and nothing is parsed here.
    for (const CLI::App* sub : app.get_subcommands({})) {
        out << ".SS \"kartei " << sub->get_name();
        // Positionals are named in the heading in their order, the other options are summed up as
        // one [OPTIONEN]. Help is left out of the list, so a command with no other option gets no
        // such mark.
        bool any = false;
        for (const CLI::Option* o : Options(*sub, false)) {
            if (o->get_positional())
                out << " " << o->get_name(true);
            else
                any = true;
        }
        if (any) out << " [OPTIONEN]";
        // Closes the quote opened after .SS, which keeps the whole heading one argument.
        out << "\"\n" << RoffText(sub->get_description()) << "\n";
        out << OptionsSection(*sub, false);
    }
    return out.str();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The text may still sit in the stream's buffer, and the destructor would swallow an error.
    // Flushing first reports a full disk, and a file that could not be opened fails here as well.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void Replace(std::string& text, const std::string& marker, const std::string& with) {
    // The search goes on behind the inserted text, so a marker inside it is not expanded again.
    // The marker must not be empty, or it would be found at every position without end.
    for (auto p = text.find(marker); p != std::string::npos; p = text.find(marker, p + with.size()))
        text.replace(p, marker.size(), with);
}

std::string ManPage(const CLI::App& app, const std::string& tmpl) {
    std::string page = tmpl;
    // The marker includes its line feed, so it has to end its line in the template. One that is
    // not found stays as it is, and roff skips it as a comment.
    Replace(page, ".\\\" BEFEHLE\n", CommandsSection(app));
    Replace(page, ".\\\" OPTIONEN\n", OptionsSection(app, true));
    return page;
}

std::string Words(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// The completion: commands, each command's options, the values of options
// with choices, and for each positional what fits there (the databases of
// the current folder for DB, a file name for FILE, nothing for a new name).
std::string Completion(const CLI::App& app) {
    std::ostringstream out;
    std::vector<std::string> commands, top;
    for (const CLI::App* sub : app.get_subcommands({})) commands.push_back(sub->get_name());
    for (const CLI::Option* o : Options(app))
        for (const auto& n : Names(o)) top.push_back(n);

    // The script takes the first word after kartei that has no leading dash as the command. While
    // there is none before the cursor, it offers the general options or the commands. The database
    // loop tests each name with -f because a pattern without a match stays in the list as itself.
    out << "# bash completion for kartei, written from its command line at build time.\n"
           "\n"
           "# The databases of the current folder: names of card files without .KTD.\n"
           "_kartei_databases() {\n"
           "    local f\n"
           "    for f in *.[Kk][Tt][Dd]; do\n"
           "        [ -f \"$f\" ] && printf '%s\\n' \"${f%.*}\"\n"
           "    done\n"
           "}\n"
           "\n"
           "_kartei() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\"\"\n"
           "    [ \"$COMP_CWORD\" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    COMPREPLY=()\n"
           "    local cmd=\"\" i=1\n"
           "    while [ $i -lt \"$COMP_CWORD\" ]; do\n"
           "        case ${COMP_WORDS[i]} in\n"
           "            -*) ;;\n"
           "            *) cmd=${COMP_WORDS[i]}; break ;;\n"
           "        esac\n"
           "        i=$((i + 1))\n"
           "    done\n"
           "    if [ -z \"$cmd\" ]; then\n"
           "        case $cur in\n"
           "            -*) COMPREPLY=($(compgen -W \""
        << Words(top)
        << "\" -- \"$cur\")) ;;\n"
           "            *) COMPREPLY=($(compgen -W \""
        << Words(commands)
        << "\" -- \"$cur\")) ;;\n"
           "        esac\n"
           "        return 0\n"
           "    fi\n"
           "    local opts=\"\" valued=\"\" kinds=\"\"\n"
           "    case $cmd in\n";
    // Each command becomes one branch that sets opts, valued and kinds; the common code after the
    // branches works only with these three.
    for (const CLI::App* sub : app.get_subcommands({})) {
        std::vector<std::string> opts, valued, kinds;
        out << "        " << sub->get_name() << ")\n";
        // Unlike the manual page, the command's own help option is included, since it can be typed
        // there.
        for (const CLI::Option* o : Options(*sub)) {
            if (o->get_positional()) {
                const std::string name = o->get_name(true);
                // "new" has no branch in the script's last case and so offers nothing, but it must
                // be listed to hold its place: without it the positionals after it would be
                // matched to the wrong kind.
                kinds.push_back(name == "DB" ? "db" : name == "NEW" ? "new" : "file");
                continue;
            }
            for (const auto& n : Names(o)) {
                opts.push_back(n);
                if (TakesValue(o)) valued.push_back(n);
            }
        }
        out << "            opts=\"" << Words(opts) << "\"\n"
            << "            valued=\"" << Words(valued) << "\"\n"
            << "            kinds=\"" << Words(kinds) << "\"\n";
        // The values of an option with choices.
        bool anyChoices = false;
        // Collected apart, because the case around these branches is written only when there is at
        // least one.
        std::ostringstream values;
        for (const CLI::Option* o : Options(*sub)) {
            if (o->get_positional() || !TakesValue(o)) continue;
            std::string type = o->get_type_name();
            auto brace = type.find('{');
            std::string words;
            if (brace != std::string::npos) {
                words = type.substr(brace + 1, type.find('}', brace) - brace - 1);
                for (char& ch : words)
                    if (ch == ',') ch = ' ';
            }
            // An option whose first long name is output has no choices to list, so it completes
            // file names instead.
            const bool file = !o->get_lnames().empty() && o->get_lnames()[0] == "output";
            if (words.empty() && !file) continue;
            std::string pattern;
            // All names of an option share one branch, as in "-o | --output".
            for (const auto& n : Names(o)) pattern += (pattern.empty() ? "" : " | ") + n;
            values << "                " << pattern << ") ";
            if (words.empty())
                values << "COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
            else
                values << "COMPREPLY=($(compgen -W \"" << words << "\" -- \"$cur\")) ;;\n";
            anyChoices = true;
        }
        // Once a value fits, the script stops there. If none does but the previous word is an
        // option with a value, it also stops, so that no option or positional is offered in the
        // value's place.
        if (anyChoices)
            out << "            case $prev in\n"
                << values.str() << "                *) ;;\n"
                << "            esac\n"
                << "            [ ${#COMPREPLY[@]} -gt 0 ] && return 0\n"
                << "            case \" $valued \" in *\" $prev \"*) return 0 ;; esac\n";
        out << "            ;;\n";
    }
    // With kinds "db file" and the words "--format csv Adressen" before the cursor, --format is in
    // valued and skips csv, so n is 1; the shift leaves "file" and file names are offered. When n
    // exceeds the number of kinds, shift fails and nothing is offered.
    out << "        *) return 0 ;;\n"
           "    esac\n"
           "    case $cur in\n"
           "        -*) COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\")); return 0 ;;\n"
           "    esac\n"
           "    # Which positional this word is: the words after the command that are\n"
           "    # neither options nor their values.\n"
           "    local n=0 j=$((i + 1))\n"
           "    while [ $j -lt \"$COMP_CWORD\" ]; do\n"
           "        case ${COMP_WORDS[j]} in\n"
           "            -*=*) ;;\n"
           "            -*) case \" $valued \" in *\" ${COMP_WORDS[j]} \"*) j=$((j + 1)) ;; esac "
           ";;\n"
           "            *) n=$((n + 1)) ;;\n"
           "        esac\n"
           "        j=$((j + 1))\n"
           "    done\n"
           "    set -- $kinds\n"
           "    shift $n 2>/dev/null || return 0\n"
           "    case ${1:-} in\n"
           "        db) COMPREPLY=($(compgen -W \"$(_kartei_databases)\" -- \"$cur\")) ;;\n"
           "        file) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
           "    esac\n"
           "    return 0\n"
           "}\n"
           "complete -F _kartei kartei\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        CLI::App app;
        kartei::Action action;
        // The parser is built only to be read: it is never given the arguments, which are checked
        // by hand below.
        kartei::BuildParser(app, action);
        const std::string what = argc > 1 ? argv[1] : "";
        if (what == "man" && argc == 4) {
            WriteAll(argv[3], ManPage(app, ReadAll(argv[2])));
            return 0;
        }
        if (what == "completion" && argc == 3) {
            WriteAll(argv[2], Completion(app));
            return 0;
        }
        std::cerr << "usage: mkdoc man TEMPLATE OUT | mkdoc completion OUT\n";
        // Wrong usage gives 2, a file that cannot be read or written gives 1 through the handler
        // below, so a calling build step can tell them apart.
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "mkdoc: " << e.what() << "\n";
        return 1;
    }
}
