/*
 * Turns the database argument into a folder and a card file name, and prepares the database for
 * reading. Callers first make their other paths absolute, then parse the name and hold an InFolder
 * while they work, because the file names carry no folder. The current folder is state of the
 * whole process, so the order of these steps matters. ReadyToRead belongs after the folder has
 * been entered.
 */
#include "kartei/common/database_arg.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "host/host.h"
#include "kartei/common/report.h"
#include "store/database.h"
#include "text/cp437.h"

namespace kartei {

DbName ParseDbName(std::string_view arg) {
    DbName out;
    std::string_view name = arg;
    auto slash = arg.rfind('/');
    if (slash != std::string_view::npos) {
        // "daten/autos" gives the folder "daten". For "/autos" the slash is at 0 and one character
        // is kept, giving "/"; an empty folder would mean the current one.
        out.dir = std::string(arg.substr(0, slash == 0 ? 1 : slash));
        name = arg.substr(slash + 1);
    }
    out.workFile = cp437::FromUtf8(name);
    // "autos" becomes "autos.KTD", while "autos.ktd" passes the comparison in upper case and keeps
    // its spelling.
    const auto dot = out.workFile.rfind('.');
    if (dot == std::string::npos) {
        out.workFile += ".KTD";
    } else if (cp437::UpCase(out.workFile.substr(dot)) != ".KTD") {
        // The count or mark file named instead of the card file would be
        // written over as if it were one.
        std::string stem(name.substr(0, name.find('.')));
        // For "AUTOS.MAR" the message suggests AUTOS and AUTOS.KTD; for ".MAR" nothing stands
        // before the dot, so NAME fills in.
        if (stem.empty()) stem = "NAME";
        throw UsageError("»" + std::string(arg) +
                         "« ist kein Name einer Kartei: bitte den Namen (" + stem +
                         ") oder die Kartendatei (" + stem + ".KTD) angeben.");
    }
    return out;
}

std::string Absolute(std::string_view path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(std::filesystem::path(std::string(path)), ec);
    // If the path cannot be resolved, it is returned as given and no exception is thrown.
    return ec ? std::string(path) : p.string();
}

InFolder::InFolder(const std::string& dir) {
    // old_ stays empty here, which tells the destructor that there is nothing to go back to.
    if (dir.empty()) return;
    old_ = std::filesystem::current_path().string();
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    if (ec) FailFile("Ordner", dir, ec.value());
}

InFolder::~InFolder() {
    if (old_.empty()) return;
    std::error_code ec;
    // The form with an error code is used because a destructor must not throw; a failed return is
    // ignored.
    std::filesystem::current_path(old_, ec);
}

std::string Shown(std::string_view cp437Name) {
    return cp437::ToUtf8(cp437Name);
}

void ReadyToRead(std::string_view workFile) {
    store::journal::Unfinished left;
    // Waits up to five seconds for another writer. True means reading may go on, even if a change
    // was left unfinished, which is then only reported; false leads to the FileError below.
    if (store::RecoverBeforeReading(workFile, std::chrono::seconds(5), &left)) {
        if (left)
            Say("Hinweis: Eine Änderung der Kartei blieb unvollendet: " + Shown(left.journal) +
                " (" + Shown(host::DosErrorText(left.code)) +
                ") mit den Dateien, die es nennt. Die Kartei wird gelesen, wie sie ist; "
                "abschließen kann die Änderung »kartei repair " +
                Shown(workFile) + "« durch den Eigentümer des Ordners.");
        return;
    }
    throw FileError("Die Kartei " + Shown(workFile) +
                    " wird gerade von einem anderen Programm geschrieben (ktmain oder kartei); "
                    "nichts gelesen. Bitte nach dem Ende dieses Befehls erneut versuchen.");
}

}  // namespace kartei
