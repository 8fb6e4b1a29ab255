/*
 * Looks up a shipped data file or program, first under the name as given and then in the installed
 * layout. ProgramDir supplies the executable's folder, InstalledDataDir derives the data folder
 * from it and confirms the layout, and the one-argument lookups join the two. An empty string
 * means "not found" at each stage, so an early failure simply ends the search.
 */
#include "host/shipped.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "host/host.h"
#include "host/printer.h"
#include "host/sys.h"
#include "text/cp437.h"

#ifndef KT_DATA_FROM_PROGRAMS
#define KT_DATA_FROM_PROGRAMS "../../share/px-kartothek"
#endif
#ifndef KT_PROGRAMS_FROM_DATA
#define KT_PROGRAMS_FROM_DATA "../../libexec/px-kartothek"
#endif

namespace host {

namespace fs = std::filesystem;

const std::string_view kDataFromPrograms = KT_DATA_FROM_PROGRAMS;
const std::string_view kProgramsFromData = KT_PROGRAMS_FROM_DATA;

namespace {

bool SameDir(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Compares the folders on disk, not their spelling, so ".." and symbolic links do not matter;
    // a path that cannot be examined counts as different.
    return fs::equivalent(a, b, ec) && !ec;
}

std::string AsDosName(const fs::path& p) {
    return cp437::FromUtf8(p.string());
}

}  // namespace

std::string ProgramDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return "";
    return exe.parent_path().string();
}

std::string InstalledDataDir(const std::string& programDir) {
    if (programDir.empty()) return "";
    // With the default paths, /usr/libexec/px-kartothek leads to /usr/share/px-kartothek, and the
    // way back must end at the first folder again.
    const fs::path data = fs::path(programDir) / kDataFromPrograms;
    // Only the installed layout leads there and back: a distribution folder
    // copied anywhere, even under the same prefix, does not.
    std::error_code ec;
    if (!fs::is_directory(data, ec) || SameDir(data, programDir)) return "";
    if (!SameDir(data / kProgramsFromData, programDir)) return "";
    return data.lexically_normal().string();
}

std::string ShippedDataFile(std::string_view dosName, const std::string& programDir) {
    if (FileExists(dosName)) return std::string(dosName);
    const std::string data = InstalledDataDir(programDir);
    if (data.empty()) return "";
    // Matched without regard to case, as every DOS name.
    const std::string file = HostPath(AsDosName(fs::path(data)) + "/" + std::string(dosName));
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || sys::Access(file.c_str(), R_OK) != 0) return "";
    return cp437::FromUtf8(file);
}

std::string ShippedDataFile(std::string_view dosName) {
    return ShippedDataFile(dosName, ProgramDir());
}

std::string ShippedProgram(std::string_view dosName, const std::string& programDir) {
    if (IsProgramFile(dosName)) return std::string(dosName);
    if (InstalledDataDir(programDir).empty()) return "";
    // The data folder only showed that the system is installed; the program itself is sought in
    // programDir.
    const std::string beside = AsDosName(fs::path(programDir) / cp437::ToUtf8(dosName));
    return IsProgramFile(beside) ? beside : "";
}

std::string ShippedProgram(std::string_view dosName) {
    return ShippedProgram(dosName, ProgramDir());
}

}  // namespace host
