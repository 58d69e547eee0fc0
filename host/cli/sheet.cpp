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
#include "host/sim/catalogue.h"
#include "host/sim/model.h"

namespace cli {

namespace {

using json = nlohmann::json;

struct Options {
  std::string states, out, colour = "#2A2F35";
  std::vector<std::string> dirs;
  int width = 2000;
  int scale = 1;
};

struct State {
  std::string caption;
  std::vector<std::pair<uint32_t, double>> sets;
  std::vector<PIXPOINT> clicks;
};
struct Gauge {
  std::string module;
  std::vector<State> states;
};

// The states file: {"gauges": [{"module": NAME, "states": [{"state": CAPTION, "set":
// ["VAR=VALUE", ...], "click": [[X, Y], ...]}, ...]}, ...]}. Errors name the file and
// the entry.
std::vector<Gauge> read_states(const std::string& path) {
  json j;
  try {
    j = json::parse(host::read_text_file(path, "the states file"));
  } catch (const json::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  auto fail = [&](const std::string& where, const std::string& what) {
    throw std::runtime_error(path + ": " + where + ": " + what);
  };
  auto only = [&](const json& o, std::initializer_list<const char*> keys,
                  const std::string& where) {
    for (const auto& item : o.items()) {
      const std::string& key = item.key();
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
        fail(where, "unknown key \"" + host::printable(key) + "\"");
    }
  };
  if (!j.is_object() || !j.contains("gauges") || !j["gauges"].is_array())
    throw std::runtime_error(path + ": a states file is an object with a \"gauges\" list");
  only(j, {"gauges", "comment"}, "the file");
  std::vector<Gauge> gauges;
  for (const json& g : j["gauges"]) {
    const std::string where = "gauge " + std::to_string(gauges.size() + 1);
    if (!g.is_object() || !g.contains("module") || !g["module"].is_string())
      fail(where, "expected {\"module\": NAME, \"states\": [...]}");
    only(g, {"module", "states", "comment"}, where);
    Gauge gauge{g["module"].get<std::string>(), {}};
    if (!g.contains("states") || !g["states"].is_array() || g["states"].empty())
      fail(where, "\"states\" is a list of at least one state");
    for (const json& s : g["states"]) {
      const std::string here = where + " (" + host::printable(gauge.module) + "), state " +
                               std::to_string(gauge.states.size() + 1);
      if (!s.is_object() || !s.contains("state") || !s["state"].is_string())
        fail(here, "expected {\"state\": CAPTION, ...}");
      only(s, {"state", "set", "click"}, here);
      State state{s["state"].get<std::string>(), {}, {}};
      for (const json& a : s.value("set", json::array())) {
        if (!a.is_string()) fail(here, "\"set\" is a list of \"VAR=VALUE\" texts");
        try {
          state.sets.push_back(sim::parse_assignment(a.get<std::string>()));
        } catch (const std::invalid_argument& e) {
          fail(here, e.what());
        }
      }
      for (const json& c : s.value("click", json::array())) {
        if (!c.is_array() || c.size() != 2 || !c[0].is_number_integer() ||
            !c[1].is_number_integer())
          fail(here, "\"click\" is a list of [x, y] points");
        state.clicks.push_back({c[0].get<int32_t>(), c[1].get<int32_t>()});
      }
      gauge.states.push_back(std::move(state));
    }
    gauges.push_back(std::move(gauge));
  }
  return gauges;
}

int draw_sheet(const Options& o) {
  host::report_crashes();
  const auto colour = host::colour_from_text(o.colour);
  if (!colour)
    throw UsageError("sheet: --colour: \"" + host::printable(o.colour) +
                     "\" is not #RRGGBB (see gaugehost sheet --help)");
  const auto gauges = read_states(o.states);
  const auto path = host::module_path(o.dirs);
  render::Renderer renderer;
  render::ContactSheet sheet;
  for (const Gauge& g : gauges) {
    const std::string file = host::resolve_module(g.module, path);
    for (const State& s : g.states) {
      // A fresh host for each state: nothing of one state reaches the next.
      host::Host h;
      sim::Model model(h);  // the variables at rest, as the simulator starts them
      host::Module& m = h.load(file);
      host::Instance& i = h.place(m);
      h.install_all();
      for (auto [var, value] : s.sets) h.variables().set(var, value);
      // The first draw resets the module's statics: clicks come after it.
      h.update();
      h.draw();
      for (PIXPOINT p : s.clicks) h.click(i, p);
      if (!s.clicks.empty()) {
        h.update();
        h.draw();
      }
      sheet.add(i.name(), s.caption, renderer.draw(i));
      renderer.forget(m);
    }
  }
  render::Picture picture = sheet.compose(o.width, *colour);
  if (o.scale > 1) picture = picture.scaled(o.scale);
  picture.write_png(o.out);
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
      "state under it. panel/gauge-states.json holds the typical states of all 47 gauges;\n"
      "make draws it to dist/gauges.png.");
  c->add_option("STATES", o->states, "the states file (JSON)")->required()->type_name("FILE");
  c->add_option("-o,--output", o->out, "the PNG to write")->type_name("FILE")->required();
  c->add_option("--colour", o->colour, "the sheet's colour, #RRGGBB")
      ->type_name("COLOUR")
      ->capture_default_str();
  c->add_option("--width", o->width, "the widest a row of pictures may be, in pixels")
      ->type_name("N")
      ->transform(whole_number(300, 16000))
      ->capture_default_str();
  c->add_option("--scale", o->scale, "enlarge N times, nearest neighbour, for inspection")
      ->type_name("N")
      ->transform(whole_number(1, 8))
      ->capture_default_str();
  add_module_path(*c, o->dirs);
  return {c, [o] { return draw_sheet(*o); }};
}

}  // namespace cli
