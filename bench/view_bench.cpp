// Opening the large database on its last card, and a search whose one match
// is the last card.
#include <algorithm>
#include <string>

#include "bench.h"
#include "main/cards/commands.h"
#include "main/search/commands.h"

namespace {

const bool kRegistered = bench::Register("view", 10, [](bench::Context& ctx) {
    bench::Row open =
        ctx.Measure("open and show the last card", {}, [](kt::App& app, scr::HeadlessTerminal&) {
            kt::ShowCard(app);
            kt::ShowLastCard(app);
        });
    open.note = "reads the count file and one slot";
    ctx.Add(open);

    // "LETZTE" stands only in the last card's ModellNr; the question there is
    // answered no. Best of three rounds against the plain read.
    std::vector<int> keys;
    for (char c : std::string("LETZTE")) keys.push_back(c);
    keys.push_back(13);
    keys.push_back('n');
    bench::Row best;
    double floor = 1e9;
    for (int round = 0; round < 3; ++round) {
        floor = std::min(floor, ctx.FloorRead(ctx.workFile));
        bench::Row r =
            ctx.Measure("search with one match at the last card", keys,
                        [](kt::App& app, scr::HeadlessTerminal&) { kt::SearchByField(app, 1); });
        if (round == 0 || r.seconds < best.seconds) best = r;
    }
    best.floorSeconds = floor;
    best.floorName = "read";
    best.budget = ctx.cards >= 100000 ? 1.5 : 0;
    ctx.Add(best);
});

}  // namespace
