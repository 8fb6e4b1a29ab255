// kartei and the store at their edges: writers racing readers and each
// other, outputs aimed at the wrong file, hostile input. Each case runs the
// real program where the fault lay between processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

const std::string kKartei = std::string(KT_DIST_DIR) + "/kartei";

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

}  // namespace
