// kartei import
#include "kartei/commands.h"
#include "kartei/report.h"

namespace kartei {

void AddImport(CLI::App& app, Action& action) {
    CLI::App* sub = app.add_subcommand("import", "import");
    // The callback holds a reference to the caller's action, which must therefore still exist when
    // app parses its arguments.
    sub->callback([&action] {
        action = [] {
            Say("import: noch nicht gebaut");
            return static_cast<int>(kFailure);
        };
    });
}

}  // namespace kartei
