// kartei list
#include "kartei/commands.h"
#include "kartei/report.h"

namespace kartei {

void AddList(CLI::App& app, Action& action) {
    CLI::App* sub = app.add_subcommand("list", "list");
    // Parsing the subcommand only stores the inner lambda; its message appears when the stored
    // action is run.
    sub->callback([&action] {
        action = [] {
            Say("list: noch nicht gebaut");
            return static_cast<int>(kFailure);
        };
    });
}

}  // namespace kartei
