/*
 * Parses a states file (JSON) into one GaugeStates per entry of "gauges", keeping file order. The
 * shape is checked at each level: file, gauge and state. Any key not listed for that level is
 * rejected. Each error is thrown as a std::runtime_error that starts with the path and then gives
 * a location such as "gauge 2 (NAME), state 3". Assignments are parsed by sim::parse_assignment
 * and click points become PIXPOINTs.
 */
#include "host/script/states_file.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "host/core/text_file.h"
#include "host/sim/catalogue.h"

namespace script {

using json = nlohmann::json;

std::vector<GaugeStates> read_states_file(const std::string& path) {
  json j;
  try {
    j = json::parse(host::read_text_file(path, "the states file"));
  } catch (const json::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  // This always throws, so every check below can go on as if its condition held once fail has been
  // called.
  auto fail = [&](const std::string& where, const std::string& what) {
    throw std::runtime_error(path + ": " + where + ": " + what);
  };
  // Fails on the first key of o that is not in keys. A "comment" key is allowed on the file and on
  // gauges but not on states.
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
  std::vector<GaugeStates> gauges;
  for (const json& g : j["gauges"]) {
    // Gauges are counted from 1 using the number already read, so the second entry is "gauge 2".
    const std::string where = "gauge " + std::to_string(gauges.size() + 1);
    if (!g.is_object() || !g.contains("module") || !g["module"].is_string())
      fail(where, "expected {\"module\": NAME, \"states\": [...]}");
    only(g, {"module", "with", "states", "comment"}, where);
    GaugeStates gauge{g["module"].get<std::string>(), {}, {}};
    // "with" is optional and an absent one reads as empty. Every item is checked to be a string
    // before any is stored.
    const json with = g.value("with", json::array());
    if (!with.is_array() ||
        !std::all_of(with.begin(), with.end(), [](const json& w) { return w.is_string(); }))
      fail(where, "\"with\" is a list of module names");
    for (const json& w : with) gauge.with.push_back(w.get<std::string>());
    // An empty "states" list is rejected, so every gauge read has at least one state.
    if (!g.contains("states") || !g["states"].is_array() || g["states"].empty())
      fail(where, "\"states\" is a list of at least one state");
    for (const json& s : g["states"]) {
      const std::string here = where + " (" + host::printable(gauge.module) + "), state " +
                               std::to_string(gauge.states.size() + 1);
      if (!s.is_object() || !s.contains("state") || !s["state"].is_string())
        fail(here, "expected {\"state\": CAPTION, ...}");
      only(s, {"state", "set", "click"}, here);
      GaugeState state{s["state"].get<std::string>(), {}, {}};
      // A missing "set" or "click" gives no assignments or no clicks.
      for (const json& a : s.value("set", json::array())) {
        if (!a.is_string()) fail(here, "\"set\" is a list of \"VAR=VALUE\" texts");
        try {
          state.sets.push_back(sim::parse_assignment(a.get<std::string>()));
        } catch (const std::invalid_argument& e) {
          fail(here, e.what());
        }
      }
      for (const json& c : s.value("click", json::array())) {
        // A point must be exactly two integers, so [1.5, 2] or [1, 2, 3] fails.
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

}  // namespace script
