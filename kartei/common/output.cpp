/*
 * Guards and writes the output of the commands. RefuseOwnFiles compares a target with the
 * program's files and those of nearby databases, by name and by identity on disk, and has to run
 * before the target is opened. Output gathers bytes in buf_ and sends them to one of three sinks:
 * a stream, standard output or a file. Close must end a successful write, since it sends the
 * remaining bytes and commits the file.
 */
#include "kartei/common/output.h"

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include "host/host.h"
#include "host/outfile.h"
#include "kartei/common/database_arg.h"
#include "kartei/common/report.h"
#include "store/database.h"
#include "text/cp437.h"

namespace kartei {

namespace {

namespace fs = std::filesystem;

// The main program's profile and help file, beside the databases it opens.
constexpr std::string_view kProfile = "KARTOTEK.PRO";
constexpr std::string_view kHelp = "KARTOTEK.HLP";
// The extensions of a database's files, and of what a write of one leaves
// beside it for a moment.
constexpr std::string_view kOwn[] = {"KTD", "DAT", "MAR", "JNL", "KT~", "MA~"};

std::string Upper(std::string_view s) {
    return cp437::UpCase(s);
}

// An error counts as not the same, for instance when the target does not exist yet. That is why
// names are compared as well.
bool Same(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

void RefuseOwnFiles(const std::string& path, std::string_view workFile) {
    // Links are followed first, so a harmless name that leads to a database file is judged by the
    // file it reaches.
    const fs::path target(host::FollowLinks(path));
    const std::string name = target.filename().string();
    const std::string upper = Upper(name);
    auto refuse = [&](const std::string& why) {
        throw FileError("Ausgabe nach " + path + " abgelehnt: " + why +
                        "; sie bliebe nicht erhalten. Bitte eine andere Datei angeben.");
    };
    if (upper == kProfile) refuse("das ist die Profildatei des Programms");
    if (upper == kHelp) refuse("das ist die Hilfedatei des Programms");

    // The database read: its files may lie elsewhere and be linked here.
    const store::DatabaseFiles own = store::FilesOf(workFile);
    // The names are looked up in the current folder, so the database's folder must have been
    // entered before.
    for (const std::string* f : {&own.card, &own.mark, &own.count})
        if (host::EntryExists(*f) && Same(target, fs::path(host::HostPath(*f))))
            refuse("das ist eine Datei der Kartei " + Shown(workFile));

    // Every database of the target's folder, found by its files.
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry& e : fs::directory_iterator(target.parent_path(), ec)) {
        const std::string entry = e.path().filename().string();
        const std::string up = Upper(entry);
        const auto dot = up.find('.');
        const auto last = up.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string ext = up.substr(last + 1);
        if (ext != "KTD" && ext != "DAT" && ext != "MAR") continue;
        // The base runs to the first dot and includes it, while the extension starts after the
        // last one: "Autos.ktd" gives the base "AUTOS." and the extension "KTD".
        const std::string base = up.substr(0, dot + 1);
        const std::string db = entry.substr(0, dot);
        bool hit = up == upper || Same(target, e.path());
        // Catches files that need not exist yet: with AUTOS.KTD in the folder, the target
        // "autos.jnl" equals "AUTOS." plus "JNL" and is refused.
        for (std::string_view x : kOwn) hit = hit || upper == base + std::string(x);
        if (hit) refuse("das ist eine Datei der Kartei " + db);
    }
    // Profile and help file by link.
    for (std::string_view f : {kProfile, kHelp}) {
        const std::string dos(f);
        if (host::EntryExists(dos) && Same(target, fs::path(host::HostPath(dos))))
            refuse(f == kProfile ? "das ist die Profildatei des Programms"
                                 : "das ist die Hilfedatei des Programms");
    }
}

// Open reports failure as a nonzero code, here and in Write and Commit below.
Output::Output(const std::string& path) : name_(path) {
    if (path.empty() || path == "-") {
        stdout_ = stdout;
        name_ = "(Standardausgabe)";
        return;
    }
    if (int err = file_.Open(path)) FailFile("Schreiben von", path, err);
}

Output::Output(std::ostream& stream) : stream_(&stream), name_("(Ausgabestrom)") {}

// Does not call Close: without it, bytes still in buf_ are dropped and no commit is made, so a job
// that breaks off does not complete its file.
Output::~Output() = default;

void Output::Put(const char* bytes, std::size_t n) {
    if (stream_) {
        if (!stream_->write(bytes, static_cast<std::streamsize>(n)))
            FailFile("Schreiben von", name_, EIO);
        return;
    }
    if (stdout_) {
        if (std::fwrite(bytes, 1, n, stdout_) != n) {
            // errno is saved before another call can change it; if it is 0, EIO stands in so that
            // the error never looks like success.
            int err = errno;
            FailFile("Schreiben von", name_, err ? err : EIO);
        }
        return;
    }
    if (int err = file_.Write(bytes, n)) FailFile("Schreiben von", name_, err);
}

void Output::Flush() {
    if (buf_.empty()) return;
    Put(buf_.data(), buf_.size());
    buf_.clear();
}

void Output::Write(std::string_view bytes) {
    // The limit is 1,048,576 bytes. With 1,048,000 in the buffer, 500 more are appended; 600 more
    // would pass the limit, so the buffer goes out first and the 600 follow directly, which keeps
    // the order.
    if (buf_.size() + bytes.size() < (1u << 20)) {
        buf_.append(bytes);
        return;
    }
    Flush();
    Put(bytes.data(), bytes.size());
}

void Output::Close() {
    if (closed_) return;
    // Set before the work, so a second Close does nothing, even after the first one failed.
    closed_ = true;
    Flush();
    if (stream_) {
        if (!stream_->flush()) FailFile("Schreiben von", name_, EIO);
        return;
    }
    if (stdout_) {
        if (std::fflush(stdout_) != 0) FailFile("Schreiben von", name_, errno);
        return;
    }
    // Comes after Flush, so the file is committed only with all its bytes; a failed flush must not
    // reach this step.
    if (int err = file_.Commit()) FailFile("Schreiben von", name_, err);
}

}  // namespace kartei
