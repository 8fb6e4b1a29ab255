#include "host/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace host {

bool IsTerminal(Stream s) {
    return ::isatty(static_cast<int>(s)) == 1;
}

int TerminalColumns(Stream s) {
    if (!IsTerminal(s)) return 0;
    winsize ws{};
    if (::ioctl(static_cast<int>(s), TIOCGWINSZ, &ws) != 0) return 0;
    return ws.ws_col;
}

}  // namespace host
