/*
 * Declares the info subcommand. It loads one module, given as a file or as a name looked up on the
 * module path, runs none of its routines, and prints host::describe's account of it. The output is
 * indented JSON with --json, or describe_text's text otherwise. The options live in a shared_ptr
 * kept by the run closure, because parsing fills them after add_info returns.
 */
#include <cstdio>
#include <memory>

#include "host/cli/commands.h"
#include "host/core/crash_report.h"
#include "host/core/describe.h"
#include "host/core/module_path.h"

namespace cli {

Command add_info(CLI::App& program) {
  struct Options {
    std::string module;
    bool json = false;
    std::vector<std::string> dirs;
  };
  auto o = std::make_shared<Options>();
  CLI::App* c =
      program.add_subcommand("info", "describe a module: header, elements, mouse areas, bitmaps");
  c->footer(
      "Loads MODULE (running none of its routines) and prints its descriptor, gauge header,\n"
      "element chain, mouse table and bitmap resources.");
  c->add_option("MODULE", o->module, "a module file, or a gauge name on the module path")
      ->required();
  c->add_flag("--json", o->json, "print the same as JSON");
  add_module_path(*c, o->dirs);
  return {c, [o] {
            host::report_crashes();
            auto m =
                host::Module::load(host::resolve_module(o->module, host::module_path(o->dirs)));
            const auto d = host::describe(*m);
            if (o->json)
              std::printf("%s\n", d.dump(2).c_str());
            else
              std::fputs(host::describe_text(d).c_str(), stdout);
            return 0;
          }};
}

}  // namespace cli
