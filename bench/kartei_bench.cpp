// kartei at full capacity: check and a list by word beside a plain read of
// the card and mark files; export (CSV, JSON) and import beside a copy of the
// card file that is synced to the disk, as both sync what they write before
// it takes the old file's place. Each is the best of three
// rounds; the peak memory shows that nothing loads the collection whole.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench.h"
#include "kartei/check/check.h"
#include "kartei/common/report.h"
#include "kartei/export/export.h"
#include "kartei/export/list.h"
#include "kartei/import/importer.h"
#include "store/store.h"

namespace {

constexpr int kRounds = 3;

bench::Row Best(bench::Context& ctx, const std::string& name, const std::function<void()>& fn,
                const std::function<double()>& floor) {
    bench::Row best;
    best.seconds = best.floorSeconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        ::sync();
        double f = floor();
        ::sync();
        bench::Row r = ctx.Measure(name, {}, [&](kt::App&, scr::HeadlessTerminal&) { fn(); });
        best.name = r.name;
        if (!r.note.empty()) best.note = r.note;
        best.seconds = std::min(best.seconds, r.seconds);
        best.floorSeconds = std::min(best.floorSeconds, f);
        best.peakRssKb = std::max(best.peakRssKb, r.peakRssKb);
    }
    return best;
}

const bool kRegistered = bench::Register("kartei", 70, [](bench::Context& ctx) {
    kartei::SetProgressAllowed(false);
    const std::string marks = store::MarkFileName(ctx.workFile);
    const bool full = ctx.cards >= 100000;

    bench::Row check = Best(
        ctx, "kartei check",
        [&] {
            auto r = kartei::CheckDatabase(ctx.workFile, [](const std::string&) {});
            if (r.problems != 0 || r.cards != ctx.cards)
                throw std::runtime_error("check found problems");
        },
        [&] { return ctx.FloorRead(ctx.workFile) + ctx.FloorRead(marks); });
    check.floorName = "read";
    if (full) check.budget = 1.5;
    ctx.Add(check);

    // The list of the cards whose Modell-Nr holds the last card's: every
    // card is read, one line written.
    bench::Row list = Best(
        ctx, "kartei list --word (one match)",
        [&] {
            kartei::ListFilter filter{store::ModellNr, "M" + std::to_string(ctx.cards - 2), false};
            kartei::Output out("list.txt");
            auto r = kartei::ListCards(ctx.workFile, filter, 80, out);
            if (r.listed != 1) throw std::runtime_error("list found " + std::to_string(r.listed));
        },
        [&] { return ctx.FloorRead(ctx.workFile) + ctx.FloorRead(marks); });
    list.floorName = "read";
    if (full) list.budget = 1.0;
    ctx.Add(list);
    std::remove("list.txt");

    for (kartei::Format format : {kartei::Format::Csv, kartei::Format::Json}) {
        const bool csv = format == kartei::Format::Csv;
        const std::string file = csv ? "bench.csv" : "bench.json";
        bench::Row exp = Best(
            ctx, csv ? "kartei export csv" : "kartei export json",
            [&] {
                kartei::Output out(file);
                auto r = kartei::ExportCards(ctx.workFile, format, false, out);
                if (r.exported != ctx.cards) throw std::runtime_error("export short");
            },
            // The export, like the copy, writes its file and syncs it
            // before it takes the old one's place (temp file + rename): the
            // sync of 94 MB of JSON alone takes longer than a copy the
            // system may still hold in memory.
            [&] { return ctx.FloorCopy(ctx.workFile, true); });
        exp.floorName = "sync";
        if (full) exp.budget = 1.0;
        exp.note = (exp.note.empty() ? "" : exp.note + "; ") + "file of " +
                   std::to_string(std::filesystem::file_size(file) >> 20) +
                   " MB; floor: the card file copied and synced";
        ctx.Add(exp);

        // A new database each round, as the floor's copy is a new file.
        auto removeNew = [] {
            for (const char* f : {"NEU.KTD", "NEU.MAR", "NEU.DAT"}) std::remove(f);
        };
        bench::Row imp = Best(
            ctx, csv ? "kartei import csv" : "kartei import json",
            [&] {
                auto r = kartei::ImportFile(file, file, format, "NEU.KTD", false,
                                            [](const std::string&) {});
                if (r.status != kartei::ImportOutcome::Done || r.cards != ctx.cards)
                    throw std::runtime_error("import refused");
            },
            [&] {
                removeNew();
                return ctx.FloorCopy(ctx.workFile, true);
            });
        imp.floorName = "sync";  // a copy synced to the disk
        if (full) imp.budget = 3.0;
        imp.note =
            (imp.note.empty() ? "" : imp.note + "; ") + "floor: the card file copied and synced";
        ctx.Add(imp);
        removeNew();
        std::remove(file.c_str());
    }
});

}  // namespace
