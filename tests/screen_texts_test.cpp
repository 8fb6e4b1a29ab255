// Texts on row 25 and the encoding of every screen text in the sources.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"
#include "main/shell/mainscreen.h"
#include "main/shell/menus.h"

using namespace scr;
using kt::App;

namespace {

class HelpLine : public kttest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        lines.record = true;
        SetTerminal(&lines);
        app = kttest::ColourApp();
        kt::DrawMainScreen(app);
    }
    // Row 25, right-trimmed, each time the program waited for a key.
    std::vector<std::string> Seen() const {
        std::vector<std::string> seen;
        for (const Video& v : lines.shown) {
            std::string row = ScreenRow(v, 25);
            while (!row.empty() && row.back() == ' ') row.pop_back();
            seen.push_back(row);
        }
        return seen;
    }
    HeadlessTerminal lines;
    App app;
};

TEST_F(HelpLine, EveryBarItemShowsItsHelpLine) {
    const std::vector<std::string> expected = {
        "Dateioperationen",     "Funktionen zum Erfassen und Bearbeiten der Daten",
        "Filterfunktionen",     "Markierfunktionen",
        "Druckfunktionen",      "Anpassung der Oberfläche etc.",
        "PX-KARTOTHEK beenden",
    };
    app.BarItem = 1;
    lines.Keys({kRight, kRight, kRight, kRight, kRight, kRight, kEnter});
    kt::MenuBar(app);
    EXPECT_EQ(Seen(), expected);
}

TEST_F(HelpLine, EveryMenuEntryShowsItsHelpLine) {
    const std::vector<std::vector<std::string>> expected = {
        {
            "Datenbank von Datenträger laden",
            "Neue Datenbank auf Datenträger erzeugen",
            "Aktuelles DOS Verzeichnis ansehen",
            "PX-KARTOTHEK-Datenbank von Datenträger löschen",
            "Aktuelle Datenbank umbenennen",
            "Informationen zur Datei aufrufen",
            "Aufruf des Betriebssystems",
        },
        {
            "Die Daten der aktuellen Karteikarte nachbearbeiten",
            "Eine neue Karte an das Ende der Datei anfügen",
            "Die aktuelle Karte aus der Datei löschen",
            "Die aktuelle Karte an das Ende der Datei duplizieren",
        },
        {
            "Eine Karte anhand einer Modell-Nr. auffinden",
            "Eine Karte anhand einer Kennung auffinden",
            "Eine Karte anhand einer Bezeichnung auffinden",
            "Eine Karte anhand eines Hersteller auffinden",
            "Eine Karte anhand einer Katalog-Nr. auffinden",
            "Eine Karte vorwärts blättern",
            "Eine Karte zurück blättern",
            "Zur ersten Karte der Datei blättern",
            "Zur letzten Karte der Datei blättern",
        },
        {
            "Aktuelle Karte markieren",
            "An der aktuelle Karte die Markierung entfernen",
            "",
            "",
            "",
            "",
            "Alle Markierungen der Datei werden aufgehoben",
            "Zur nächsten markierten Karten blättern",
            "Zur vorherigen markierten Karte blättern",
            "Alle markierten Karten in einer externen Datei sichern",
        },
        {
            "Ausdruck der gerade aktuellen Karteikarte",
            "Ausdruck aller Karten der Datei",
            "Ausdruck aller markierten Karten der Datei",
            "Ausdruck einer Liste aller Titel",
            "Ausdruck einer Liste mit den Titeln aller markierten Karten",
        },
        {
            "Anpassung der Farbe der Menüfenster",
            "Anpassung der Farbe der Nachrichtenfenster",
            "Anpassung der Farbe der Titelzeile",
            "Anpassung der Farbe der Hilfefenster",
            "Ein- bzw. Ausschalten des Menüschattens",
            "Informationen über PX-KARTOTHEK",
        },
    };
    for (int menu = 1; menu <= 6; ++menu) {
        const auto& want = expected[menu - 1];
        lines.shown.clear();
        std::vector<int> keys(want.size() - 1, kDown);
        keys.push_back(kEsc);
        lines.Keys(keys);
        EXPECT_EQ(kt::PullDownMenu(app, menu), kt::Command::None);
        EXPECT_EQ(Seen(), want) << "menu " << menu;
    }
}

// --- screen texts in the sources ---------------------------------------------
// Every screen text is CP437. A German text is written in UTF-8 in the source
// and must pass through _cp; without it the screen shows "├ñ" for "ä". The
// screen cannot tell the two apart at run time ("├ñ" is a fine CP437 text, and
// a card may hold it), so the sources are checked: every string literal that
// holds a byte above 127 must carry _cp (itself or a literal it is joined to).

struct Literal {
    int line;
    std::string text;  // as written, between the quotes
};

