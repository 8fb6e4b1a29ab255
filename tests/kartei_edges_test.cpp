// kartei and the store at their edges: writers racing readers and each
// other, outputs aimed at the wrong file, hostile input. Each case runs the
// real program where the fault lay between processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "frame/program.h"
#include "harness.h"
#include "host/sys.h"
#include "kartei/common/report.h"
#include "kartei/exchange/fields.h"
#include "kartei/export/export.h"
#include "kartei/import/rows.h"
#include "main/shell/mainloop.h"
#include "store/database.h"
#include "store/journal.h"
#include "store/lock.h"
#include "text/cp437.h"

namespace {

namespace fs = std::filesystem;
using kttest::Exists;
using kttest::ReadFile;
using kttest::WriteFile;

// KT_KARTEI runs the tests against another build of the program.
const std::string kKartei =
    std::getenv("KT_KARTEI") ? std::getenv("KT_KARTEI") : std::string(KT_DIST_DIR) + "/kartei";

// Runs kartei with the arguments; gives its exit status, its messages in err.
int Kartei(const std::string& args, std::string* err = nullptr) {
    const std::string cmd = kKartei + " " + args + " >out.txt 2>err.txt </dev/null";
    int status = std::system(cmd.c_str());
    if (err) *err = ReadFile("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// kartei in the background; Wait gives its exit status, Err its messages.
class Background {
  public:
    explicit Background(const std::string& args, const std::string& tag) : tag_(tag) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string cmd =
                "exec " + kKartei + " " + args + " >" + tag + ".out 2>" + tag + ".err";
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Background() {
        if (pid_ > 0) Wait();
    }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Err() const { return ReadFile(tag_ + ".err"); }
    void Kill() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }

  private:
    pid_t pid_ = -1;
    std::string tag_;
};

bool WaitFor(const std::function<bool()>& cond) {
    for (int i = 0; i < 1000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string CsvRows(int from, int count) {
    std::string s;
    for (int i = from; i < from + count; ++i) s += "K" + std::to_string(i) + "\r\n";
    return s;
}

class Edges : public ::testing::Test {
  protected:
    kttest::TempDir dir;
};

// ------------------------------------------------------------ writers and readers

// An import into a new name is fed through a FIFO, so that it is surely at
// work (its files half built) while the other programs run.
TEST_F(Edges, AnImportIntoANewNameSurvivesReadersAndRefusesASecondImport) {
    kttest::MakeDatabase("KARTOTEK.KTD", kttest::NumberedCards(3));
    ASSERT_EQ(::mkfifo("feed.csv", 0600), 0);
    Background import("import feed.csv NEU2", "imp");
    int fd = ::open("feed.csv", O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string head = "Kennung\r\n" + CsvRows(0, 5000);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_TRUE(WaitFor([] { return Exists("NEU2.KT~"); }));

    // A reader of the folder, and a second import into the same name.
    std::string err;
    EXPECT_EQ(Kartei("list KARTOTEK", &err), 0) << err;
    WriteFile("other.csv", "Kennung\r\nanders\r\n");
    EXPECT_EQ(Kartei("import other.csv NEU2", &err), 2);
    EXPECT_NE(err.find("wird gerade von einem anderen Programm geschrieben"), std::string::npos)
        << err;
    EXPECT_TRUE(Exists("NEU2.KT~")) << "a live writer's file was removed";

    const std::string tail = CsvRows(5000, 5000);
    ASSERT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    ::close(fd);
    EXPECT_EQ(import.Wait(), 0) << import.Err();
    EXPECT_NE(import.Err().find("10000 Karten in NEU2.KTD geschrieben."), std::string::npos);
    ASSERT_TRUE(Exists("NEU2.KTD"));
    EXPECT_EQ(store::ReadLastCard("NEU2.KTD"), 9999);
    EXPECT_EQ(store::ReadCardSlot("NEU2.KTD", 9999).Get(store::Kennung), "K9999");
    EXPECT_EQ(ReadFile("NEU2.MAR").size(), 10000u * 128);
}

TEST_F(Edges, ARecoveryLeavesTheFilesARunningWriterBuilds) {
    store::DatabaseWriter w("B.KTD");
    w.Add(kttest::NumberedCard(0), 0);
    store::Recover("B.KTD");
    EXPECT_TRUE(Exists("B.KT~"));
    EXPECT_TRUE(Exists("B.MA~"));
    EXPECT_EQ(w.Commit(), 1);
    EXPECT_EQ(store::ReadCardSlot("B.KTD", 0), kttest::NumberedCard(0));
    // Once its writer is gone, a file is a leftover.
    WriteFile("C.KT~", "x");
    store::Recover("C.KTD");
    EXPECT_FALSE(Exists("C.KT~"));
}

TEST_F(Edges, ACommitWhoseBuiltFileIsGoneIsAnErrorNotASilentSkip) {
    kttest::MakeDatabase("A.KTD", kttest::NumberedCards(2));
    const std::string before = ReadFile("A.KTD");
    store::journal::Plan plan;
    plan.Rename("A.KT~", "A.KTD");
    plan.Replace("A.DAT", "0\r\n");
    EXPECT_THROW(store::journal::Commit("A.KTD", plan), host::DosError);
    EXPECT_EQ(ReadFile("A.KTD"), before);
    EXPECT_EQ(store::ReadLastCard("A.KTD"), 1) << "the count moved without its cards";
    EXPECT_FALSE(Exists("A.JNL"));
}

// A database is named by its name or its card file; the other two files of
// it, and any other extension, are wrong use.
TEST_F(Edges, ADatabaseNamedByItsCountOrMarkFileIsWrongUse) {
    kttest::MakeDatabase("KARTOTEK.KTD", kttest::NumberedCards(50), std::vector<int>(50, 1));
    const std::string before =
        ReadFile("KARTOTEK.KTD") + ReadFile("KARTOTEK.MAR") + ReadFile("KARTOTEK.DAT");
    WriteFile("x.csv", "Kennung\r\na\r\nb\r\nc\r\n");
    std::string err;
    for (const char* name : {"KARTOTEK.MAR", "kartotek.dat", "KARTOTEK.TXT", "KARTOTEK."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Kartei(std::string("import --force x.csv ") + name, &err), 2);
        EXPECT_NE(err.find("Kartei"), std::string::npos) << err;
        EXPECT_EQ(Kartei(std::string("check ") + name, &err), 2);
        EXPECT_EQ(Kartei(std::string("export ") + name, &err), 2);
    }
    EXPECT_EQ(ReadFile("KARTOTEK.KTD") + ReadFile("KARTOTEK.MAR") + ReadFile("KARTOTEK.DAT"),
              before);
    EXPECT_EQ(Kartei("import --force x.csv kartotek.ktd", &err), 0) << err;
    EXPECT_EQ(store::ReadLastCard("KARTOTEK.KTD"), 2);
}

// ------------------------------------------------------------ repair

// Names of the files a change leaves while it is under way.
std::string LeftOvers() {
    std::string found;
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string n = e.path().filename().string();
        for (const char* ext : {".JNL", ".KT~", ".MA~"})
            if (n.size() > 4 && n.substr(n.size() - 4) == ext) found += n + " ";
    }
    return found;
}

// As another user: in a folder anyone may write, where the files of the
// database belong to root and may not be replaced by anyone else.
int AsNobody(const std::string& args, std::string* err) {
    const std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups " + kKartei + " " +
                            args + " >out.txt 2>err.txt </dev/null";
    int status = std::system(cmd.c_str());
    *err = ReadFile("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Edges, ARepairThatCannotReplaceTheFilesLeavesNothingThatLocksTheUserOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "setpriv: another user needs root";
    ::chmod(".", 01777);
    kttest::MakeDatabase("KARTOTEK.KTD", kttest::NumberedCards(3), {1, 0, 7});
    const std::string before =
        ReadFile("KARTOTEK.KTD") + ReadFile("KARTOTEK.MAR") + ReadFile("KARTOTEK.DAT");
    std::string err;
    EXPECT_EQ(AsNobody("repair KARTOTEK", &err), 2);
    EXPECT_NE(err.find("Zugriff verweigert"), std::string::npos) << err;
    EXPECT_EQ(LeftOvers(), "") << "a failed change is rolled back whole";
    EXPECT_EQ(ReadFile("KARTOTEK.KTD") + ReadFile("KARTOTEK.MAR") + ReadFile("KARTOTEK.DAT"),
              before);
    EXPECT_EQ(AsNobody("check KARTOTEK", &err), 1) << err;
    EXPECT_EQ(AsNobody("export KARTOTEK", &err), 0) << err;

    // A journal left by a change that others may not finish: readers read
    // the database as it stands and say so.
    WriteFile("KARTOTEK.KT~", ReadFile("KARTOTEK.KTD").substr(0, 1024));
    store::journal::Plan plan;
    plan.Rename("KARTOTEK.KT~", "KARTOTEK.KTD");
    plan.Replace("KARTOTEK.DAT", "0\r\n");
    WriteFile("KARTOTEK.JNL", store::journal::Format(plan));
    for (const char* cmd : {"list KARTOTEK", "export KARTOTEK", "check KARTOTEK"}) {
        SCOPED_TRACE(cmd);
        EXPECT_NE(AsNobody(cmd, &err), 2) << err;
        EXPECT_NE(err.find("Hinweis: Eine Änderung der Kartei blieb unvollendet: "),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("kartei repair"), std::string::npos) << err;
    }
    EXPECT_TRUE(Exists("KARTOTEK.JNL"));
    EXPECT_TRUE(Exists("KARTOTEK.KT~"));
    // The folder's owner finishes it.
    EXPECT_EQ(Kartei("check KARTOTEK", &err), 0) << err;
    EXPECT_EQ(LeftOvers(), "");
    EXPECT_EQ(store::ReadLastCard("KARTOTEK.KTD"), 0);
}

TEST_F(Edges, ARepairOfADatabaseWhoseCardFileIsAFolderChangesNothing) {
    fs::create_directory("ORDNER.KTD");
    WriteFile("ORDNER.DAT", "2\r\n");
    std::string err;
    EXPECT_EQ(Kartei("repair ORDNER", &err), 2);
    EXPECT_EQ(LeftOvers(), "");
    EXPECT_TRUE(fs::is_directory("ORDNER.KTD"));
    EXPECT_EQ(ReadFile("ORDNER.DAT"), "2\r\n");
    EXPECT_EQ(Kartei("check ORDNER", &err), 1);
    EXPECT_NE(err.find("Kartendatei ORDNER.KTD ist ein Ordner"), std::string::npos) << err;
}

TEST_F(Edges, ARepairKeepsACardWhoseSlotIsCutShort) {
    kttest::MakeDatabase("KARTOTEK.KTD", kttest::NumberedCards(50));
    fs::resize_file("KARTOTEK.KTD", 30000);  // card 30: 304 of its bytes
    std::string err;
    EXPECT_EQ(Kartei("check KARTOTEK", &err), 1);
    EXPECT_NE(err.find("von Karte 30 sind nur 304 von 465 Bytes da"), std::string::npos) << err;
    EXPECT_NE(err.find("Karten 31 bis 50 fehlen"), std::string::npos) << err;
    EXPECT_EQ(Kartei("repair KARTOTEK", &err), 0) << err;
    EXPECT_NE(err.find("Karte 30 ist nur 304 von 465 Bytes lang"), std::string::npos) << err;
    EXPECT_NE(err.find("→ 29 (letzte vorhandene Karte; 30 Karten)"), std::string::npos) << err;
    EXPECT_EQ(store::ReadLastCard("KARTOTEK.KTD"), 29);
    EXPECT_EQ(store::ReadCardSlot("KARTOTEK.KTD", 29), kttest::NumberedCard(29));
}

// The main program starts beside a journal it cannot finish (it would put a
// file in the place of a folder): it shows the database as it stands, with
// a notice, instead of ending through the error window.
class EdgesScreen : public kttest::ScreenTest {};

TEST_F(EdgesScreen, TheMainProgramOpensBesideAJournalItCannotFinish) {
    kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(2));
    fs::create_directory("ALT.KTD");
    WriteFile("ALT.KT~", std::string(1024, '\0'));
    store::journal::Plan plan;
    plan.Rename("ALT.KT~", "ALT.KTD");
    WriteFile("ALT.JNL", store::journal::Format(plan));
    WriteFile("Kartotek.PRO", "x\r\n.WORKFILE:AUTOS.KTD\r\n.KARTE   :1\r\n");
    term.record = true;
    term.Keys({scr::kEnter});
    int exit = frame::RunWithTerminal(
        term,
        [] {
            kt::App a;
            kt::StartUp(a);
            return 0;
        },
        true);
    EXPECT_EQ(exit, 0);
    EXPECT_TRUE(kttest::Saw(term.shown, "Eine Änderung der Datei blieb unvollendet:"));

    EXPECT_TRUE(kttest::Saw(term.shown, "ALT.JNL (Zugriff verweigert)"));
    EXPECT_FALSE(kttest::Saw(term.shown, "Programmbearbeitung beendet !"));
    EXPECT_TRUE(Exists("ALT.JNL"));
    EXPECT_TRUE(Exists("ALT.KT~"));
}

// ------------------------------------------------------------ output files

// The new files a run leaves beside its target (none once it ends).
int TempFilesIn(const std::string& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path().filename().string().find(".kartei-") == 0;
    return n;
}

TEST_F(Edges, AFailedRunLeavesTheOldOutputFileAsItWas) {
    kttest::MakeDatabase("A.KTD", kttest::NumberedCards(3));
    std::string err;
    for (const char* cmd : {"export NICHTDA -o alt.txt", "export NICHTDA --format json -o alt.txt",
                            "html NICHTDA -o alt.txt", "export A.MAR -o alt.txt"}) {
        SCOPED_TRACE(cmd);
        WriteFile("alt.txt", "die alte Liste\r\n");
        EXPECT_EQ(Kartei(cmd, &err), 2);
        EXPECT_EQ(ReadFile("alt.txt"), "die alte Liste\r\n");
        EXPECT_EQ(TempFilesIn("."), 0);
    }
    EXPECT_EQ(Kartei("export A -o alt.txt", &err), 0) << err;
    EXPECT_EQ(ReadFile("alt.txt").substr(0, 12), "Nr,Markiert,");
    EXPECT_EQ(TempFilesIn("."), 0);
}

// The output file is taken once. A second Close (a caller's clean-up after
// an error may call it) neither fails nor touches the file; after a Close
// that failed, the old file stays and a second Close takes nothing in.
TEST_F(Edges, AnOutputFileIsClosedOnce) {
    {
        kartei::Output out("neu.txt");
        out.Write("neu");
        out.Close();
        EXPECT_NO_THROW(out.Close());
    }
    EXPECT_EQ(ReadFile("neu.txt"), "neu");
    WriteFile("alt.txt", "alt");
    {
        kartei::Output out("alt.txt");
        out.Write("neu");
        host::sys::SetFaultPlan({1, false, EIO, false});
        EXPECT_THROW(out.Close(), kartei::FileError);
        host::sys::ClearFaults();
        EXPECT_NO_THROW(out.Close());
    }
    EXPECT_EQ(ReadFile("alt.txt"), "alt");
    EXPECT_EQ(TempFilesIn("."), 0);
}

// A disk that fills half-way: a small file system of its own.
TEST_F(Edges, ADiskThatFillsLeavesTheOldOutputFileAndNoPartOfTheNewOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "mount: a small tmpfs needs root";
    fs::create_directory("klein");
    if (std::system("mount -t tmpfs -o size=256k tmpfs klein 2>/dev/null") != 0)
        GTEST_SKIP() << "mount: tmpfs cannot be mounted here";
    struct Unmount {
        ~Unmount() { (void)std::system("umount klein"); }
    } unmount;
    kttest::MakeDatabase("A.KTD", kttest::NumberedCards(20000));
    std::string err;
    for (const char* cmd : {"export A -o klein/alt.txt", "html A -o klein/alt.txt"}) {
        SCOPED_TRACE(cmd);
        WriteFile("klein/alt.txt", "die alte Liste\r\n");
        EXPECT_EQ(Kartei(cmd, &err), 2);
        EXPECT_NE(err.find("alt.txt"), std::string::npos) << err;
        EXPECT_EQ(ReadFile("klein/alt.txt"), "die alte Liste\r\n");
        EXPECT_EQ(TempFilesIn("klein"), 0);
    }
}

// Output onto a file the programs keep their data in is refused, by name in
// any case or as the same file through a link; nothing is written.
TEST_F(Edges, OutputOntoADatabasesOwnFilesIsRefused) {
    kttest::MakeDatabase("KARTOTEK.KTD", kttest::NumberedCards(3), {1, 0, 1});
    fs::create_directory("sub");
    kttest::MakeDatabase("sub/AUTOS.KTD", kttest::NumberedCards(1));
    WriteFile("sub/AUTOS.DAT", "0\r\n");
    WriteFile("KARTOTEK.HLP", "Hilfe");
    WriteFile("Kartotek.PRO", "Profil");
    fs::create_symlink("KARTOTEK.DAT", "zahl.csv");
    fs::create_hard_link("KARTOTEK.KTD", "karten.csv");
    auto all = [] {
        return ReadFile("KARTOTEK.KTD") + ReadFile("KARTOTEK.MAR") + ReadFile("KARTOTEK.DAT") +
               ReadFile("KARTOTEK.HLP") + ReadFile("Kartotek.PRO") + ReadFile("sub/AUTOS.DAT");
    };
    const std::string before = all();
    std::string err;
    for (const char* cmd :
         {"export KARTOTEK -o KARTOTEK.KTD", "html KARTOTEK -o KARTOTEK.KTD",
          "export KARTOTEK -o kartotek.mar", "export KARTOTEK --format json -o Kartotek.Dat",
          "export KARTOTEK -o KARTOTEK.PRO", "html KARTOTEK -o kartotek.hlp",
          "export KARTOTEK -o zahl.csv", "html KARTOTEK -o karten.csv",
          "export KARTOTEK -o sub/autos.dat", "export KARTOTEK -o sub/AUTOS.KTD",
          "export KARTOTEK -o KARTOTEK.JNL"}) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(Kartei(cmd, &err), 2);
        EXPECT_NE(err.find("abgelehnt"), std::string::npos) << err;
        EXPECT_EQ(all(), before);
    }
    EXPECT_EQ(Kartei("export KARTOTEK -o KARTOTEK.CSV", &err), 0) << err;
}

// A target that is no file of its own is written into; a link is followed;
// a file the user may not write is refused.
TEST_F(Edges, OutputIntoDevicesFifosLinksAndForeignFiles) {
    kttest::MakeDatabase("A.KTD", kttest::NumberedCards(3));
    std::string err;
    ASSERT_EQ(::mkfifo("rohr", 0600), 0);
    pid_t cat = ::fork();
    if (cat == 0) {
        ::execl("/bin/sh", "sh", "-c", "cat rohr >aus.txt", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_EQ(Kartei("export A -o rohr", &err), 0) << err;
    int status = 0;
    ::waitpid(cat, &status, 0);
    EXPECT_EQ(ReadFile("aus.txt").substr(0, 12), "Nr,Markiert,");
    struct stat st;
    ASSERT_EQ(::lstat("rohr", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    if (::geteuid() == 0 && ::mknod("null", S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        EXPECT_EQ(Kartei("html A -o null", &err), 0) << err;
        ASSERT_EQ(::lstat("null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device became a file";
    }

    WriteFile("echt.csv", "alt");
    fs::create_symlink("echt.csv", "verweis.csv");
    fs::create_symlink("neu/ziel.csv", "ins-leere.csv");
    fs::create_directory("neu");
    EXPECT_EQ(Kartei("html A -o verweis.csv", &err), 0) << err;
    EXPECT_TRUE(fs::is_symlink("verweis.csv"));
    EXPECT_NE(ReadFile("echt.csv").find("<html"), std::string::npos);
    EXPECT_EQ(Kartei("export A -o ins-leere.csv", &err), 0) << err;
    EXPECT_TRUE(fs::is_symlink("ins-leere.csv"));
    EXPECT_EQ(ReadFile("neu/ziel.csv").substr(0, 12), "Nr,Markiert,");

    fs::create_directory("ordner");
    EXPECT_EQ(Kartei("export A -o ordner", &err), 2);
    EXPECT_TRUE(fs::is_directory("ordner"));

    if (::geteuid() == 0) {
        // Another user's read-only file in a folder anyone may write.
        fs::create_directory("frei");
        ::chmod("frei", 0777);
        WriteFile("frei/fremd.csv", "alt");
        ::chmod("frei/fremd.csv", 0644);
        ::chmod(".", 0755);
        const std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups " + kKartei +
                                " html " + fs::absolute("A.KTD").string() + " -o " +
                                fs::absolute("frei/fremd.csv").string() + " 2>err.txt";
        status = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 2) << ReadFile("err.txt");
        EXPECT_EQ(ReadFile("frei/fremd.csv"), "alt");
        EXPECT_EQ(TempFilesIn("frei"), 0);
    }
}

// ------------------------------------------------------------ hostile input

// The refusals of an import of these bytes (nothing of it is written).
std::vector<std::string> Refusals(std::string_view bytes, kartei::Format f) {
    std::vector<std::string> out;
    kartei::Source in(kartei::Source::InMemory{}, bytes);
    kartei::ReadCards(
        in, f, [](const store::CardRecord&, int16_t) {},
        [&](const std::string& m) { out.push_back(m); });
    return out;
}

std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& m : v) s += m + "\n";
    return s;
}

TEST(EdgesInput, UTF8IsDecodedStrictlyAsRfc3629HasIt) {
    struct Case {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"overlong /", "\xC0\xAF"},
        {"overlong <", "\xC0\xBC"},
        {"overlong NUL", "\xC0\x80"},
        {"overlong 3 bytes", "\xE0\x80\xAF"},
        {"overlong 4 bytes", "\xF0\x80\x80\xAF"},
        {"5 bytes", "\xF8\x88\x80\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"cut short", "\xC3"},
        {"lone continuation", "\x84"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        std::size_t i = 0;
        EXPECT_EQ(cp437::NextUtf8(c.bytes, i), U'\xFFFD');
        const std::string csv = "Kennung,Bezeichnung\r\nA,x" + c.bytes + "\r\n";
        EXPECT_EQ(Joined(Refusals(csv, kartei::Format::Csv)),
                  "Zeile 2, Spalte 2 (Bezeichnung): ein ungültiges UTF-8-Zeichen gibt es in "
                  "Codepage 437 nicht\n");
        const std::string json = "[{\"Bezeichnung\": \"x" + c.bytes + "\"}]";
        EXPECT_EQ(Joined(Refusals(json, kartei::Format::Json)),
                  "Zeile 1, Zeichen 3, Feld Bezeichnung: ein ungültiges UTF-8-Zeichen gibt es in "
                  "Codepage 437 nicht\n");
    }
    // The shortest forms at the edges of each length are taken.
    for (std::string ok : {"\xC2\xA0", "\xC3\x84", "\xE2\x94\x80", "\xEF\xBF\xBD"}) {
        std::size_t i = 0;
        const char32_t u = cp437::NextUtf8(ok, i);
        EXPECT_EQ(i, ok.size());
        const cp437::Utf8Bytes back = cp437::Utf8Of(u);
        EXPECT_EQ(std::string(back.bytes, back.size), ok);
    }
}

TEST(EdgesInput, LinesEndWithCrLfLfOrALoneCr) {
    const std::string tooLong(13, 'x');
    for (const char* end : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' && end[1] ? "CR LF" : end[0] == '\r' ? "CR" : "LF");
        const std::string e = end;
        // A line end inside a quoted field (of the Nr column, which is not read) counts too.
        EXPECT_EQ(
            Joined(Refusals(
                "Nr,Kennung" + e + "1,a" + e + "\"2" + e + "2\",b" + e + "3," + tooLong + e,
                kartei::Format::Csv)),
            "Zeile 5, Spalte 2 (Kennung): Text mit 13 Zeichen, das Feld fasst höchstens 12\n");
        EXPECT_EQ(Joined(Refusals("[" + e + "{}," + e + "{\"Kennung\": \"" + tooLong + "\"}]",
                                  kartei::Format::Json)),
                  "Zeile 3, Zeichen 2, Feld Kennung: Text mit 13 Zeichen, das Feld fasst höchstens "
                  "12\n");
        EXPECT_EQ(
            Joined(Refusals("Kennung" + e + "a" + e + "\"b\"x" + e, kartei::Format::Csv)),
            "Zeile 3, Zeichen 4: nach dem schließenden Anführungszeichen folgt kein Komma und "
            "kein Zeilenende\n");
    }
}

TEST(EdgesInput, CharactersThatShowNothingAreNamedByTheirNumber) {
    EXPECT_EQ(Joined(Refusals(std::string("Ken\0nung\r\n", 10), kartei::Format::Csv)),
              "Zeile 1, Spalte 1: unbekannte Spalte »Ken<U+0000>nung«\n");
    EXPECT_EQ(Joined(Refusals("Kennung,\xEF\xBB\xBFMarkiert\r\n", kartei::Format::Csv)),
              "Zeile 1, Spalte 2: unbekannte Spalte »<U+FEFF>Markiert«\n");
    EXPECT_EQ(Joined(Refusals("Markiert\r\nj\xED\xA0\x80"
                              "a\x07\r\n",
                              kartei::Format::Csv)),
              "Zeile 2, Spalte 1 (Markiert): »j<ED><A0><80>a<U+0007>« ist weder »ja« noch "
              "»nein«\n");
    EXPECT_EQ(Joined(Refusals("[{\"Kenn\\u200bung\": 1}]", kartei::Format::Json)),
              "Zeile 1, Zeichen 3: unbekannte Spalte »Kenn<U+200B>ung«\n");
    EXPECT_EQ(kartei::DescribeChar(0xFEFF), "das Zeichen U+FEFF");
    EXPECT_EQ(kartei::DescribeChar(0x20AC), "das Zeichen U+20AC »€«");
}

TEST(EdgesInput, AFieldLongerThanAnyCardHoldsEndsTheReading) {
    const std::string huge(10 << 20, 'x');
    const std::string want =
        ": ein Feld mit mehr als 99 Bytes, länger als das längste Feld einer Karte (33 Zeichen); "
        "das Lesen endet hier\n";
    EXPECT_EQ(Joined(Refusals("Kennung\r\na\r\n" + huge + "\r\nb\r\n", kartei::Format::Csv)),
              "Zeile 3, Spalte 1" + want);
    EXPECT_EQ(Joined(Refusals("Kennung,Farbe\r\na,\"" + huge + "\"\r\n", kartei::Format::Csv)),
              "Zeile 2, Spalte 2" + want);
    EXPECT_EQ(Joined(Refusals("[{\"Farbe\": \"" + huge + "\"}]", kartei::Format::Json)),
              "Zeile 1, Zeichen 12" + want);
    EXPECT_EQ(
        Joined(Refusals("[{\"Farbe\": " + std::string(1000, '7') + "}]", kartei::Format::Json)),
        "Zeile 1, Zeichen 12" + want);
    // Blanks without end inside an object or between objects.
    const std::string blanks(2 << 20, ' ');
    const std::string held =
        ": ein Objekt mit den Leerzeichen danach ist länger als 1 MiB; das Lesen endet hier\n";
    EXPECT_EQ(Joined(Refusals("[{}, {" + blanks + "}]", kartei::Format::Json)),
              "Zeile 1, Zeichen 6" + held);
    EXPECT_EQ(Joined(Refusals("[{}" + blanks + "]", kartei::Format::Json)),
              "Zeile 1, Zeichen 2" + held);
    // The longest field at its longest spelling is still read whole.
    std::string longest;
    for (int i = 0; i < 33; ++i) longest += "\xE2\x94\x80";  // ─
    EXPECT_EQ(Joined(Refusals("Technische Daten 1\r\n" + longest + "\r\n", kartei::Format::Csv)),
              "");
}

// An input that never ends: the import stops at the first field longer than
// a card holds instead of reading on.
TEST_F(Edges, AnEndlessInputEndsTheImport) {
    ASSERT_EQ(::mkfifo("endlos.csv", 0600), 0);
    pid_t writer = ::fork();
    if (writer == 0) {
        ::execl("/bin/sh", "sh", "-c",
                "exec >endlos.csv; printf 'Kennung\\r\\n'; yes x | tr -d '\\n'",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Background import("import endlos.csv NEU", "imp");
    // The import ends on its own within the wait; the writer never does.
    const bool ended =
        WaitFor([] { return ReadFile("imp.err").find("nichts geschrieben") != std::string::npos; });
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    if (!ended) import.Kill();
    const int done = import.Wait();
    ASSERT_TRUE(ended) << "the import reads on without end";
    EXPECT_EQ(done, 1);
    EXPECT_NE(import.Err().find("Zeile 2, Spalte 1: ein Feld mit mehr als 99 Bytes"),
              std::string::npos)
        << import.Err();
    EXPECT_FALSE(Exists("NEU.KTD"));
}

}  // namespace
