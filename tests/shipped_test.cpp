// Shipped files of an installed system: found beside the installed programs
// when the current directory lacks them; a distribution folder, wherever it
// is copied, finds them only in the current directory.
#include "host/shipped.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using kttest::TempDir;
using kttest::WriteFile;

void MakeProgram(const fs::path& p) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    WriteFile(p.string(), "#!/bin/sh\n");
    ::chmod(p.c_str(), 0755);
}

// prefix/<programs> and prefix/<data> as the install puts them.
struct Installed {
    explicit Installed(const fs::path& prefix) {
        programs = prefix / "libexec" / "px-kartothek";
        data = (programs / host::kDataFromPrograms).lexically_normal();
        fs::create_directories(data);
        WriteFile((data / "KARTOTEK.HLP").string(), "help");
        MakeProgram(programs / "druck");
    }
    fs::path programs, data;
};

TEST(Shipped, InstalledProgramsFindTheirDataFilesAndPrintProgram) {
    TempDir dir;
    Installed inst(fs::path(dir.path()) / "usr");
    fs::create_directory("Kartothek");
    fs::current_path("Kartothek");
    const std::string programs = inst.programs.string();

    EXPECT_EQ(host::InstalledDataDir(programs), inst.data.string());
    EXPECT_EQ(host::ShippedDataFile("kartotek.hlp", programs),
              (inst.data / "KARTOTEK.HLP").string())
        << "a name in any case";
    EXPECT_EQ(host::ShippedDataFile("KARTOTEK.DOC", programs), "") << "not shipped there";
    EXPECT_EQ(host::ShippedProgram("druck", programs), (inst.programs / "druck").string());

    // The current directory's own files come first.
    WriteFile("KARTOTEK.HLP", "own help");
    MakeProgram("druck");
    EXPECT_EQ(host::ShippedDataFile("KARTOTEK.HLP", programs), "KARTOTEK.HLP");
    EXPECT_EQ(host::ShippedProgram("druck", programs), "druck");
}

TEST(Shipped, DistributionFolderFindsOnlyTheCurrentDirectory) {
    TempDir dir;
    // A distribution folder, and one copied below the prefix of an installed
    // system, where the installed data folder lies at the same relative place.
    Installed inst(fs::path(dir.path()) / "usr");
    for (const fs::path& folder :
         {fs::path(dir.path()) / "kt", fs::path(dir.path()) / "usr" / "games" / "kt"}) {
        SCOPED_TRACE(folder.string());
        fs::create_directories(folder);
        WriteFile((folder / "KARTOTEK.HLP").string(), "help");
        MakeProgram(folder / "druck");
        fs::create_directories(fs::path(dir.path()) / "elsewhere");
        fs::current_path(fs::path(dir.path()) / "elsewhere");

        EXPECT_EQ(host::InstalledDataDir(folder.string()), "");
        EXPECT_EQ(host::ShippedDataFile("KARTOTEK.HLP", folder.string()), "");
        EXPECT_EQ(host::ShippedProgram("druck", folder.string()), "")
            << "a print program only in another directory counts as missing";
        fs::current_path(folder);
        EXPECT_EQ(host::ShippedDataFile("KARTOTEK.HLP", folder.string()), "KARTOTEK.HLP");
        EXPECT_EQ(host::ShippedProgram("druck", folder.string()), "druck");
    }
    EXPECT_EQ(host::InstalledDataDir(""), "");
}

}  // namespace
