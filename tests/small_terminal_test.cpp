// A terminal smaller than the 80 x 25 screen: asked once to grow, the notice
// when it does not, and Esc on the notice as the way out.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "frame/program.h"
#include "harness.h"
#include "main/shell/mainloop.h"
#include "screen/curses_terminal.h"
#include "screen/end_request.h"

using namespace scr;

namespace {

struct PtyRun {
    std::string out;  // all the program wrote
    int exit = -1;    // its exit code; -1 when it had to be killed
};

// Runs child on a pseudo-terminal of cols x rows (TERM=xterm-256color) and
// gives what it wrote. answer sees the output so far each time more came and
// may write into the terminal (keys) or resize it; it is called until it
// returns true. Everything ends within 10 s.
PtyRun OnPty(int cols, int rows, const std::function<int()>& child,
             const std::function<bool(int master, const std::string& out)>& answer = nullptr) {
    PtyRun run;
    int master = -1;
    struct winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0,
                         0};
    std::fflush(nullptr);
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return run;
    if (pid == 0) {
        for (const char* name : {"NO_COLOR", "KARTOTEK_COLORS", "COLORTERM", "LINES", "COLUMNS"})
            ::unsetenv(name);
        ::setenv("LANG", "C.UTF-8", 1);
        ::setenv("TERM", "xterm-256color", 1);
        int code = 99;
        try {
            code = child();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    bool answered = answer == nullptr;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[4096];
    while (std::chrono::steady_clock::now() < end) {
        struct pollfd p = {master, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the child has gone
        run.out.append(buf, static_cast<std::size_t>(n));
        if (!answered) answered = answer(master, run.out);
    }
    // The terminal closes a moment before the process has ended.
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        ::usleep(10 * 1000);
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (done == pid && WIFEXITED(status)) {
        run.exit = WEXITSTATUS(status);
    }
    ::close(master);
    return run;
}

// Window-size requests (CSI 8 ; rows ; cols t) in what was written; the
// cursor moves to row 8 begin alike but end in "H".
std::size_t Asks(const std::string& s) {
    static const std::regex ask("\x1b\\[8;[0-9]+;[0-9]+t");
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(s.begin(), s.end(), ask), std::sregex_iterator()));
}

std::size_t Count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Opens the terminal, shows one screen and closes it.
int OpenAndClose() {
    auto term = OpenCursesTerminal();
    if (!term) return 3;
    Video v;
    v.At(1, 1) = Cell{'X', 0x07};
    term->Present(v);
    term->Close(nullptr);
    return 0;
}

}  // namespace

TEST(SmallTerminal, AsksOnceToGrowAndNeverToShrink) {
    struct Case {
        int cols, rows;
        const char* ask;  // nullptr: nothing asked
    } cases[] = {
        {80, 24, "\033[8;25;80t"}, {60, 20, "\033[8;25;80t"}, {120, 24, "\033[8;25;120t"},
        {70, 40, "\033[8;40;80t"}, {80, 25, nullptr},         {100, 30, nullptr},
    };
    for (const Case& c : cases) {
        PtyRun run = OnPty(c.cols, c.rows, OpenAndClose);
        std::string at = std::to_string(c.cols) + "x" + std::to_string(c.rows);
        ASSERT_EQ(run.exit, 0) << at;
        if (c.ask) {
            EXPECT_EQ(Count(run.out, c.ask), 1u) << at;
            EXPECT_EQ(Asks(run.out), 1u) << at;
            EXPECT_NE(run.out.find("Esc beendet das Programm."), std::string::npos) << at;
        } else {
            EXPECT_EQ(Asks(run.out), 0u) << at;
            EXPECT_EQ(run.out.find("vergr"), std::string::npos) << at;
        }
    }
}

TEST(SmallTerminal, AWindowThatGrowsOnRequestShowsNoNotice) {
    PtyRun run = OnPty(80, 24, OpenAndClose, [](int master, const std::string& out) {
        if (out.find("\033[8;25;80t") == std::string::npos) return false;
        struct winsize ws = {25, 80, 0, 0};
        ::ioctl(master, TIOCSWINSZ, &ws);
        return true;
    });
    ASSERT_EQ(run.exit, 0);
    EXPECT_EQ(run.out.find("vergr"), std::string::npos) << "the notice was shown";
}

TEST(SmallTerminal, EscOnTheNoticeAsksToEndOtherKeysDoNothing) {
    PtyRun run = OnPty(
        80, 24,
        [] {
            auto term = OpenCursesTerminal();
            if (!term) return 3;
            try {
                Event e = term->Next(5000);
                term->Close(nullptr);
                return 10 + static_cast<int>(e.kind);
            } catch (const EndRequested&) {
                term->Close(nullptr);
                return 0;
            }
        },
        [](int master, const std::string& out) {
            if (out.find("Esc beendet das Programm.") == std::string::npos) return false;
            // Keys the notice ignores, then Esc alone.
            const char keys[] = "q\003\033OP";
            if (::write(master, keys, sizeof keys - 1) < 0) return true;
            ::usleep(100 * 1000);
            if (::write(master, "\033", 1) < 0) return true;
            return true;
        });
    EXPECT_EQ(run.exit, 0) << "10+kind: another event came first; -1: nothing ended the wait";
}

// Esc on the notice in the middle of a dialog: the program ends as after
// "Ende": the profile is written, the print files go, the last words stand.
// The headless terminal whose user presses Esc on the notice once the
// script has run dry.
class EndingTerminal : public HeadlessTerminal {
  public:
    Event Next(int timeoutMs) override {
        if (timeoutMs < 0 && Pending() == 0) throw EndRequested{};
        return HeadlessTerminal::Next(timeoutMs);
    }
};

class SmallTerminalEnd : public kttest::ScreenTest {};

TEST_F(SmallTerminalEnd, KtmainEndsAsAtItsRegularEnd) {
    kttest::WriteFile("tmp.bat", "x");
    kttest::WriteFile("druck.$%&", "x");
    EndingTerminal ending;
    ending.Keys({kF10});  // the about box, which waits for a key
    int code = frame::RunWithTerminal(
        ending, [] { return kt::RunKtMain(); }, true);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(kttest::Exists("Kartotek.PRO")) << "profile written";
    EXPECT_FALSE(kttest::Exists("tmp.bat"));
    EXPECT_FALSE(kttest::Exists("druck.$%&"));
    EXPECT_EQ(Text(57, 23, 23), "bis zum nächsten Mal...");
    EXPECT_EQ(ending.closes, 1);
}
