/*
 * Adds the "run" subcommand, which reads every scenario script before any runs, so that a parse
 * error stops everything before a host starts. Each script then runs in order with one shared
 * RunOptions: the module path, the folder for the render commands' relative files, an optional
 * trace and write_png as the renderer. After each script, a line reports how many expectations it
 * met; this function itself always returns 0.
 */
#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/cli/commands.h"
#include "host/core/crash_report.h"
#include "host/core/module_path.h"
#include "host/core/paths.h"
#include "host/render/picture_file.h"
#include "host/script/scenario.h"

namespace cli {

namespace {
struct Options {
  std::vector<std::string> scripts, dirs;
  std::string trace_file, out_dir;
};

int run(const Options& opt) {
  host::report_crashes();
  std::vector<script::Script> parsed;
  for (const std::string& s : opt.scripts) parsed.push_back(script::read_script(s));

  // The trace is owned here and only lent to RunOptions as a raw pointer, so it stays alive for
  // every run_script call and is closed only after the last.
  std::unique_ptr<script::Trace> trace;
  if (!opt.trace_file.empty()) trace = std::make_unique<script::Trace>(opt.trace_file);
  script::RunOptions o;
  o.module_path = host::module_path(opt.dirs);
  o.out_dir = opt.out_dir;
  o.trace = trace.get();
  o.render = render::write_png;
  for (const script::Script& s : parsed) {
    // Each script's part of the trace starts with a "script" operation giving its file name alone,
    // without the folder.
    if (trace) trace->op(0, "script", {{"file", host::utf8(host::file_path(s.path).filename())}});
    const int met = script::run_script(s, o);
    // met == 1 picks the singular: "1 expectation met", but "3 expectations met".
    std::printf("%s: %d expectation%s met\n", s.path.c_str(), met, met == 1 ? "" : "s");
  }
  if (trace) trace->close();
  return 0;
}
}  // namespace

Command add_run(CLI::App& program) {
  auto o = std::make_shared<Options>();
  CLI::App* c = program.add_subcommand("run", "run scenario scripts and check their expectations");
  c->footer(
      "Runs scenario scripts (docs/scenarios.md), each in a host of its own with the systems\n"
      "model, and stops at the first failed expectation with the file, the line and what\n"
      "differs (exit status 1). Every script is read in full before any runs, so a\n"
      "malformed line is reported before anything happens.\n"
      "\n"
      "The commands of a script, one a line ('#' starts a comment):\n" +
      script::language_help());
  c->add_option("SCRIPT", o->scripts, "the scenario scripts, run in this order")->required();
  c->add_option("--trace", o->trace_file,
                "write every service call, host operation, value-routine result and key "
                "event as JSON lines")
      ->type_name("FILE");
  c->add_option("--out", o->out_dir, "where the scripts' render commands write relative files")
      ->type_name("DIR");
  add_module_path(*c, o->dirs);
  return {c, [o] { return run(*o); }};
}

}  // namespace cli
