// kartei repair
#include "kartei/commands.h"
#include "kartei/report.h"

namespace kartei {

void AddRepair(CLI::App& app, Action& action) {
    CLI::App* sub = app.add_subcommand("repair", "repair");
    sub->callback([&action] {
        // The inner lambda captures nothing, so the stored action stays valid after this callback
        // has returned.
        action = [] {
            Say("repair: noch nicht gebaut");
            return static_cast<int>(kFailure);
        };
    });
}

}  // namespace kartei
