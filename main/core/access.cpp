/*
 * Tests whether a database's files can be opened as a command needs them, and puts the obstacle
 * into words. CheckDatabase derives the three files from the card file's name, CheckFiles stops at
 * the first failure, and nothing appears on screen until the caller hands the result to
 * TellProblem. CheckCardFileName tests and tells in one step.
 */
#include "main/core/access.h"

#include <cerrno>

#include "host/host.h"
#include "main/core/messages.h"
#include "store/database.h"

namespace kt {

namespace {

// The widest text a message box holds.
constexpr std::size_t kBoxText = 76;

}  // namespace

// Reading is tested for the whole list before folders and writing, so a missing last file is
// reported ahead of a write-protected first one.
FileProblem CheckFiles(std::initializer_list<std::string> files, Need need) {
    for (const std::string& f : files) {
        int err = host::OpenProblem(f, false);
        if (err == ENOENT || err == ENOTDIR) return {FileProblem::Missing, f};
        if (err != 0) return {FileProblem::NoRead, f, err};
    }
    if (need == Need::Read) return {};
    for (const std::string& f : files)
        if (!host::FolderWritable(f)) return {FileProblem::FolderNotWritable, f};
    for (const std::string& f : files)
        if (int err = host::OpenProblem(f, true)) return {FileProblem::NoWrite, f, err};
    return {};
}

FileProblem CheckDatabase(std::string_view workFile, Need need) {
    store::DatabaseFiles f = store::FilesOf(workFile);
    return CheckFiles({f.card, f.mark, f.count}, need);
}

void TellProblem(const App& app, const FileProblem& problem, std::string_view missingText) {
    switch (problem.kind) {
        case FileProblem::None:
            return;
        case FileProblem::Missing:
            Tell(app, missingText);
            return;
        case FileProblem::NoRead:
        case FileProblem::NoWrite:
            break;
        case FileProblem::FolderNotWritable:
            Tell(app, "Kein Schreibzugriff auf das Verzeichnis !");
            return;
    }
    const bool denied = problem.err == EACCES || problem.err == EPERM || problem.err == EROFS;
    // 23 and 26 are the lengths of the fixed words around the name, which leaves it 53 or 50 of
    // the 76 characters.
    if (denied && problem.kind == FileProblem::NoRead)
        Tell(app, "Kein Lesezugriff auf " + CutName(problem.file, kBoxText - 23) + " !");
    else if (denied)
        Tell(app, "Kein Schreibzugriff auf " + CutName(problem.file, kBoxText - 26) + " !");
    else  // another reason (a folder of that name, a failing disk): its DOS text
        Tell(app, CutName(problem.file, 36) + ": " +
                      host::DosErrorText(host::DosCodeFor(problem.err, false)) + " !");
}

// The dots count towards the width: ADRESSEN.KTD cut to 10 gives "ADRESSE...". At 3 or less they
// have no room and the name is simply cut.
std::string CutName(std::string_view name, std::size_t width) {
    if (name.size() <= width) return std::string(name);
    if (width <= 3) return std::string(name.substr(0, width));
    return std::string(name.substr(0, width - 3)) + "...";
}

bool IsCardFileName(std::string_view name) {
    auto slash = name.rfind('/');
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // The last dot decides, so A.B.KTD passes; a base name of just .KTD has nothing before the dot
    // and fails.
    auto dot = base.rfind('.');
    return dot != std::string_view::npos && dot > 0 &&
           host::SameNameNoCase(base.substr(dot), ".KTD");
}

bool CheckCardFileName(const App& app, std::string_view name) {
    if (IsCardFileName(name)) return true;
    static constexpr std::string_view kNoCardFile = " ist keine Kartei-Datei (.KTD) !";
    Tell(app, CutName(name, kBoxText - kNoCardFile.size()) + std::string(kNoCardFile));
    return false;
}

}  // namespace kt
