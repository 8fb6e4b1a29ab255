// Leaving the terminal sound on every way out: the reset sequence and the tty
// state are prepared while the terminal opens and written back by the normal
// path, by signal handlers (async-signal-safe) and by the exit safety nets.
#pragma once

#include <cstddef>
#include <string>

namespace scr::tty {

// write() of all bytes to standard output; async-signal-safe.
void WriteAll(const char* p, std::size_t n);

// The tty as the shell left it, taken before the terminal library changes it.
void SaveShellModes();
// Back to it (TCSADRAIN); nothing when it could not be read.
void RestoreShellModes();
// The tty as the terminal library set it up for us (taken after set-up).
void SaveProgramModes();

// What switches the terminal back (mouse off, attributes off, cursor normal,
// keypad off, main screen) and what takes it again after a stop.
void SetSequences(const std::string& reset, const std::string& resume);
void ClearSequences();

// True while the program owns the terminal: not before it opens, not while a
// shell has it, not after it closed. The handlers restore only then.
void SetActive(bool active);
bool Active();

// Writes the reset sequence and the shell's tty modes; async-signal-safe.
void RestoreModes();

// End signals (TERM, HUP, INT, QUIT) restore, let a handler that was there
// before have the signal too, and exit with 128 + signal;
// crash signals restore and take their course; a stop restores and takes
// the terminal again on continue. Installed before the terminal library's.
void InstallSignalHandlers();
void RemoveSignalHandlers();
// atexit and std::terminate restore a terminal left open (once a process).
void InstallSafetyNets();

}  // namespace scr::tty
