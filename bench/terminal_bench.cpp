// The real ktmain in a pseudo-terminal: start-up to the first complete
// screen, CPU time and terminal bytes of a page step, peak memory.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench.h"
#include "main/core/app.h"
#include "main/shell/profile.h"

namespace {

using bench::Now;

// Reads what the child writes until `want` shows up (or quiet for quietMs when want is empty).
std::string ReadUntil(int fd, const std::string& want, int quietMs, double timeoutS) {
    // Returns whatever has arrived, also after a timeout or when the child is gone; the caller has
    // to look for `want` in it.
    std::string out;
    double end = Now() + timeoutS;
    char buf[65536];
    while (Now() < end) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        int r = ::poll(&p, 1, quietMs);
        // A quiet spell ends the reading only when no text is awaited. Otherwise the wait goes on
        // until the deadline, which is checked between polls and can be passed by up to quietMs.
        if (r == 0) {
            if (want.empty()) break;
            continue;
        }
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, n);
        // The whole output is searched, not just the last piece, as the text may be split between
        // two reads.
        if (!want.empty() && out.find(want) != std::string::npos) break;
    }
    return out;
}

// user + system CPU seconds of a process.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses, which may itself hold blanks or a ')'.
    // Counting therefore starts after the last ')', at field 3.
    auto close = all.rfind(')');
    std::istringstream rest(all.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> f;
        if (i == 14) utime = std::atol(f.c_str());
        if (i == 15) stime = std::atol(f.c_str());
    }
    // The kernel counts in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Peak resident memory in kB, or 0 if the line is not found. The process must still be running or
// its status has no such line.
long HwmKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

const bool kRegistered = bench::Register("terminal", 5, [](bench::Context& ctx) {
    kt::App app;
    kt::SetDefaults(app, 3);
    app.WorkFile = ctx.workFile;
    app.CurrentCard = ctx.cards / 2;
    kt::WriteProfile(app);

    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    // Taken before the fork, so that creating the process and loading the program count as
    // start-up.
    double t0 = Now();
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::execl(KT_KTMAIN_PATH, "ktmain", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The first complete screen carries the counter of the current card.
    std::string counter = std::to_string(ctx.cards / 2 + 1) + " von allen";
    std::string first = ReadUntil(master, counter, 20, 10);
    double startup = Now() - t0;
    bench::Row r;
    r.name = "ktmain start-up to the first screen (pty)";
    r.seconds = startup;
    r.note = first.find(counter) == std::string::npos ? "first screen not seen" : "budget 0.030 s";
    r.peakRssKb = HwmKb(pid);
    ctx.Add(r);

    // Late start-up output is read away here, or it would count as bytes of the first step.
    ReadUntil(master, "", 100, 2);  // let it settle
    const int steps = 200;
    double cpu0 = CpuSeconds(pid);
    std::size_t bytes = 0;
    for (int i = 0; i < steps; ++i) {
        ::write(master, "\x1b[A", 3);
        // Each step waits for 30 ms of quiet before the next key is sent. The elapsed time is
        // therefore mostly waiting, and CPU time is measured instead.
        bytes += ReadUntil(master, "", 30, 1).size();
    }
    // Ticks are coarse, so many steps share one difference: at 100 ticks a second, one tick over
    // 200 steps is 0.05 ms per step.
    double cpu = CpuSeconds(pid) - cpu0;
    bench::Row step;
    step.name = "page step (cursor up), CPU per step (pty)";
    step.seconds = cpu / steps;
    step.peakRssKb = HwmKb(pid);
    char note[160];
    std::snprintf(note, sizeof note, "%zu terminal bytes per step; budget 0.001 s CPU",
                  bytes / steps);
    step.note = note;
    ctx.Add(step);

    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    // Removed only after the child has been waited for, so that nothing it writes on its way out
    // is left behind.
    std::remove("Kartotek.PRO");
});

}  // namespace
