/*
 * Puts file errors into German, prints messages on standard error and draws the progress bar
 * there. A DosError is printed at once by SayFileError, while an errno value becomes the text of a
 * FileError that FailFile throws. A Progress is fed through Step, which calls Draw only after a
 * stride, and is wiped by Done or the destructor, so an exception clears the bar too.
 */
#include "kartei/common/report.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "host/console.h"
#include "text/cp437.h"

namespace kartei {

namespace {

bool progressAllowed = true;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "Open /x/AUTOS.MAR" → the verb in German and the file.
std::string GermanWhere(const std::string& where) {
    // Each key ends in a blank, so only a whole verb matches: "Read /x/A" gives "Lesen von /x/A",
    // while "ReadLastCard" does not match "Read ".
    static const std::pair<const char*, const char*> kVerbs[] = {
        {"Open ", "Öffnen von "},    {"Read ", "Lesen von "},        {"Write ", "Schreiben von "},
        {"Create ", "Anlegen von "}, {"Rename ", "Umbenennen von "}, {"Delete ", "Löschen von "},
        {"Size ", "Größe von "},     {"Truncate ", "Kürzen von "},   {"Close ", "Schließen von "},
    };
    for (auto [en, de] : kVerbs) {
        std::size_t n = std::strlen(en);
        if (where.compare(0, n, en) == 0) return de + where.substr(n);
    }
    // The store names its operation (ReadLastCard …): the count file.
    if (where == "ReadLastCard") return "Lesen der Zähldatei";
    return where;
}

}  // namespace

void Say(std::string_view text) {
    std::string line = "kartei: ";
    line.append(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void SayFileError(const host::DosError& e) {
    Say("Fehler beim " + GermanWhere(e.where()) + ": " +
        cp437::ToUtf8(host::DosErrorText(e.code())) + " (DOS-Fehler " + std::to_string(e.code()) +
        ")");
}

std::string ErrnoText(int err) {
    switch (err) {
        case ENOENT:
            return "Datei oder Verzeichnis nicht gefunden";
        case EACCES:
        case EPERM:
            return "Zugriff verweigert";
        case ENOSPC:
            return "Kein Platz mehr auf dem Datenträger";
        case EROFS:
            return "Datenträger ist schreibgeschützt";
        case EISDIR:
            return "Ist ein Verzeichnis";
        case ENOTDIR:
            return "Ein Teil des Pfads ist kein Verzeichnis";
        case EIO:
            return "Ein- und Ausgabefehler";
        case EEXIST:
            return "Datei existiert bereits";
        case EMFILE:
        case ENFILE:
            return "Zu viele offene Dateien";
        case ENAMETOOLONG:
            return "Name zu lang";
        case EDQUOT:
            return "Speicherkontingent erschöpft";
        case EPIPE:
            return "Empfänger liest nicht mehr";
        case EFBIG:
            return "Datei zu groß";
        default:
            // These words come from the C library and its locale, so they need not be German.
            return std::strerror(err);
    }
}

void FailFile(std::string_view what, std::string_view file, int err) {
    std::string msg(what);
    msg += " ";
    msg += file;
    msg += ": ";
    msg += ErrnoText(err);
    throw FileError(msg);
}

void SetProgressAllowed(bool allowed) {
    progressAllowed = allowed;
}

Progress::Progress(std::string_view label, int64_t total) : label_(label), total_(total) {
    // total > 0 also guards Draw, which divides by total_.
    active_ = progressAllowed && total > 0 && host::IsTerminal(host::Stream::Err);
    // Limits a run to about a thousand calls of Draw: a total of 5000 gives 6, one of 500 gives 1,
    // and it is at least 1.
    stride_ = total / 1000 + 1;
    lastNs_ = NowNs();
}

Progress::~Progress() {
    Done();
}

void Progress::Draw(int64_t done) {
    // Moved on before the time check, so that a call too early to draw also waits a full stride
    // before the clock is read again.
    next_ = done + stride_;
    const int64_t now = NowNs();
    // A few frames a second are enough; the first one waits a little so that
    // short runs draw nothing at all.
    if (now - lastNs_ < 150'000'000) return;
    lastNs_ = now;
    int cols = host::TerminalColumns(host::Stream::Err);
    if (cols <= 0) cols = 80;
    // The 16 columns leave room for the brackets and the percentage. With a label of 11 bytes, 80
    // columns leave 53, cut to 50, and 30 columns leave 3, raised to 10.
    const int width = std::max(10, std::min(50, cols - static_cast<int>(label_.size()) - 16));
    const int filled = static_cast<int>(width * done / total_);
    std::string line = "\r" + label_ + " [";
    for (int i = 0; i < width; ++i) line += i < filled ? "█" : "░";
    char pct[16];
    std::snprintf(pct, sizeof pct, "] %3d %%", static_cast<int>(100 * done / total_));
    line += pct;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::Done() {
    // A bar that was never drawn sends no escape sequence. A second call does nothing, and Step
    // draws nothing after the first.
    if (drawn_) {
        // Clears the line the bar took.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    drawn_ = false;
    active_ = false;
}

}  // namespace kartei
