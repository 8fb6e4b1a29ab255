/*
 * Picks the command interpreter and runs a program as a child process, waiting for its end.
 * RunAndWait forks, lets the child exec directly, and learns through a close-on-exec pipe whether
 * that worked before it collects the exit status. The parent ignores the terminal's interrupt and
 * quit signals from before the fork until the child has been waited for, then puts the earlier
 * handling back.
 */
#include "host/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host {

std::string CommandInterpreter() {
    for (const char* var : {"COMSPEC", "SHELL"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "/bin/sh";
}

int RunAndWait(const std::string& program, const std::vector<std::string>& args) {
    if (program.empty()) return -1;
    // argv points into these strings, so words must not grow or go away once the pointers are
    // taken.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec
    // closes it unread.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;

    // While the program runs, Ctrl+C and Ctrl+\ at the terminal are its own,
    // not ours (as system() does it).
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);

    pid_t pid = ::fork();
    if (pid == 0) {
        // Ignored signals stay ignored across an exec, so without this reset the program would
        // start deaf to Ctrl+C.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGINT, &dfl, nullptr);
        ::sigaction(SIGQUIT, &dfl, nullptr);
        ::close(report[0]);
        ::execvp(argv[0], argv.data());
        int err = errno;
        ssize_t ignored = ::write(report[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    int result = -1;
    if (pid > 0) {
        int err = 0;
        ssize_t r;
        do {
            r = ::read(report[0], &err, sizeof err);
        } while (r < 0 && errno == EINTR);
        int status = 0;
        pid_t w;
        do {
            w = ::waitpid(pid, &status, 0);
        } while (w < 0 && errno == EINTR);
        // A full int from the pipe means the exec failed, and the result stays -1; end of file
        // gives r = 0 and lets the status count. A program ended by SIGKILL (9) gives 128 + 9 =
        // 137.
        if (r != static_cast<ssize_t>(sizeof err) && w == pid) {
            if (WIFEXITED(status))
                result = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result = 128 + WTERMSIG(status);
        }
    }
    ::close(report[0]);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
}

}  // namespace host
