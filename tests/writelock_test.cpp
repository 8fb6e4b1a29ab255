// The folder's write lock in the main program: reading never waits for it, a
// writing command waits in a box that Esc leaves, and a program started from
// the OS shell of the holder is told so at once.
#include "main/shell/writelock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "harness.h"
#include "host/lock.h"
#include "main/shell/mainloop.h"
#include "store/lock.h"
#include "store/store.h"

using namespace scr;

// Another process (no parent of the test) that holds the folder's lock,
// for holdMs or until it is ended.
class OtherHolder {
  public:
    explicit OtherHolder(int holdMs = 60000) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            host::FolderLock lock = store::TryLockForWriting("AUTOS.KTD");
            char c = lock.Held() ? '1' : '0';
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            ::_exit(0);
        }
        char c = 0;
        held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~OtherHolder() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool Held() const { return held_; }

  private:
    pid_t pid_ = -1;
    bool held_ = false;
};

class WriteLock : public kttest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        kttest::MakeDatabase("AUTOS.KTD", kttest::NumberedCards(3));
        app = kttest::ColourApp();
        app.WorkFile = "AUTOS.KTD";
    }
    kt::App app;
};

TEST_F(WriteLock, ReadingGoesOnWhileAnotherHoldsTheLockAWritingCommandWaitsUntilEsc) {
    OtherHolder other;
    ASSERT_TRUE(other.Held());
    const std::string marks = kttest::ReadFile("AUTOS.MAR");
    // In a child: a main loop that waits for the lock never comes back.
    int code = kttest::ExitCodeWithin(10000, [&] {
        term.record = true;
        // Up: the next card (reading); "+": mark it (writing), given up with
        // Esc in the box; then the end.
        term.Keys({kUp, '+', kEsc, 'e', 'j'});
        kt::MainLoop(app);
        if (app.CurrentCard != 1) return 10;
        if (!kttest::Saw(term.presented, "Ein anderes Programm schreibt gerade in diese Datei."))
            return 11;
        if (!kttest::Saw(term.presented, "Esc = Abbruch")) return 12;
        if (kttest::ReadFile("AUTOS.MAR") != marks) return 13;
        return 0;
    });
    EXPECT_EQ(code, 0) << "-1: waited for the lock; 10: card not moved; 11/12: no box; "
                          "13: the mark was written";
}

TEST_F(WriteLock, AWritingCommandGoesOnOnceTheLockIsFree) {
    OtherHolder other(800);
    ASSERT_TRUE(other.Held());
    term.record = true;
    std::optional<host::FolderLock> lock = kt::LockForCommand(app);
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->Held());
    EXPECT_TRUE(kttest::Saw(term.presented, "schreibt gerade in diese Datei."));
    EXPECT_EQ(Row(12).find("schreibt gerade"), std::string::npos) << "the box is gone";
}

TEST_F(WriteLock, StartedFromTheShellOfTheHolderItGivesUpAtOnce) {
    host::FolderLock mine = store::TryLockForWriting("AUTOS.KTD");
    ASSERT_TRUE(mine.Held());
    host::LockHolder self = host::HolderOf("AUTOS.KTD");
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_FALSE(self.ancestor) << "this process is no parent of itself";
    // A child of the holder, as a program started from its OS shell is.
    int code = kttest::ExitCodeWithin(10000, [&] {
        host::LockHolder h = host::HolderOf("AUTOS.KTD");
        if (!h.ancestor) return 10;
        term.record = true;
        term.Keys({kEnter});
        std::optional<host::FolderLock> lock = kt::LockForCommand(app);
        if (lock) return 11;
        if (!kttest::Saw(term.shown, "aus dessen OS-Shell Sie")) return 12;
        if (term.Pending() != 0) return 13;
        return 0;
    });
    EXPECT_EQ(code, 0) << "10: holder not seen as a parent; 11: went on; 12: no box; -1: waited";
}

TEST(WriteLockCommands, OnlyCommandsThatWriteTakeTheLock) {
    using C = kt::Command;
    for (C c : {C::EditCard, C::NewCard, C::DeleteCard, C::DuplicateCard, C::MarkCard,
                C::UnmarkCard, C::MarkByKennung, C::UnmarkAll, C::ExportMarked, C::NewDatabase,
                C::DeleteDatabase, C::RenameDatabase})
        EXPECT_TRUE(kt::WritesDatabase(c)) << static_cast<int>(c);
    for (C c : {C::SelectDatabase, C::ViewDirectory, C::DatabaseInfo, C::SearchModellNr,
                C::NextCard, C::PreviousCard, C::FirstCard, C::LastCard, C::NextMarkedCard,
                C::PreviousMarkedCard, C::About, C::MenuColours, C::PrintCard})
        EXPECT_FALSE(kt::WritesDatabase(c)) << static_cast<int>(c);
}
