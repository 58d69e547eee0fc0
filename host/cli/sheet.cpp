// gaugehost sheet: every gauge of a states file drawn in each of its states on one picture.
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "host/cli/commands.h"
#include "host/core/crash_report.h"
#include "host/core/layout.h"
#include "host/core/module_path.h"
#include "host/core/text_file.h"
#include "host/render/contact_sheet.h"
#include "host/script/states_file.h"
#include "host/sim/catalogue.h"
#include "host/sim/model.h"

namespace cli {

namespace {

using json = nlohmann::json;

// The colour is kept as text and checked only when the command runs, so a bad value becomes a
// UsageError then rather than during parsing.
struct Options {
  std::string states, out, colour = "#2A2F35";
  std::vector<std::string> dirs;
  int width = 2000;
  int scale = 1;
};

int draw_sheet(const Options& o) {
  host::report_crashes();
  const auto colour = host::colour_from_text(o.colour);
  if (!colour)
    throw UsageError("sheet: --colour: \"" + host::printable(o.colour) +
                     "\" is not #RRGGBB (see gaugehost sheet --help)");
  // Every gauge and its states are read from the file before any host is built.
  const auto gauges = script::read_states_file(o.states);
  const auto path = host::module_path(o.dirs);
  render::Renderer renderer;
  render::ContactSheet sheet;
  for (const script::GaugeStates& g : gauges) {
    // Module names are resolved once per gauge, not once per state; the with list keeps its given
    // order.
    const std::string file = host::resolve_module(g.module, path);
    std::vector<std::string> with;
    for (const std::string& w : g.with) with.push_back(host::resolve_module(w, path));
    for (const script::GaugeState& s : g.states) {
      // A fresh host for each state: nothing of one state reaches the next.
      host::Host h;
      sim::Model model(h);  // the variables at rest, as the simulator starts them
      // The with modules are placed before the gauge itself and are never added to the sheet, so
      // only the gauge appears.
      for (const std::string& w : with) h.place(h.load(w));
      host::Module& m = h.load(file);
      host::Instance& i = h.place(m);
      h.install_all();
      // Variables are set after install_all and before the first update, so that update and draw
      // already see them.
      for (auto [var, value] : s.sets) h.variables().set(var, value);
      // The first draw resets the module's statics: clicks come after it.
      h.update();
      h.draw();
      // Clicks go to the gauge's own instance. Only when there were clicks does a second update
      // and draw follow, so a state without clicks is pictured after one cycle.
      for (PIXPOINT p : s.clicks) h.click(i, p);
      if (!s.clicks.empty()) {
        h.update();
        h.draw();
      }
      // The renderer outlives every host, so what it holds for m is dropped here before the host
      // that loaded m goes out of scope.
      sheet.add(i.name(), s.caption, renderer.draw(i));
      renderer.forget(m);
    }
  }
  // Rows are composed up to --width pixels on the chosen colour, then scaled, so with --scale 3 a
  // 2000-pixel row becomes 6000 pixels wide.
  render::Picture picture = sheet.compose(o.width, *colour);
  if (o.scale > 1) picture = picture.scaled(o.scale);
  picture.write_png(o.out);
  // gauges.size() counts the entries of the states file, and sheet.size() counts the pictures
  // added, one per state.
  std::printf("%s: %zu gauges in %zu states\n", o.out.c_str(), gauges.size(), sheet.size());
  return 0;
}

}  // namespace

Command add_sheet(CLI::App& program) {
  auto o = std::make_shared<Options>();
  CLI::App* c = program.add_subcommand(
      "sheet", "draw every gauge of a states file in its states, on one PNG");
  c->footer(
      "A contact sheet for review: each gauge of the states file is drawn, on a fresh host,\n"
      "in each of its states (simulator variables set, points clicked), with its name and\n"
      "state under it; the modules a gauge lists under \"with\" are placed on its host\n"
      "first and not drawn (the engine selector the START button reads).\n"
      "panel/gauge-states.json holds the typical states of every gauge; make draws it to\n"
      "dist/gauges.png, and three times as large to dist/gauges-3x.png for review.");
  c->add_option("STATES", o->states, "the states file (JSON)")->required()->type_name("FILE");
  c->add_option("-o,--output", o->out, "the PNG to write")->type_name("FILE")->required();
  c->add_option("--colour", o->colour, "the sheet's colour, #RRGGBB")
      ->type_name("COLOUR")
      ->capture_default_str();
  c->add_option("--width", o->width, "the widest a row of pictures may be, in pixels")
      ->type_name("N")
      ->transform(whole_number(300, 16000))
      ->capture_default_str();
  // --scale is limited to 1..8 here, against 1..16 for render, since a sheet is already wide
  // before it is enlarged.
  c->add_option("--scale", o->scale, "enlarge N times, nearest neighbour, for inspection")
      ->type_name("N")
      ->transform(whole_number(1, 8))
      ->capture_default_str();
  add_module_path(*c, o->dirs);
  return {c, [o] { return draw_sheet(*o); }};
}

}  // namespace cli
