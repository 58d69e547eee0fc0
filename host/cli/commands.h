// The subcommands of gaugehost. Each declares itself on the program's parser; its action
// prints its result and returns the exit status; errors are thrown as exceptions with
// one line.
#pragma once

#include "host/cli/common.h"

namespace cli {

Command add_info(CLI::App& program);
Command add_run(CLI::App& program);
Command add_vars(CLI::App& program);
Command add_validate(CLI::App& program);
Command add_render(CLI::App& program);
Command add_serve(CLI::App& program);
Command add_sheet(CLI::App& program);
Command add_feed(CLI::App& program);

}  // namespace cli
