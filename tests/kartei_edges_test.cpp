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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "harness.h"
#include "kartei/export.h"
#include "store/database.h"
#include "store/journal.h"
#include "store/lock.h"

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
            const std::string cmd = kKartei + " " + args + " >" + tag + ".out 2>" + tag + ".err";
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

}  // namespace
