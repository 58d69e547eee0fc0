/*
 * Adds the "validate" subcommand, which checks each module in a child process: this same program
 * rerun with --child. In the parent, validate_modules resolves each name and runs its child, plus
 * a second child when --sound-dir is given. It merges the results or builds a failed report,
 * prints it as text or JSON, and counts passes; each repeated round shifts the seed by one. In the
 * child, the same function validates one module and prints its report as one JSON line, which
 * run_child parses back.
 */
#include "host/validate/validate.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>

#include "host/cli/child.h"
#include "host/cli/commands.h"
#include "host/core/module_path.h"
#include "host/validate/reports.h"

namespace cli {

namespace {
// One module in a child: the report, or a failure saying how the child ended.
nlohmann::ordered_json run_child(const std::string& path, const validate::Options& o,
                                 const std::string& sound_dir, int timeout_s, std::string& how) {
  // The child gets this round's level and seed, so its stress is the same one the printed
  // reproduce line asks for.
  const std::vector<std::string> args = {"validate",
                                         "--child",
                                         path,
                                         "--level",
                                         std::to_string(o.level),
                                         "--seed",
                                         std::to_string(o.seed)};
  // The limit is --timeout seconds, or 60 per level: level 3 allows 180 seconds.
  const ChildResult c = run_self(args, sound_dir, timeout_s > 0 ? timeout_s : 60.0 * o.level);
  // A child that was stopped, crashed or exited non-zero gives no report; how records why, and the
  // caller builds a failed report from it.
  if (!c.exited || c.status != 0) {
    how = c.exited ? "ended with exit status " + std::to_string(c.status) : c.how;
    std::string last;
    // Walks back through standard error to its last non-empty line: for "a\nb\n\n" the two empty
    // tails are skipped and last becomes "b".
    for (size_t end = c.err.size(); end > 0 && last.empty();) {
      const size_t start = c.err.rfind('\n', end - 1);
      last = c.err.substr(start == std::string::npos ? 0 : start + 1,
                          end - (start == std::string::npos ? 0 : start + 1));
      end = start == std::string::npos ? 0 : start;
    }
    if (!last.empty()) how += ": " + last;
    return nullptr;
  }
  try {
    // A child that exited 0 but printed no parseable JSON still counts as failed.
    return nlohmann::ordered_json::parse(c.out);
  } catch (const std::exception&) {
    how = "printed no report";
    return nullptr;
  }
}

struct Options {
  validate::Options stress;
  // seeded records whether --seed was given, because a given 0 and no seed look the same in
  // stress.seed.
  bool json = false, child = false, seeded = false;
  int repeat = 1;
  int timeout = 0;  // seconds a module's child may take; 0: a minute for each level
  std::string sound_dir;
  std::vector<std::string> modules, dirs;
};

int validate_modules(const Options& opt) {
  validate::Options o = opt.stress;
  const std::vector<std::string>& modules = opt.modules;
  const bool as_json = opt.json;
  if (opt.child) {
    // In the child: one module, the report as JSON on standard output.
    std::printf("%s\n", validate::validate_module(modules.front(), o).json().dump().c_str());
    return 0;
  }
  // Without --seed the clock's seconds become the seed, which the summary and reproduce lines
  // print so the run can be repeated.
  if (!opt.seeded) o.seed = static_cast<uint64_t>(std::time(nullptr));
  const auto path = host::module_path(opt.dirs);
  int passed = 0, failed = 0;
  for (int round = 0; round < opt.repeat; ++round) {
    validate::Options ro = o;
    // Round r uses seed + r: --seed 7 --repeat 3 gives seeds 7, 8 and 9.
    ro.seed = o.seed + static_cast<uint64_t>(round);
    for (const std::string& m : modules) {
      std::string file;
      nlohmann::ordered_json report;
      std::string how;
      // An exception from resolving the name or running the child becomes that module's failure
      // text, and the other modules still run.
      try {
        file = host::resolve_module(m, path);
        report = run_child(file, ro, "", opt.timeout, how);
      } catch (const std::exception& e) {
        how = e.what();
      }
      // The sound run happens only when the first run produced a report; add_sound_check folds the
      // second run's outcome into it.
      if (!report.is_null() && !opt.sound_dir.empty()) {
        std::string how_with;
        const auto with_sound = run_child(file, ro, opt.sound_dir, opt.timeout, how_with);
        validate::add_sound_check(report, with_sound, how_with);
      }
      // file is empty when resolving threw, so the report then names the module as it was given.
      if (report.is_null()) report = validate::failed_child_report(file.empty() ? m : file, how);
      // Level and seed go into every report, built ones included, so JSON output carries what a
      // rerun needs.
      report["level"] = ro.level;
      report["seed"] = ro.seed;
      const bool ok = report["passed"].get<bool>();
      ok ? ++passed : ++failed;
      // In JSON mode each module prints one line, and the text listing, the reproduce line and the
      // summary are skipped.
      if (as_json) {
        std::printf("%s\n", report.dump().c_str());
        continue;
      }
      std::printf("%s: %s\n", report["module"].get<std::string>().c_str(), ok ? "PASS" : "FAIL");
      for (const auto& c : report["checks"]) {
        std::printf("  %-4s  %s (%d case%s)\n", c["passed"].get<bool>() ? "ok" : "FAIL",
                    c["name"].get<std::string>().c_str(), c["cases"].get<int>(),
                    c["cases"].get<int>() == 1 ? "" : "s");
        for (const auto& f : c["failures"])
          std::printf("          %s\n", f.get<std::string>().c_str());
      }
      if (!ok) {
        // The run again, as it was asked for: the same stress, limit and sound library.
        std::string again;
        if (opt.timeout > 0) again += " --timeout " + std::to_string(opt.timeout);
        if (!opt.sound_dir.empty()) again += " --sound-dir " + opt.sound_dir;
        // It shows the name as given rather than the resolved path, and this round's seed rather
        // than the first one.
        std::printf("  reproduce: gaugehost validate --level %d --seed %llu%s %s\n", ro.level,
                    static_cast<unsigned long long>(ro.seed), again.c_str(), m.c_str());
      }
    }
  }
  // The summary shows the first round's seed; any later rounds used the seeds that follow it.
  if (!as_json)
    std::printf("%d module%s: %d passed, %d failed (level %d, seed %llu)\n", passed + failed,
                passed + failed == 1 ? "" : "s", passed, failed, o.level,
                static_cast<unsigned long long>(o.seed));
  return failed == 0 ? 0 : 1;
}
}  // namespace

Command add_validate(CLI::App& program) {
  auto o = std::make_shared<Options>();
  CLI::App* c =
      program.add_subcommand("validate", "check modules' tables and stress their routines");
  c->footer(
      "Checks gauge modules, each in a child process of its own, so that a module that\n"
      "crashes is reported with its signal or exception and the run goes on:\n"
      "  - conformance: descriptor, import table, gauge header, the gauge name against the\n"
      "    file's name, the element chain, every bitmap the elements name (24-bit,\n"
      "    uncompressed, the frames of each icon), calibration tables, the mouse table's\n"
      "    shape, boxes, cursors and flags; for a .gau also its exports, imports and\n"
      "    resources;\n"
      "  - then, for a conformant module, seeded stress: service codes in any order with any\n"
      "    extra word, install and kill storms and two instances (the sound library's loads\n"
      "    and releases must balance); hostile values (NaN, infinities, denormals, single and\n"
      "    double extremes, -0, large integers) on every source and module variable, with the\n"
      "    text-buffer guard watching; clicks and holds in and around every box with every\n"
      "    button (handlers answer only inside their box, to the left button, and return 0).\n"
      "\n"
      "Exit status 0 when every module passes, 1 otherwise.");
  c->add_option("MODULE", o->modules, "module files, or gauge names on the module path")
      ->required();
  c->add_option("--level", o->stress.level, "how long the stress runs")
      ->type_name("N")
      ->transform(whole_number(1, 10))
      ->capture_default_str();
  auto* seed = c->add_option("--seed", o->stress.seed,
                             "the seed of the stress; without one, from the clock (printed)")
                   ->type_name("N")
                   ->transform(whole_number(0, INT64_MAX));
  c->add_option("--repeat", o->repeat, "run everything N times with seeds N, N+1, ...")
      ->type_name("N")
      ->transform(whole_number(1, 1000))
      ->capture_default_str();
  // The range starts at 1, so the stored 0 only ever means "not given" and selects the per-level
  // default.
  c->add_option("--timeout", o->timeout,
                "stop a module's checks after this many seconds and report it as failed "
                "(default: 60 for each level)")
      ->type_name("SECONDS")
      ->transform(whole_number(1, 86400));
  c->add_option("--sound-dir", o->sound_dir,
                "a folder holding a GaugeSound library: each module is also run with it on the "
                "library search path, and both runs must do the same")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory);
  c->add_flag("--json", o->json, "one JSON object per module instead of the report");
  // The parent runs itself with this for each module: the report as JSON, nothing else.
  c->add_flag("--child", o->child)->group("");
  add_module_path(*c, o->dirs);
  return {c, [o, seed] {
            // The count is read when the command runs, after parsing, to tell a given seed from
            // the default value.
            o->seeded = seed->count() > 0;
            return validate_modules(*o);
          }};
}

}  // namespace cli
