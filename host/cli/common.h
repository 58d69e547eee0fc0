// What the subcommands share: the parser's vocabulary (whole numbers, the module path),
// variable assignments, placing a layout.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/core/layout.h"

namespace cli {

// A mistake on the command line found after parsing: reported as one line, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A subcommand of gaugehost: its parser (options and help, declared once, on the
// program's), and what it does once chosen and parsed, returning the exit status.
struct Command {
  CLI::App* app;
  std::function<int()> run;
};

// The help's layout: an option's value is named once ("--scale N"), and its range, default,
// repetition and need are said after its description, which wraps at 80 columns.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(24); }
  std::string make_option_opts(const CLI::Option* opt) const override;
  std::string make_option_desc(const CLI::Option* opt) const override;
};

// A whole number from `lo` to `hi`, in decimal or 0x hexadecimal. Anything else, including
// a number too large for any integer, is refused with the range in the message.
CLI::Validator whole_number(long long lo, long long hi);

// The option every command that loads modules takes: --module-path DIR, repeatable.
void add_module_path(CLI::App& command, std::vector<std::string>& dirs);

// The project's panel: panel/panel.json here, beside this program (the Windows download),
// or in the tree of the build this program is in.
std::string default_layout();

}  // namespace cli
