/*
 * Adds the "render" subcommand, whose options fill a shared Options that the command's action
 * reads after parsing. The action checks that exactly one of a module or a panel layout was given,
 * then calls render_one. render_one collects variable assignments from --set texts and --vars
 * files and builds a host with the simulator model. It places either the layout's gauges or the
 * one module, applies the assignments, runs install, update and draw once, and writes the PNG.
 */
#include <memory>

#include "host/cli/commands.h"
#include "host/core/crash_report.h"
#include "host/core/layout.h"
#include "host/core/module_path.h"
#include "host/render/picture_file.h"
#include "host/sim/catalogue.h"
#include "host/sim/model.h"

namespace cli {

namespace {
struct Options {
  std::string module, layout, out;
  std::vector<std::string> dirs, sets, vars_files;
  int scale = 1;
  bool hotspots = false;
};

int render_one(const Options& o) {
  host::report_crashes();
  // Assignments are kept in order, --set ones first and then each --vars file in turn, and are
  // applied later in that same order.
  std::vector<std::pair<uint32_t, double>> sets;
  for (const std::string& v : o.sets) {
    try {
      sets.push_back(sim::parse_assignment(v));
    } catch (const std::invalid_argument& e) {
      // A malformed --set becomes a UsageError that names the option, so it is reported as a
      // command-line mistake; errors from reading a --vars file are passed on unchanged.
      throw UsageError(std::string("render: --set ") + e.what());
    }
  }
  for (const std::string& f : o.vars_files)
    for (auto& s : sim::read_vars_file(f)) sets.push_back(s);

  const auto path = host::module_path(o.dirs);
  host::Host h;
  sim::Model model(h);
  // Stays default-constructed for a single module; write_png takes it either way.
  host::Layout layout;
  if (!o.layout.empty()) {
    layout = host::read_layout(o.layout);
    host::place_layout(h, layout, path);
  } else {
    h.place(h.load(host::resolve_module(o.module, path)));
  }
  // Variables are set after placing and before install_all, so the gauges' install, update and
  // draw all run with them already set.
  for (auto [var, value] : sets) h.variables().set(var, value);
  h.install_all();
  h.update();
  h.draw();

  // Without a layout, the one placed instance is the picture's subject, and front() is valid
  // because exactly one was placed; with a layout the instance is null and the layout describes
  // the panel.
  render::write_png(h, o.layout.empty() ? h.instances().front().get() : nullptr, layout, o.out,
                    o.scale, o.hotspots);
  return 0;
}
}  // namespace

Command add_render(CLI::App& program) {
  auto o = std::make_shared<Options>();
  CLI::App* c = program.add_subcommand("render", "draw a gauge or the panel to a PNG");
  c->footer(
      "Draws one gauge, or the whole panel of a layout, as the host shows it after the\n"
      "gauges' lifecycle up to a draw (install, initialise, update, draw), and writes a PNG.\n"
      "A single gauge is drawn on a transparent picture of its size; a panel on its colour.");
  c->add_option("MODULE", o->module, "a module file, or a gauge name on the module path");
  CLI::Option* panel =
      c->add_option("--panel", o->layout,
                    "draw the panel of a layout file instead of a module; without a file, "
                    "panel/panel.json here or beside the program")
          ->type_name("[LAYOUT]")
          ->expected(0, 1);
  c->add_option("-o,--output", o->out, "the PNG to write")->type_name("FILE")->required();
  c->add_option("--set", o->sets,
                "set a simulator variable first; VAR is a number (0x2BC) or a name of the "
                "catalogue, VALUE a number, nan, inf or -inf")
      ->type_name("VAR=VALUE")
      ->allow_extra_args(false);
  c->add_option("--vars", o->vars_files, "set the VAR=VALUE lines of a file ('#' starts a comment)")
      ->type_name("FILE")
      ->allow_extra_args(false);
  c->add_option("--scale", o->scale, "enlarge N times, nearest neighbour, for inspection")
      ->type_name("N")
      ->transform(whole_number(1, 16))
      ->capture_default_str();
  c->add_flag("--hotspots", o->hotspots,
              "outline the mouse areas and label each with what a click sends");
  add_module_path(*c, o->dirs);
  return {c, [o, panel] {
            // A bare --panel with no value counts once but leaves layout empty, so the default
            // layout file is filled in here.
            if (o->layout.empty() && panel->count() > 0) o->layout = default_layout();
            // Both empty or both given is refused: the picture comes from one source only.
            if (o->module.empty() == o->layout.empty())
              throw UsageError(
                  "render: give one MODULE or --panel LAYOUT (see gaugehost render --help)");
            return render_one(*o);
          }};
}

}  // namespace cli
