// A program that only reads a database (kartei check, export, list, html)
// finishes what a killed writer left, but only under the folder's write lock:
// while another program holds it, the files it builds beside the database are
// its work in progress, not leftovers, and must survive.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "harness.h"
#include "store/database.h"
#include "store/journal.h"
#include "store/lock.h"

namespace {

using kttest::Exists;
using kttest::ReadFile;
using kttest::WriteFile;

constexpr const char* kBusy = "wird gerade von einem anderen Programm geschrieben";

class ReaderRecovery : public ::testing::Test {
  protected:
    // Three cards, none marked; a committed journal that marks card 1, and a
    // card file half built beside them (a long delete at work).
    void SetUp() override {
        kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(3));
        store::journal::Plan plan;
        plan.Write("AUTOS.MAR", 128, std::string("\x01\x00", 2) + std::string(126, '\0'));
        WriteFile("AUTOS.JNL", store::journal::Format(plan));
        WriteFile("AUTOS.KT~", std::string(1500, 'x'));
    }
    static void ExpectUntouched() {
        EXPECT_TRUE(Exists("AUTOS.KT~")) << "a writer's file removed under it";
        EXPECT_EQ(ReadFile("AUTOS.KT~").size(), 1500u);
        EXPECT_TRUE(Exists("AUTOS.JNL"));
        EXPECT_EQ(store::ReadMark("AUTOS.KTD", 1), 0);
    }
    kttest::TempDir dir;
};

TEST_F(ReaderRecovery, TheStoreRecoversOnlyUnderTheLock) {
    {
        host::FolderLock writer = store::TryLockForWriting("AUTOS.KTD");
        ASSERT_TRUE(writer.Held());
        EXPECT_FALSE(store::RecoverBeforeReading("AUTOS.KTD", std::chrono::milliseconds(100)));
        ExpectUntouched();

        // The writer ends its command within the wait: its journal goes (its
        // lock stays held), and the reader reads as it finds the files.
        std::thread end([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::filesystem::remove("AUTOS.JNL");
        });
        EXPECT_TRUE(store::RecoverBeforeReading("AUTOS.KTD", std::chrono::seconds(10)));
        end.join();
        EXPECT_TRUE(Exists("AUTOS.KT~"));
        EXPECT_EQ(store::ReadMark("AUTOS.KTD", 1), 0) << "nothing recovered without the lock";

        // A file of that name that these programs never wrote is no journal.
        WriteFile("NOTIZ.JNL", "Einkaufsliste\r\n");
        EXPECT_TRUE(store::RecoverBeforeReading("AUTOS.KTD", std::chrono::seconds(10)));
    }
    SetUp();
    EXPECT_TRUE(store::RecoverBeforeReading("AUTOS.KTD", std::chrono::milliseconds(0)));
    EXPECT_FALSE(Exists("AUTOS.KT~"));
    EXPECT_FALSE(Exists("AUTOS.JNL"));
    EXPECT_EQ(store::ReadMark("AUTOS.KTD", 1), 1) << "the journal finished";
}

// Each reading command of kartei, run as its own program beside a writer
// that holds the lock and has a journal out: it refuses with exit status 2
// and leaves every file; with the lock free it finishes the journal first.
TEST_F(ReaderRecovery, EveryReadingCommandOfKarteiWaitsForAWriter) {
    const std::string kartei = std::string(KT_DIST_DIR) + "/kartei";
    const char* commands[] = {"check AUTOS", "export AUTOS", "list AUTOS", "html AUTOS -o k.html"};
    {
        host::FolderLock writer = store::TryLockForWriting("AUTOS.KTD");
        ASSERT_TRUE(writer.Held());
        // All at once: each waits its few seconds for the journal to go.
        std::string script;
        for (int i = 0; i < 4; ++i)
            script += "(" + kartei + " " + commands[i] + " >out" + std::to_string(i) + " 2>err" +
                      std::to_string(i) + "; echo $? >rc" + std::to_string(i) + ") & ";
        script += "wait";
        ASSERT_EQ(std::system(script.c_str()), 0);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(commands[i]);
            EXPECT_EQ(ReadFile("rc" + std::to_string(i)), "2\n");
            EXPECT_NE(ReadFile("err" + std::to_string(i)).find(kBusy), std::string::npos)
                << ReadFile("err" + std::to_string(i));
        }
        ExpectUntouched();
        EXPECT_FALSE(Exists("k.html"));
    }
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        SetUp();
        const std::string run = kartei + " " + command + " >out 2>err";
        int status = std::system(run.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile("err");
        EXPECT_FALSE(Exists("AUTOS.KT~"));
        EXPECT_FALSE(Exists("AUTOS.JNL"));
        EXPECT_EQ(store::ReadMark("AUTOS.KTD", 1), 1);
    }
}

}  // namespace
