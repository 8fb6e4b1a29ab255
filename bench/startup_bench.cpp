// Start-up to the first complete screen, and one page step.
#include <chrono>

#include "bench.h"
#include "main/cards/commands.h"
#include "main/shell/mainloop.h"
#include "main/shell/profile.h"

namespace {

const bool kRegistered = bench::Register("startup", 0, [](bench::Context& ctx) {
    kt::App profileApp;
    // The defaults come first, as they could otherwise overwrite the file and card set below.
    kt::SetDefaults(profileApp, 3);
    profileApp.WorkFile = ctx.workFile;
    profileApp.CurrentCard = ctx.cards / 2;
    kt::WriteProfile(profileApp);
    bench::Row r =
        ctx.Measure("start-up to the first screen", {}, [](kt::App& app, scr::HeadlessTerminal&) {
            kt::StartUp(app);
            // Flushed inside the timed function, so that sending the screen out counts as well.
            scr::Flush();
        });
    r.note = "budget 30 ms";
    ctx.Add(r);
    std::remove("Kartotek.PRO");

    bench::Row step = ctx.Measure("page step (cursor up), 1000 steps", {},
                                  [](kt::App& app, scr::HeadlessTerminal&) {
                                      // The first display is timed too, but spread over 1000 steps
                                      // it hardly shows.
                                      kt::ShowCard(app);
                                      for (int i = 0; i < 1000; ++i) {
                                          kt::Dispatch(app, kt::Command::NextCard);
                                          scr::Flush();
                                      }
                                  });
    // The seconds for 1000 steps are the milliseconds for one: 0.25 s in all is 0.25 ms per step,
    // so no conversion is needed.
    step.note = "per step " + std::to_string(step.seconds) + " ms; budget 1 ms";
    ctx.Add(step);
});

}  // namespace
