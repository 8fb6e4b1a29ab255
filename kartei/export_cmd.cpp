// kartei export
#include "kartei/commands.h"
#include "kartei/report.h"

namespace kartei {

// Parsing only stores the action, through a reference that must still be valid then; the message
// and kFailure come when it is run.
void AddExport(CLI::App& app, Action& action) {
    CLI::App* sub = app.add_subcommand("export", "export");
    sub->callback([&action] {
        action = [] {
            Say("export: noch nicht gebaut");
            return static_cast<int>(kFailure);
        };
    });
}

}  // namespace kartei
