// A small benchmark harness of our own: each benchmark builds on one large
// database in a temporary directory, runs a real command headless, and
// reports its time beside a floor measured on the same bytes in the same run.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "main/core/app.h"
#include "screen/headless.h"

namespace bench {

// Seconds on the steady clock: differences time a command or a floor.
inline double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Row {
    std::string name;
    double seconds = 0;       // the command
    double floorSeconds = 0;  // plain read or copy of the same bytes; 0 = none
    std::string floorName;    // "read", "copy"
    double budget = 0;        // allowed ratio; 0 = none
    long peakRssKb = 0;       // peak resident memory during the command
    std::string note;
};

struct Context {
    std::string dir;       // the temporary working directory (current directory)
    int cards = 0;         // cards in the large database
    std::string workFile;  // its card file, "BENCH.KTD"
    std::vector<Row>* rows = nullptr;
    // Runs fn with a fresh headless terminal fed with keys; gives seconds and peak RSS.
    Row Measure(const std::string& name, const std::vector<int>& keys,
                const std::function<void(kt::App&, scr::HeadlessTerminal&)>& fn);
    // Floors on the same bytes: a sequential read in 1 MiB blocks, a plain copy.
    double FloorRead(const std::string& file);
    // A command that syncs what it writes is measured against a copy that
    // syncs too (sync: the copy is fsynced before the clock stops). The copy
    // is removed, unless keptAs names a target that stays, as an export's does.
    double FloorCopy(const std::string& file, bool sync = false, const std::string& keptAs = "");
    // An App as after start-up with the large database open on card 0.
    kt::App OpenApp();
    // Writes the large database anew (commands that change it call this first).
    void Rebuild();
    void Add(Row row) { rows->push_back(std::move(row)); }
};

using Fn = std::function<void(Context&)>;
// Registers a benchmark; lower order runs first.
bool Register(const std::string& name, int order, Fn fn);

// Writes a database of n cards with varied contents; every tenth card holds
// "Feuerwehr" in its Bezeichnung; card n-1 holds "LETZTE" in its ModellNr.
void MakeLargeDatabase(const std::string& workFile, int n);
// Peak RSS since the last reset, in KiB; ResetPeakRss starts a new window.
long PeakRssKb();
void ResetPeakRss();

// Runs a program (args[0] its path) with standard output thrown away and
// standard error into errPath; the seconds from start to end, -1 when it
// could not run or failed. The child's resource use into *usage if given.
double RunProgram(const std::vector<std::string>& args, const char* errPath = "/dev/null",
                  struct rusage* usage = nullptr);

}  // namespace bench
