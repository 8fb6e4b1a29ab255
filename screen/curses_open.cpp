// Opening the terminal, the start-up policy: the character type's locale,
// the terminfo entry (TERM's, the nearest one this machine has when TERM's
// is missing, a richer one when the terminal announces more colours), the
// signal handlers, and whether pictures are wanted. What the user set is
// respected; what had to be chosen in its place is said on standard error.
#include <strings.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "screen/curses_internal.h"
#include "screen/curses_terminal.h"
#include "screen/palette.h"
#include "screen/terminfo_probe.h"
#include "screen/tty_restore.h"

namespace scr {

namespace {

// Only the character type follows the environment: numbers and messages of
// the C library stay as the rest of the program expects them. With no locale
// set at all (root shells, containers, cron, ssh without forwarding) UTF-8 is
// the better guess than the C locale's ASCII: terminals of today speak it. A
// locale the user did set, C and POSIX too, is respected.
void UseTerminalLocale() {
    bool set = false;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) set = true;
    }
    if (set || std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
}

bool g_open = false;  // one terminal at a time: the signal state is process-wide
bool g_wantPictures = false;

std::string g_error = "Das Terminal kann nicht benutzt werden.";

// Names in TERM of emulators of today whose entries a machine may lack; they
// all speak what xterm-256color describes.
constexpr std::string_view kModernEmulators[] = {
    "kitty", "foot", "alacritty", "wezterm", "ghostty",    "contour",     "rio",    "konsole",
    "gnome", "vte",  "iterm",     "tilix",   "terminator", "st-256color", "mintty", "putty",
};

}  // namespace

namespace curses {

void TerminalClosed() {
    g_open = false;
}

}  // namespace curses

void AskForPictures() {
    g_wantPictures = true;
}

std::string TerminalError() {
    return g_error;
}

std::string FallbackTerm(std::string_view term, std::string_view colorterm,
                         const std::function<bool(const std::string&)>& exists) {
    bool modern = term.substr(0, 5) == "xterm" || colorterm == "truecolor" || colorterm == "24bit";
    for (std::string_view e : kModernEmulators)
        if (term.find(e) != std::string_view::npos) modern = true;
    std::vector<std::string> order;
    if (modern) order.push_back("xterm-256color");
    order.push_back("xterm");
    order.push_back("vt100");
    for (const std::string& name : order)
        if (exists(name)) return name;
    return {};
}

std::string RicherTerm(std::string_view term, int colours,
                       const std::function<const char*(const char*)>& env,
                       const std::function<bool(const std::string&)>& exists) {
    auto set = [&](const char* name) {
        const char* v = env(name);
        return v != nullptr && *v != '\0';
    };
    auto is = [&](const char* name, const char* value) {
        const char* v = env(name);
        return v != nullptr && strcasecmp(v, value) == 0;
    };
    if (colours < 8 || colours >= 256 || term.substr(0, 5) == "linux") return {};
    if (set("NO_COLOR") || is("KARTOTEK_COLORS", "ansi")) return {};
    bool direct = is("COLORTERM", "truecolor") || is("COLORTERM", "24bit");
    bool announced = false;
    for (const char* name : {"COLORTERM", "XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION",
                             "TERM_PROGRAM", "WT_SESSION"})
        if (set(name)) announced = true;
    if (!announced) return {};
    // The family: "xterm" of xterm, xterm-color and xterm-16color.
    std::string base(term);
    std::size_t dash = base.rfind('-');
    if (dash != std::string::npos && base.size() >= 5 &&
        base.compare(base.size() - 5, 5, "color") == 0)
        base.erase(dash);
    std::vector<std::string> order;
    if (direct) order.push_back(base + "-direct");
    order.push_back(base + "-256color");
    for (const std::string& name : order)
        if (name != term && exists(name)) return name;
    return {};
}

std::unique_ptr<Terminal> OpenCursesTerminal() {
    g_error = "Das Terminal kann nicht benutzt werden.";
    if (g_open) return nullptr;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
    UseTerminalLocale();
    bool utf8 = IsUtf8Locale();

    // The terminal type: TERM's entry, or the nearest one there is.
    const char* termEnv = std::getenv("TERM");
    std::string term = termEnv ? termEnv : "";
    std::string use = term;
    bool exists = false;
    if (!EntryDrives(term, &exists)) {
        const char* ct = std::getenv("COLORTERM");
        std::string fallback =
            exists ? std::string() : FallbackTerm(term, ct ? ct : "", [](const std::string& name) {
                bool there = false;
                return EntryDrives(name, &there);
            });
        if (fallback.empty()) {
            g_error = "Das Terminal kann nicht benutzt werden: der Terminaltyp TERM=\"" + term +
                      "\" kann keinen Bildschirm steuern.\nBitte einen anderen einstellen, zum "
                      "Beispiel: export TERM=xterm-256color";
            return nullptr;
        }
        std::fprintf(stderr, "Terminaltyp \"%s\" ist hier unbekannt; verwendet wird \"%s\".\n",
                     term.c_str(), fallback.c_str());
        use = fallback;
    }

    // A terminal that says it has more colours than TERM's entry gets them,
    // so that the screens show the colours they were drawn with.
    std::string richer = RicherTerm(
        use, EntryColours(use), [](const char* name) { return std::getenv(name); },
        [](const std::string& name) {
            bool there = false;
            return EntryDrives(name, &there);
        });
    if (!richer.empty()) use = richer;

    tty::SaveShellModes();
    tty::ClearSequences();
    tty::SetActive(false);
    // Ours before ncurses': it leaves alone what is already caught.
    tty::InstallSignalHandlers();
    tty::InstallSafetyNets();

    SCREEN* screen = ::newterm(use.c_str(), stdout, stdin);
    if (screen == nullptr) {
        tty::RemoveSignalHandlers();
        return nullptr;
    }
    ::set_term(screen);
    g_open = true;
    DecoderSetup keys;
    if (const char* kmous = curses::Cap("kmous")) keys.mousePrefix = kmous;
    const char* name = ::termname();
    keys.linuxConsole = name && std::strncmp(name, "linux", 5) == 0;
    auto opened = std::make_unique<curses::CursesTerminal>(screen, utf8, g_wantPictures, keys);
    opened->Setup();
    return opened;
}

}  // namespace scr
