// The print program on the large database: all cards and the title list to a
// file printer, every page change prompt answered.
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "druck/druck.h"
#include "host/printer.h"
#include "screen/terminal.h"

namespace {

void PrintToFile(bench::Context& ctx, const std::string& name, int kind, int prompts) {
    const std::string out = "drucker.prn";
    std::remove(out.c_str());
    std::vector<int> keys(static_cast<std::size_t>(prompts), scr::kEnter);
    long bytes = 0;
    bench::Row r = ctx.Measure(name, keys, [&](kt::App& app, scr::HeadlessTerminal& term) {
        host::Printer lst(out);
        druck::RunJob(druck::PrintJob{app.WorkFile, 0, kind, 15, 3}, lst);
        if (term.Pending() != 0) throw std::runtime_error("prompts left unanswered");
    });
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes = std::ftell(f);
        std::fclose(f);
    }
    r.floorSeconds = ctx.FloorRead(ctx.workFile);
    r.floorName = "read";
    // The output is a second floor: writing it costs what a copy of that
    // many bytes costs.
    char copy[64];
    std::snprintf(copy, sizeof copy, "; copy of the card file %.4f s", ctx.FloorCopy(ctx.workFile));
    if (r.note.empty())
        r.note = std::to_string(bytes / (1024 * 1024)) + " MB printed, " + std::to_string(prompts) +
                 " prompts" + copy;
    ctx.Add(r);
    std::remove(out.c_str());
}

const bool kRegistered = bench::Register("druck", 60, [](bench::Context& ctx) {
    PrintToFile(ctx, "print all cards (file printer)", 2, ctx.cards / 2);
    PrintToFile(ctx, "print title list (file printer)", 4, ctx.cards / druck::kTitlesPerPage);
});

}  // namespace
