// The installer's screens: title and path prompt, copying with the disk
// picture, closing or abort screen.
#include "install/install.h"

#include <algorithm>
#include <string>

#include "host/host.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace inst {

namespace {

constexpr int kPathCol = 9;
constexpr int kPathRow = 21;
constexpr int kCopyRow = 21;
// The path field runs to column 78; the cursor may stand in column 79.
constexpr int kPathWidth = 70;
constexpr std::size_t kPathMax = 255;

void ClearRows(int from, int to) {
    const std::string blanks(78, ' ');
    for (int row = from; row <= to; ++row) scr::WriteInPlace(2, row, blanks);
}

void DrawTitleScreen() {
    const std::string inner(78, ' ');
    const std::string line(78, "═"_cp[0]);
    auto framed = [](std::string_view left, const std::string& middle, std::string_view right) {
        return std::string(left) + middle + std::string(right);
    };
    scr::WriteInPlace(1, 1, framed("╔"_cp, line, "╗"_cp));
    for (int row = 2; row <= 24; ++row) scr::WriteInPlace(1, row, framed("║"_cp, inner, "║"_cp));
    scr::WriteInPlace(1, 25, framed("╚"_cp, line, "╝"_cp));
    scr::WriteInPlace(1, 8, framed("╠"_cp, line, "╣"_cp));
    scr::WriteInPlace(23, 3, "PX-KARTOTHEK Installationsprogramm");
    scr::WriteInPlace(
        3, 13, "PX-KARTOTHEK benötigt zum Arbeiten ein eigenes Verzeichnis, in dem es seine"_cp);
    scr::WriteInPlace(7, 14,
                      "Programmdateien und Daten ablegen kann. Bitte geben Sie den dafür"_cp);
    scr::WriteInPlace(
        3, 15, "gewünschten Pfad mit Laufwerksangabe etc. ein. Das eingegebene Verzeichnis"_cp);
    scr::WriteInPlace(14, 16, "sollte noch nicht existieren. (Beispiel: C:\\KTLAGER)");
}

void DrawDisk() {
    scr::WriteInPlace(21, 12, "┌────────────────────────────────────┐"_cp);
    scr::WriteInPlace(21, 13, "│ ▄                                  │"_cp);
    scr::WriteInPlace(21, 14, "│        ┌──────────────────┐        │"_cp);
    scr::WriteInPlace(21, 15, "│   ═════│ ──────────────── │═════   │"_cp);
    scr::WriteInPlace(21, 16, "│        └──────────────────┘        │"_cp);
    scr::WriteInPlace(21, 17, "└────────────────────────────────────┘"_cp);
}

void ShowClosingScreen() {
    ClearRows(12, 22);
    scr::WriteInPlace(29, 13, "Installation beendet.");
    scr::WriteInPlace(8, 15,
                      "Das Programm  können Sie  nun durch Eingabe von KARTOTEK starten."_cp);
    scr::WriteInPlace(8, 16, " Das Handbuch können Sie sich durch Eingabe von LIESDOC ansehen."_cp);
    scr::WriteInPlace(24, 19, "Mit einer <Taste> bestätigen..."_cp);
}

void ShowAbortScreen() {
    ClearRows(12, 22);
    scr::WriteInPlace(27, 13, "Installation abgebrochen.");
    scr::WriteInPlace(12, 15, "Wahrscheinlich konnte eine Datei nicht gefunden werden.");
    scr::WriteInPlace(12, 19, "Mit einer <Taste> bestätigen..."_cp);
}

// Creates the target directory and any missing folder above it; a folder
// that is already there is used as it is.
void MakeTargetDir(std::string_view target) {
    for (std::size_t i = 1; i < target.size(); ++i)
        if (target[i] == '/' && target[i - 1] != '/') host::MakeDir(target.substr(0, i));
    host::MakeDir(target);
}

std::string Join(std::string_view dir, std::string_view name) {
    std::string s(dir);
    if (s.empty() || s.back() != '/') s += '/';
    return s + std::string(name);
}

// A name cut from the left to at most n characters, "..." in front.
std::string ShortenLeft(std::string_view name, std::size_t n) {
    if (name.size() <= n) return std::string(name);
    return "..." + std::string(name.substr(name.size() - (n - 3)));
}

}  // namespace

