// Search, marks and export at full capacity: a search without a match, a
// mark-by-word scan, unmark all, next marked card from the first card to the
// last and previous marked from the last to the first, and an export of all cards, each beside a
// plain read or copy of the same file measured in the same round (a copy synced where the command
// syncs what it writes). Each is the best of three rounds, as the file system's write-back makes
// single runs of a 200 MB write noisy.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench.h"
#include "main/search/commands.h"
#include "store/fixture_writes.h"
#include "store/store.h"

namespace {

constexpr int kRounds = 3;

std::vector<int> Keys(std::string_view typed, int enters) {
    std::vector<int> v(typed.begin(), typed.end());
    v.insert(v.end(), enters, 13);
    return v;
}

// Every mark record of the large database holds the given word.
void SetAllMarks(bench::Context& ctx, int word) {
    std::vector<char> block(128 * 1024, 0);
    for (std::size_t r = 0; r < block.size(); r += 128) block[r] = static_cast<char>(word);
    FILE* f = std::fopen(store::MarkFileName(ctx.workFile).c_str(), "wb");
    for (int first = 0; first < ctx.cards; first += 1024) {
        int n = std::min(1024, ctx.cards - first);
        std::fwrite(block.data(), 1, static_cast<std::size_t>(n) * 128, f);
    }
    std::fclose(f);
}

struct Benchmark {
    std::string name;
    std::string floorName;
    double budget;
    std::function<void()> prepare;  // before each round, not timed
    std::function<double()> floor;
    std::vector<int> keys;
    std::function<void(kt::App&)> command;
    std::function<void()> cleanup;  // after each round, not timed
};

void Run(bench::Context& ctx, const Benchmark& s) {
    bench::Row best;
    best.seconds = best.floorSeconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        if (s.prepare) s.prepare();
        ::sync();
        double floor = s.floor();
        ::sync();
        bench::Row r = ctx.Measure(s.name, s.keys,
                                   [&](kt::App& app, scr::HeadlessTerminal&) { s.command(app); });
        if (s.cleanup) s.cleanup();
        best.name = r.name;
        best.note = r.note;
        best.seconds = std::min(best.seconds, r.seconds);
        best.floorSeconds = std::min(best.floorSeconds, floor);
        best.peakRssKb = std::max(best.peakRssKb, r.peakRssKb);
    }
    best.floorName = s.floorName;
    // Small smoke runs are too short for a ratio to mean anything.
    if (ctx.cards >= 100000) best.budget = s.budget;
    ctx.Add(best);
}

const bool kRegistered = bench::Register("search", 20, [](bench::Context& ctx) {
    const std::string cards = ctx.workFile;
    const std::string marks = store::MarkFileName(ctx.workFile);
    auto readCards = [&] { return ctx.FloorRead(cards); };

    // The card file is read in parts by several threads: a search beats a
    // plain read of it on one.
    Run(ctx, {"search without a match", "read", 1.0, nullptr, readCards, Keys("nirgends", 2),
              [](kt::App& app) { kt::SearchByField(app, 3); }, nullptr});

    // The only match is the last card: the run stops there, shows it and asks.
    std::vector<int> lastOnly = Keys("LETZTE", 1);
    lastOnly.push_back('n');
    Run(ctx, {"search with a match (the last card)", "read", 1.0, nullptr, readCards, lastOnly,
              [](kt::App& app) { kt::SearchByField(app, 1); }, nullptr});

    // Every tenth card holds "Feuerwehr" in its Bezeichnung. The command
    // reads every card and rewrites the mark records around the marks it
    // sets; with marks this dense that is the whole mark file, so its floor
    // is a read of the card file plus a copy of the mark file.
    Run(ctx, {"mark by word (every 10th card)", "r+cp", 1.0, [&] { SetAllMarks(ctx, 0); },
              [&] { return ctx.FloorRead(cards) + ctx.FloorCopy(marks, true); },
              Keys("Feuerwehr", 1), [](kt::App& app) { kt::MarkByField(app, 3); }, nullptr});

    Run(ctx, {"unmark all (all marked)",
              "copy",
              2.0,
              [&] { SetAllMarks(ctx, 1); },
              [&] { return ctx.FloorCopy(marks, true); },
              {},
              [](kt::App& app) { kt::UnmarkAll(app); },
              nullptr});

    // Only the last card is marked: the whole mark file is read.
    Run(ctx, {"next marked from card 0 to the last",
              "read",
              1.0,
              [&] {
                  SetAllMarks(ctx, 0);
                  store::WriteMark(ctx.workFile, ctx.cards - 1, 1, false);
              },
              [&] { return ctx.FloorRead(marks); },
              {},
              [](kt::App& app) { kt::NextMarkedCard(app); },
              nullptr});

    // Only card 0 is marked: the whole mark file is read, from its end.
    Run(ctx, {"previous marked from the last card to card 0",
              "read",
              1.0,
              [&] {
                  SetAllMarks(ctx, 0);
                  store::WriteMark(ctx.workFile, 0, 1, false);
              },
              [&] { return ctx.FloorRead(marks); },
              {},
              [&](kt::App& app) {
                  app.CurrentCard = ctx.cards - 1;
                  kt::PreviousMarkedCard(app);
              },
              nullptr});

    // Every card marked: the export copies the whole card file.
    Run(ctx, {"export of all cards", "copy", 2.0, [&] { SetAllMarks(ctx, 1); },
              [&] { return ctx.FloorCopy(cards, true, "FLOOR.KTD"); }, Keys("EXPORT", 1),
              [](kt::App& app) { kt::ExportMarkedCards(app); },
              [] {
                  for (const char* f : {"FLOOR.KTD", "EXPORT.KTD", "EXPORT.MAR", "EXPORT.DAT"})
                      std::remove(f);
              }});

    ctx.Rebuild();
});

}  // namespace
