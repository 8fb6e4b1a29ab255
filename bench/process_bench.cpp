// kartei as the user starts it: whole processes, from the start to the exit,
// each the median of 15 runs. Start-up alone (--help), check of the example
// database, and a list by word on the large database beside sqlite3 scanning
// the same cards with instr() in a database of its own.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 15;

// The median of kRuns runs, after one run that brings the files into the
// cache; with nothing left to write back first (the large database was just
// made), as a start of a few milliseconds is measured.
double Median(const std::vector<std::string>& args) {
    ::sync();
    if (bench::RunProgram(args) < 0) return -1;
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) {
        double s = bench::RunProgram(args);
        if (s < 0) return -1;
        t.push_back(s);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

std::string Ms(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f ms", s * 1000);
    return buf;
}

// A row against a fixed limit: the ratio is the time over the limit.
bench::Row Limited(const std::string& name, double seconds, double limit, bool full) {
    bench::Row r;
    r.name = name;
    r.seconds = seconds;
    r.floorSeconds = limit;
    r.floorName = Ms(limit).substr(0, Ms(limit).find('.')) + " ms";
    if (full) r.budget = 1.0;
    return r;
}

const bool kRegistered = bench::Register("process", 5, [](bench::Context& ctx) {
    const std::string kartei = KT_KARTEI_PATH;
    const bool full = ctx.cards >= 100000;
    const double trueProcess = Median({"/bin/true"});

    bench::Row help =
        Limited("kartei --help (whole process)", Median({kartei, "--help"}), 0.005, full);
    help.note = "/bin/true takes " + Ms(trueProcess);
    ctx.Add(help);

    // The example database of the distribution folder, in a folder of its own.
    fs::create_directory("beispiel");
    for (const char* ext : {"KTD", "DAT", "MAR"})
        fs::copy_file(std::string(KT_DIST_DIR) + "/KARTOTEK." + ext,
                      std::string("beispiel/KARTOTEK.") + ext,
                      fs::copy_options::overwrite_existing);
    ctx.Add(Limited("kartei check, example database (process)",
                    Median({kartei, "check", "beispiel/KARTOTEK"}), 0.005, full));
    fs::remove_all("beispiel");

    // The last card's Modell-Nr, found by a scan of every card.
    const std::string word = "M" + std::to_string(std::max(0, ctx.cards - 2));
    bench::Row list;
    list.name = "kartei list --word (process)";
    list.seconds = Median({kartei, "list", ctx.workFile, "--field", "Modell-Nr", "--word", word});
    const char* sqlite = "/usr/bin/sqlite3";
    if (!fs::exists(sqlite)) {
        list.note = "no sqlite3 to compare with (Debian package sqlite3)";
        ctx.Add(list);
        return;
    }
    // The same cards in sqlite3's own file, one row a card with every field.
    std::remove("bench.sqlite");
    if (bench::RunProgram({kartei, "export", ctx.workFile, "-o", "bench.csv"}) < 0 ||
        bench::RunProgram({sqlite, "bench.sqlite", ".import --csv bench.csv karten"}) < 0) {
        list.note = "the sqlite3 database could not be made";
        ctx.Add(list);
        return;
    }
    std::remove("bench.csv");
    list.floorSeconds =
        Median({sqlite, "bench.sqlite",
                "SELECT * FROM karten WHERE instr(\"Modell-Nr\", '" + word + "') > 0;"});
    list.floorName = "sqlt";
    if (full) list.budget = 1.0;
    list.note = "floor: sqlite3 instr() over the same cards in its own " +
                std::to_string(fs::file_size("bench.sqlite") >> 20) + " MB file";
    std::remove("bench.sqlite");
    ctx.Add(list);
});

}  // namespace
