/*
 * Runs the registered benchmarks against one generated database and prints a table of their times,
 * floors and peak memory. Benchmarks enter a shared list through static initialisers before main
 * starts; main then builds the database in a temporary directory, sorts the list and hands each
 * entry the same Context. A benchmark usually times its command through Measure, takes a floor on
 * the same files, and adds a Row that main turns into a ratio. The working directory is shared
 * state: file names are relative to it, so it is changed before the database is written and
 * restored at the end.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench.h"
#include "main/shell/mainscreen.h"
#include "store/store.h"

extern char** environ;

namespace bench {

namespace {

struct Entry {
    std::string name;
    int order;
    Fn fn;
};

// A function-local static is built on first use, so Register works from static initialisers in
// other files whatever order those run in.
std::vector<Entry>& Registry() {
    static std::vector<Entry> r;
    return r;
}

using bench::Now;

}  // namespace

// The result is there so that a namespace-scope constant can be initialised by the call, which is
// what triggers registration.
bool Register(const std::string& name, int order, Fn fn) {
    Registry().push_back({name, order, std::move(fn)});
    return true;
}

long PeakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The offset 6 skips "VmHWM:"; atol then passes over the blanks and stops at the unit.
    // getrusage is the fallback when the line is absent.
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Writing 5 makes Linux lower the high-water mark to the current resident size, not to zero, so
// memory already held still counts in the next peak.
void ResetPeakRss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

double RunProgram(const std::vector<std::string>& args, const char* errPath, struct rusage* usage) {
    std::vector<char*> argv;
    // The pointers refer into args, which has to stay unchanged until the spawn; the list must end
    // in a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The clock starts before the spawn, so process start-up is part of the time.
    const double t0 = Now();
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    struct rusage ru {};
    // A signal can interrupt the wait, which is then simply repeated.
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    if (usage) *usage = ru;
    const double t = Now() - t0;
    // Death by a signal counts as failure just as a non-zero exit does; *usage is filled in either
    // case.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

void MakeLargeDatabase(const std::string& workFile, int n) {
    static const char* kNames[] = {"Feuerwehr LF 16", "Rundhauber", "Omnibus",   "Traktor",
                                   "Kastenwagen",     "Limousine",  "Sattelzug", "Kipper",
                                   "Tankwagen",       "Kombi"};
    std::ofstream ktd(workFile, std::ios::binary | std::ios::trunc);
    std::ofstream mar(store::MarkFileName(workFile), std::ios::binary | std::ios::trunc);
    // Room for one block of 1024 cards: 1024 bytes per card slot and 128 per mark record.
    std::vector<char> slots(1024 * 1024), marks(128 * 1024);
    int perBlock = 1024;
    for (int base = 0; base < n; base += perBlock) {
        // The last block may be short: 200001 cards give 195 full blocks and one of 321.
        int k = std::min(perBlock, n - base);
        // Clearing keeps the previous block's bytes out of whatever a card does not overwrite in
        // its slot.
        std::fill(slots.begin(), slots.end(), 0);
        std::fill(marks.begin(), marks.end(), 0);
        for (int j = 0; j < k; ++j) {
            int i = base + j;
            store::CardRecord c;
            c.Set(store::ModellNr, i == n - 1 ? "LETZTE" : "M" + std::to_string(i));
            c.Set(store::Kennung, "K" + std::to_string(i % 977));
            // The index starts at 1 to keep "Feuerwehr" out of the other cards: card 20 becomes
            // "Feuerwehr LF 16 20", card 21 takes kNames[4], "Kastenwagen 21".
            std::string bez = (i % 10 == 0) ? "Feuerwehr LF 16" : kNames[1 + i % 9];
            c.Set(store::Bezeichnung, bez + " " + std::to_string(i));
            c.Set(store::Baujahr, std::to_string(1950 + i % 60));
            c.Set(store::Massstab, i % 2 ? "1:87" : "1:43");
            c.Set(store::Hersteller, "Modellwerk " + std::to_string(i % 13));
            c.Set(store::KatalogNr, "Nr. " + std::to_string(i));
            c.Set(store::TechnischeDaten1, "Radstand " + std::to_string(2000 + i % 3000) + " mm");
            std::memcpy(slots.data() + j * 1024, c.raw.data(), store::kRecordSize);
            marks[j * 128] = (i % 7 == 0) ? 1 : 0;
        }
        ktd.write(slots.data(), static_cast<std::streamsize>(k) * 1024);
        mar.write(marks.data(), static_cast<std::streamsize>(k) * 128);
    }
    std::ofstream dat(store::CountFileName(workFile), std::ios::binary | std::ios::trunc);
    // The count file holds the number of the last card, counted from 0: 200000 for 200001 cards.
    dat << (n - 1) << "\r\n";
}

// Opening the app and drawing its screen happen before the peak is reset and the clock starts, so
// neither is timed. An exception from fn ends up in the note, and the row still carries the time
// up to it.
Row Context::Measure(const std::string& name, const std::vector<int>& keys,
                     const std::function<void(kt::App&, scr::HeadlessTerminal&)>& fn) {
    scr::HeadlessTerminal term;
    scr::ResetVideo();
    scr::SetTerminal(&term);
    kt::App app = OpenApp();
    term.Keys(keys);
    ResetPeakRss();
    double t0 = Now();
    std::string note;
    try {
        fn(app, term);
    } catch (const scr::ScriptExhausted&) {
        note = "key script ran dry";
    } catch (const std::exception& e) {
        note = e.what();
    }
    Row row;
    row.name = name;
    row.seconds = Now() - t0;
    row.peakRssKb = PeakRssKb();
    row.note = note;
    // The terminal is a local object, so it is detached before it goes out of scope.
    scr::SetTerminal(nullptr);
    return row;
}

double Context::FloorRead(const std::string& file) {
    ::sync();
    double t0 = Now();
    FILE* f = std::fopen(file.c_str(), "rb");
    std::vector<char> buf(1 << 20);
    // The volatile sum keeps the compiler from dropping the access to each block.
    volatile unsigned sum = 0;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), f)) sum = sum + buf[n - 1];
    std::fclose(f);
    return Now() - t0;
}

double Context::FloorCopy(const std::string& file, bool sync, const std::string& keptAs) {
    const std::string target = keptAs.empty() ? "floor_copy.tmp" : keptAs;
    double t0 = Now();
    FILE* in = std::fopen(file.c_str(), "rb");
    FILE* out = std::fopen(target.c_str(), "wb");
    std::vector<char> buf(1 << 20);
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), in))
        std::fwrite(buf.data(), 1, n, out);
    std::fclose(in);
    if (sync) {
        // fsync covers only what the kernel has received, so the stdio buffer must be emptied
        // first.
        std::fflush(out);
        ::fsync(::fileno(out));
    }
    std::fclose(out);
    double t = Now() - t0;
    if (keptAs.empty()) std::remove(target.c_str());
    return t;
}

kt::App Context::OpenApp() {
    kt::App app;
    kt::SetDefaults(app, 3);
    app.WorkFile = workFile;
    app.CurrentCard = 0;
    kt::DrawMainScreen(app);
    return app;
}

void Context::Rebuild() {
    MakeLargeDatabase(workFile, cards);
}

}  // namespace bench

int main(int argc, char** argv) {
    int cards = 200001;
    std::string only;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--check")) check = true;
        if (!std::strcmp(argv[i], "--cards") && i + 1 < argc)
            cards = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
    }
    // mkdtemp replaces the X characters in place, hence a writable array.
    char tmpl[] = "/tmp/kt_bench_XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    std::vector<bench::Row> rows;
    bench::Context ctx{dir, cards, "BENCH.KTD", &rows};
    std::fprintf(stderr, "building %d cards in %s ...\n", cards, dir.c_str());
    bench::MakeLargeDatabase(ctx.workFile, cards);

    auto& reg = bench::Registry();
    // Stable, so entries of equal order keep the order in which they registered.
    std::stable_sort(reg.begin(), reg.end(), [](auto& a, auto& b) { return a.order < b.order; });
    for (auto& e : reg) {
        // --only matches any part of a name; an empty value runs everything.
        if (!only.empty() && e.name.find(only) == std::string::npos) continue;
        std::fprintf(stderr, "  %s\n", e.name.c_str());
        e.fn(ctx);
    }

    std::printf("%d cards\n", cards);
    std::printf("%-40s %9s %9s %-5s %7s %7s %9s  %s\n", "command", "seconds", "floor", "", "ratio",
                "budget", "peak RSS", "");
    bool ok = true;
    for (auto& r : rows) {
        // Without a floor the ratio is 0 and cannot exceed a budget. With one, 3.0 s against 1.2 s
        // gives 2.5, over a budget of 2.0.
        double ratio = r.floorSeconds > 0 ? r.seconds / r.floorSeconds : 0;
        bool over = r.budget > 0 && ratio > r.budget;
        ok = ok && !over;
        char floorBuf[32] = "", ratioBuf[32] = "", budgetBuf[32] = "";
        if (r.floorSeconds > 0) {
            std::snprintf(floorBuf, sizeof floorBuf, "%9.4f", r.floorSeconds);
            std::snprintf(ratioBuf, sizeof ratioBuf, "%7.2f", ratio);
        }
        if (r.budget > 0) std::snprintf(budgetBuf, sizeof budgetBuf, "%7.2f", r.budget);
        std::printf("%-40s %9.4f %9s %-5s %7s %7s %6ld MB  %s%s\n", r.name.c_str(), r.seconds,
                    floorBuf, r.floorName.c_str(), ratioBuf, budgetBuf, r.peakRssKb / 1024,
                    over ? "OVER BUDGET " : "", r.note.c_str());
    }
    // Leave the temporary directory before deleting it.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
    if (!ok) std::printf("some commands are over their budget\n");
    // A broken budget changes the exit status only under --check.
    return ok || !check ? 0 : 1;
}
