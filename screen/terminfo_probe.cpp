/*
 * Loads a terminfo entry by name just long enough to read one capability, then makes the terminal
 * that was current before current again and frees the probed one.
 */
#include "screen/terminfo_probe.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace scr {

bool EntryDrives(const std::string& name, bool* exists) {
    int err = 0;
    *exists = false;
    TERMINAL* before = cur_term;
    if (::setupterm(name.c_str(), STDOUT_FILENO, &err) != OK) return false;
    *exists = true;
    char* cup = ::tigetstr("cup");
    // tigetstr has two failure values, null for a missing capability and -1 for a name that is no
    // string capability.
    bool drives = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != '\0';
    ::del_curterm(::set_curterm(before));
    return drives;
}

int EntryColours(const std::string& name) {
    int err = 0;
    TERMINAL* before = cur_term;
    if (::setupterm(name.c_str(), STDOUT_FILENO, &err) != OK) return 0;
    int colours = ::tigetnum("colors");
    ::del_curterm(::set_curterm(before));
    return colours > 0 ? colours : 0;
}

}  // namespace scr
