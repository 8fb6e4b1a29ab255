/*
 * Wraps a program's body in the life of its terminal. RunProgram opens one and hands it to
 * RunWithTerminal, which makes it the screen's current terminal, runs the body and turns the
 * exceptions it knows into an exit code. The error windows are shown inside the handlers, while
 * the terminal is still set. Flush, Close and the reset to null then follow in that order, so
 * nothing draws on a closed terminal.
 */
#include "frame/program.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "frame/version.h"
#include "host/host.h"
#include "screen/curses_terminal.h"
#include "screen/end_request.h"
#include "screen/errorwin.h"
#include "text/cp437.h"

namespace frame {

bool AnswersVersion(int argc, const char* const* argv) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0) return false;
    std::printf("%s\n", kVersionLine);
    return true;
}

int RunWithTerminal(scr::Terminal& term, const std::function<int()>& body, bool keepLastWords) {
    scr::SetTerminal(&term);
    int code = 0;
    bool lastWords = false;
    try {
        code = body();
        // Reached only when body returns: after an exception the terminal closes without the last
        // screen.
        lastWords = keepLastWords;
    } catch (const host::ProgramExit& e) {
        code = e.code;
    } catch (const scr::EndRequested&) {
        // Esc on the notice of a too small terminal, in a program without an
        // end sequence of its own: it ends as when it has nothing more to do.
        code = 0;
    } catch (const host::DosError& e) {
        scr::ShowErrorWindow("E/A-Fehler", cp437::FromUtf8(e.where()), e.code(),
                             host::DosErrorText(e.code()));
        code = e.code();
    } catch (const std::bad_alloc&) {
        scr::ShowErrorWindow("Laufzeitfehler", "0000:0000", 203,
                             std::string("Zu wenig Arbeitsspeicher"_cp));
        code = 203;
    }
    scr::Flush();
    term.Close(lastWords ? &scr::Vid() : nullptr);
    scr::SetTerminal(nullptr);
    return code;
}

int RunProgram(const std::function<int()>& body, bool keepLastWords, bool pictures) {
    if (pictures) scr::AskForPictures();
    auto term = scr::OpenCursesTerminal();
    if (!term) {
        std::fprintf(stderr, "%s\n", scr::TerminalError().c_str());
        return 1;
    }
    return RunWithTerminal(*term, body, keepLastWords);
}

}  // namespace frame