std::string CopyLine(std::string_view source, std::string_view target) {
    constexpr std::string_view kArrow = " -> ";
    const std::size_t avail = kCopyLineMax - kArrow.size();
    if (source.size() + target.size() <= avail)
        return std::string(source) + std::string(kArrow) + std::string(target);
    // The target matters most to the user: it keeps at least half the room.
    std::size_t targetRoom =
        std::min(target.size(), std::max(avail / 2, avail - std::min(source.size(), avail)));
    std::size_t sourceRoom = avail - targetRoom;
    return ShortenLeft(source, sourceRoom) + std::string(kArrow) + ShortenLeft(target, targetRoom);
}

void ShowCopyLine(std::string_view source, std::string_view target) {
    std::string line = CopyLine(source, target);
    scr::WriteInPlace((80 - static_cast<int>(line.size())) / 2, kCopyRow, line);
}

std::string ReadPath(int col, int row) {
    std::string text;
    const std::string blanks(kPathWidth, ' ');
    for (;;) {
        std::string_view shown = text;
        if (shown.size() > static_cast<std::size_t>(kPathWidth - 1))
            shown = shown.substr(shown.size() - (kPathWidth - 1));
        scr::WriteInPlace(col, row, blanks);
        scr::WriteInPlace(col, row, shown);
        scr::GotoXY(col + static_cast<int>(shown.size()), row);
        // A character, or 0 and the second code of an extended key, which
        // the field ignores like the other control keys.
        scr::KbdKey key = scr::ReadKbd();
        if (key.ch == scr::kEnter) return text;
        if (key.ch == scr::kBackspace) {
            if (!text.empty()) text.pop_back();
        } else if (key.ch >= 32 && key.ch != 127 && text.size() < kPathMax) {
            text += static_cast<char>(key.ch);
        }
    }
}

std::string ShellQuote(std::string_view path) {
    std::string out = "'";
    // A leading "-" would be read as an option of cd.
    if (!path.empty() && path.front() == '-') out += "./";
    for (char c : path) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string StartHint(std::string_view target) {
    return "Starten Sie das Programm mit: cd " + ShellQuote(target) + " && ./kartotek";
}

int RunInstaller(std::string_view sourceDir) {
    scr::SetCursor(scr::CursorShape::Hidden);
    const bool mono = scr::VideoMode() == 7;
    scr::SetTextAttr(mono ? scr::Attr(7, 0) : scr::Attr(15, 1));
    scr::ClrScr();
    DrawTitleScreen();

    scr::SetCursor(scr::CursorShape::Underline);
    scr::WriteInPlace(3, kPathRow, "Pfad: ");
    std::string target;
    while (target.empty()) target = ReadPath(kPathCol, kPathRow);
    scr::SetCursor(scr::CursorShape::Hidden);

    MakeTargetDir(target);

    ClearRows(13, 22);
    DrawDisk();
    scr::WriteInPlace(32, 19, "Kopiere Dateien:");
    bool completed = true;
    for (std::string_view name : kCopyList) {
        // Target names are the path as typed + "/" + name, so a trailing "/"
        // gives two in a row, as typed.
        std::string source = Join(sourceDir, name);
        std::string targetName = target + "/" + std::string(name);
        ShowCopyLine(source, targetName);
        scr::Flush();  // twelve files: each line is shown
        if (CopyFile(source, targetName)) {
            completed = false;
            break;
        }
        ClearRows(kCopyRow, kCopyRow);
    }
    // The target becomes the current directory only now: a relative path
    // names its files from where the installer was started.
    host::ChangeDir(target);

    if (completed) {
        scr::Delay(600);
        ShowClosingScreen();
    } else {
        ShowAbortScreen();
    }
    scr::WaitKey();

    scr::SetTextAttr(scr::Attr(7, 0));
    scr::ClrScr();
    if (completed) {
        // The last words: the rows above the cursor stay on the terminal.
        scr::WriteText(StartHint(target));
        if (scr::WhereX() != 1) scr::GotoXY(1, scr::WhereY() + 1);
    }
    return 0;
}

}  // namespace inst
