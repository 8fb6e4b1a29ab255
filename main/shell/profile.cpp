#include "main/shell/profile.h"

#include <vector>

#include "host/host.h"

namespace kt {

namespace {

constexpr std::size_t kMaxWorkFile = 255;

// Lines as a text-file reader sees them: ended by CR LF, CR or LF; each kept
// to 255 characters as the reader's strings are, unless whole.
std::vector<std::string_view> SplitLines(std::string_view text, bool whole = false) {
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
        std::string_view line = text.substr(i, j - i);
        if (!whole && line.size() > 255) line = line.substr(0, 255);
        lines.push_back(line);
        if (j < text.size() && text[j] == '\r') ++j;
        if (j < text.size() && text[j] == '\n') ++j;
        i = j;
    }
    return lines;
}

std::string_view Columns(std::string_view line, int a, int b) {
    if (static_cast<int>(line.size()) < a) return {};
    return line.substr(a - 1, b - a + 1);
}

}  // namespace

int32_t NumberInColumns(std::string_view line, int a, int b) {
    std::string_view part = Columns(line, a, b);
    std::size_t i = 0;
    while (i < part.size() && part[i] == ' ') ++i;
    bool neg = false;
    if (i < part.size() && part[i] == '-') {
        neg = true;
        ++i;
    }
    if (i == part.size()) return 0;
    long long v = 0;
    for (; i < part.size(); ++i) {
        if (part[i] < '0' || part[i] > '9') return 0;
        v = v * 10 + (part[i] - '0');
    }
    return static_cast<int32_t>(neg ? -v : v);
}

void ParseProfile(std::string_view text, App& app) {
    std::vector<std::string_view> lines = SplitLines(text);
    auto line = [&](int n) {
        return n <= static_cast<int>(lines.size()) ? lines[n - 1] : std::string_view();
    };
    // The name comes back whole, as it was written (up to the 255
    // characters a name may have): a long one opens again.
    std::vector<std::string_view> whole = SplitLines(text, true);
    app.WorkFile = whole.size() >= 2 && whole[1].size() > 10
                       ? std::string(whole[1].substr(10, kMaxWorkFile))
                       : std::string();
    app.CurrentCard = NumberInColumns(line(3), 11, 18);
    // A pair whose fore- and background are equal would make its texts
    // unreadable (a damaged profile): the role keeps the pair it has, its
    // default at start-up.
    int k = 0;
    for (scr::ColorPair* pair : {&app.Menu, &app.Msgw, &app.Help, &app.Tit}) {
        const int fore = NumberInColumns(line(4 + 2 * k), 11, 13);
        const int back = NumberInColumns(line(5 + 2 * k), 11, 13);
        ++k;
        if (fore == back) continue;
        pair->fore = fore;
        pair->back = back;
    }
    app.Schatten = NumberInColumns(line(12), 11, 13);
}

std::string FormatProfile(const App& app) {
    std::string s;
    auto add = [&](std::string_view key, const std::string& value) {
        s += key;
        s += value;
        s += "\r\n";
    };
    add("PX-KARTEI 1.0   Profildatei", "");
    // A name a text line cannot hold is not written: the next start opens no
    // database rather than misreading the lines after it.
    add(".WORKFILE:",
        app.WorkFile.find_first_of("\r\n") == std::string::npos ? app.WorkFile : std::string());
    add(".KARTE   :", std::to_string(app.CurrentCard));
    add(".MENUFORE:", std::to_string(app.Menu.fore));
    add(".MENUBACK:", std::to_string(app.Menu.back));
    add(".MSGWFORE:", std::to_string(app.Msgw.fore));
    add(".MSGWBACK:", std::to_string(app.Msgw.back));
    add(".HELPFORE:", std::to_string(app.Help.fore));
    add(".HELPBACK:", std::to_string(app.Help.back));
    add(".TITFORE :", std::to_string(app.Tit.fore));
    add(".TITBACK :", std::to_string(app.Tit.back));
    add(".SCHATTEN:", std::to_string(app.Schatten));
    return s;
}

void ReadProfile(App& app) {
    if (!FileExists(std::string(kProfileName))) return;
    ParseProfile(host::ReadSmallFile(kProfileName, 1 << 16), app);
}

void WriteProfile(const App& app) {
    host::ReplaceFile(kProfileName, FormatProfile(app));
}

}  // namespace kt