bool IdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The string literals of a C++ source that hold non-ASCII bytes and are not
// converted with _cp. Comments, character literals and digit separators are
// skipped; adjacent literals count as one.
std::vector<Literal> UnconvertedLiterals(std::string_view src) {
    std::vector<Literal> out;
    std::vector<Literal> group;
    bool groupConverted = false;
    auto closeGroup = [&] {
        if (!groupConverted)
            for (const Literal& l : group)
                for (unsigned char c : l.text)
                    if (c >= 0x80) {
                        out.push_back(l);
                        break;
                    }
        group.clear();
        groupConverted = false;
    };
    int line = 1;
    std::size_t i = 0, n = src.size();
    auto advance = [&](std::size_t to) {
        for (; i < to && i < n; ++i)
            if (src[i] == '\n') ++line;
    };
    while (i < n) {
        char c = src[i];
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            std::size_t e = src.find('\n', i);
            advance(e == std::string_view::npos ? n : e);
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            std::size_t e = src.find("*/", i + 2);
            advance(e == std::string_view::npos ? n : e + 2);
        } else if (c == '\'') {
            // A digit separator (1'000) sits inside a number.
            std::size_t s = i;
            while (s > 0 && IdentChar(src[s - 1])) --s;
            if (s < i && std::isdigit(static_cast<unsigned char>(src[s]))) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < n && src[j] != '\'' && src[j] != '\n') j += src[j] == '\\' ? 2 : 1;
            advance(j + 1);
        } else if (c == '"') {
            int startLine = line;
            bool raw = i > 0 && src[i - 1] == 'R';
            std::size_t end;  // index of the closing quote
            std::string text;
            if (raw) {
                std::size_t open = src.find('(', i);
                std::string close = ")" + std::string(src.substr(i + 1, open - i - 1)) + "\"";
                std::size_t e = src.find(close, open);
                text = std::string(src.substr(open + 1, e - open - 1));
                end = e + close.size() - 1;
            } else {
                std::size_t j = i + 1;
                while (j < n && src[j] != '"') j += src[j] == '\\' ? 2 : 1;
                text = std::string(src.substr(i + 1, j - i - 1));
                end = j;
            }
            advance(end + 1);
            std::size_t s = i;
            while (s < n && IdentChar(src[s])) ++s;
            if (src.substr(i, s - i) == "_cp") groupConverted = true;
            group.push_back({startLine, text});
            advance(s);
            // Joined to the next literal when only blanks and line ends lie between.
            std::size_t next = src.find_first_not_of(" \t\r\n", i);
            if (next == std::string_view::npos || src[next] != '"') closeGroup();
        } else {
            advance(i + 1);
        }
    }
    closeGroup();
    return out;
}

TEST(ScreenTexts, TheLiteralCheckFindsWhatItShould) {
    struct Case {
        std::string src;
        std::vector<int> lines;  // lines of the literals it must report
    } cases[] = {
        {"f(\"Länge\");", {1}},
        {"f(\"Länge\"_cp);", {}},
        {"f(\"L\"\n  \"änge\"_cp);", {}},
        {"f(\"Länge\"\n  \"x\");", {1}},
        {"// f(\"Länge\");\n/* \"Maß\"\n */ g(\"Maß\");", {3}},
        {"char q = '\"'; f(\"ü\");", {1}},
        {"int k = 1'000; f(\"ö\");", {1}},
        {"f(R\"x(Maß \")x\"); g(\"ok\");", {1}},
        {"f(\"a\\\"ü\"_cp); g(\"\\\\\"); h(\"ß\");", {1}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        for (const Literal& l : UnconvertedLiterals(c.src)) got.push_back(l.line);
        EXPECT_EQ(got, c.lines) << c.src;
    }
}

TEST(ScreenTexts, EveryNonAsciiLiteralOfTheProgramsIsConverted) {
    namespace fs = std::filesystem;
    int files = 0, converted = 0;
    for (const char* folder : {"screen", "host", "store", "dialogs", "main", "druck", "install"}) {
        fs::path root = fs::path(KT_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::string src = kttest::ReadFile(entry.path().string());
            ++files;
            for (std::size_t p = src.find("\"_cp"); p != std::string::npos;
                 p = src.find("\"_cp", p + 1))
                ++converted;
            for (const Literal& l : UnconvertedLiterals(src))
                ADD_FAILURE()
                    << entry.path().string() << ":" << l.line << ": \"" << l.text
                    << "\" is UTF-8 on a CP437 screen: add _cp (or write a text meant for "
                       "the terminal itself with \\u escapes)";
        }
    }
    // The walk really reached the programs' texts.
    EXPECT_GT(files, 50);
    EXPECT_GT(converted, 100);
}

}  // namespace
