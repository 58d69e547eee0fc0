// The states file of a contact sheet (gaugehost sheet): gauges, each in states named by
// a caption, a state being simulator variables set and points clicked on the gauge.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/host_interface.h"

namespace script {

// One state: the variables set, then the points clicked, on a fresh host.
struct GaugeState {
  std::string caption;
  std::vector<std::pair<uint32_t, double>> sets;
  std::vector<PIXPOINT> clicks;
};
struct GaugeStates {
  std::string module;
  std::vector<GaugeState> states;
  // Modules placed on the same host first and not shown: what the gauge needs from other
  // gauges (the engine selector that publishes the START button's engine).
  std::vector<std::string> with;
};

// {"gauges": [{"module": NAME, "with": [NAME, ...], "states": [{"state": CAPTION,
// "set": ["VAR=VALUE", ...], "click": [[X, Y], ...]}, ...]}, ...]}. Throws std::runtime_error
// naming the file and the entry (an unknown key, a missing caption, a bad assignment or point).
std::vector<GaugeStates> read_states_file(const std::string& path);

}  // namespace script
