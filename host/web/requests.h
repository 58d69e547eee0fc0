// The live panel's requests, read from their JSON into typed values before anything acts
// on them: one reader per kind of request. A request that cannot be read is refused with
// BadRequest, its status and a reason the page shows as it stands.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/core/host.h"

namespace web {

using json = nlohmann::ordered_json;

// JSON as sent: bytes that are not UTF-8 (a reason quoting a malformed request, a gauge's
// text) become U+FFFD instead of failing the answer.
inline std::string wire(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A request the panel cannot act on: answered with a 4xx status and this reason.
struct BadRequest : std::runtime_error {
  BadRequest(int status, const std::string& why) : std::runtime_error(why), status(status) {}
  int status;
};

// A request's body as JSON (400 if it is not).
json parse_body(const std::string& body);

// {"action": "down"|"up", "x", "y", "button": "left"|"right"|"middle"}; x and y may be
// fractions of a pixel (the page's), and count as the pixel they fall in.
struct MouseRequest {
  bool down = false;
  int x = 0, y = 0;
  host::Button button = host::Button::Left;
};
MouseRequest read_mouse(const json& r);

// {"var": number or name, "value": number or "nan"...}, or a list of at most 256 of them.
struct VariableSets {
  std::vector<std::pair<uint32_t, double>> sets;
  bool list = false;  // asked as a list: answered with how many were set
};
VariableSets read_variables(const json& r);

// {"running": true|false}
bool read_model_running(const json& r);

// {"name": "engine_start.scn", "speed": 1 to 64}
struct ScenarioRequest {
  std::string name;
  double speed = 1;
};
ScenarioRequest read_scenario(const json& r);

// {} or {"take": true}
bool read_edit_open(const json& r);

// Every other edit request's "token" (empty when there is none).
std::string read_token(const json& r);

// {"token", "panel": {"size": [w, h], "colour": "#RRGGBB"}, "gauges": [{"id", "module",
// "at", "scale"}]}. `last_id` is the highest id the session gave out (-1 if none).
struct GaugeEdit {
  std::optional<int> id;  // a gauge placed; nothing for a new one
  std::string module;     // a new gauge's module name
  PIXPOINT at{};
  double scale = 1;
};
struct EditRequest {
  int width = 0, height = 0;
  std::optional<uint32_t> colour;
  std::vector<GaugeEdit> gauges;
};
inline constexpr size_t max_edit_gauges = 1000;
// A name in a request (a module, a variable, a scenario): at most this many bytes, and no
// control character (a NUL would cut the name short where the system reads it).
inline constexpr size_t max_name_bytes = 128;
EditRequest read_edit(const json& r, int last_id);

// {"token"} alone.
void read_save(const json& r, const std::string& layout);

}  // namespace web
