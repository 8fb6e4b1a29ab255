// The card commands at full capacity: deleting card 0 moves every other card
// and its mark one number down (a read and a write of nearly the whole card
// and mark files, so a plain copy of both, synced as the delete syncs, is the
// floor); duplicating a card
// appends one slot and one mark record and rewrites the count file. Each is
// the best of three rounds on a freshly built database.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "main/cards/commands.h"
#include "store/store.h"

namespace {

constexpr int kRounds = 3;

const bool kRegistered = bench::Register("cards", 40, [](bench::Context& ctx) {
    const std::string marks = store::MarkFileName(ctx.workFile);

    bench::Row del;
    del.seconds = del.floorSeconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        ctx.Rebuild();
        ::sync();
        // The delete syncs both files it builds: so does its floor.
        double floor = ctx.FloorCopy(ctx.workFile, true) + ctx.FloorCopy(marks, true);
        ::sync();
        bench::Row r =
            ctx.Measure("delete card 0", {'J'}, [&](kt::App& app, scr::HeadlessTerminal&) {
                kt::DeleteCurrentCard(app);
                if (store::ReadLastCard(app.WorkFile) != ctx.cards - 2)
                    throw std::runtime_error("not deleted");
            });
        del.name = r.name;
        del.note = r.note;
        del.seconds = std::min(del.seconds, r.seconds);
        del.floorSeconds = std::min(del.floorSeconds, floor);
        del.peakRssKb = std::max(del.peakRssKb, r.peakRssKb);
    }
    del.floorName = "copy";
    if (ctx.cards >= 100000) del.budget = 2.0;
    ctx.Add(del);

    ctx.Rebuild();
    bench::Row dup;
    dup.seconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        bench::Row r = ctx.Measure(
            "duplicate card 0", {},
            [&](kt::App& app, scr::HeadlessTerminal&) { kt::DuplicateCurrentCard(app); });
        dup.name = r.name;
        dup.note = r.note;
        dup.seconds = std::min(dup.seconds, r.seconds);
        dup.peakRssKb = std::max(dup.peakRssKb, r.peakRssKb);
    }
    if (dup.note.empty()) dup.note = "one slot, one mark record and the count file; no floor";
    ctx.Add(dup);
    ctx.Rebuild();
});

}  // namespace
