/*
 * Turns a mapping's JSON text into a Mapping, checking every key and value and throwing
 * std::runtime_error at the first mistake, with a prefix that names the text, the list entry and
 * the entry's name. parse_mapping reads the source kind, then the fuel density, the inputs, the
 * start-up guards and the controls, in that order, because later parts use what earlier ones set.
 * A unit's name becomes a scale and offset through a fixed table of conversions. Small lookups
 * answer questions about a finished Mapping, and flightgear_protocol writes the XML that makes
 * FlightGear send the inputs in the mapping's order.
 */
#include "host/feed/mapping.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "host/core/text_file.h"
#include "host/sim/catalogue.h"

namespace feed {
namespace {

using json = nlohmann::ordered_json;

// From a unit a feed may send to a unit of the simulator's list. "gal/h" converts with the
// fuel's density (scale 0 here stands for it).
struct Conversion {
  std::string_view from, to;
  double scale, offset;
};
// conversion() and units_to() search this table in order, and the first entry whose from and to
// both match is used. For example, 32 degF gives 32 * 1 + 459.67 = 491.67 degrees Rankine, and 10
// gal/h at the default density of 6.7 gives 67 pounds per hour.
constexpr Conversion conversions[] = {
    {"degF", "degrees Rankine", 1, 459.67},
    {"degC", "degrees Rankine", 1.8, 491.67},
    {"degR", "degrees Rankine", 1, 0},
    {"psi", "1638 per psi", 1638, 0},
    {"psi", "ratio (500 psi per unit)", 1.0 / 500, 0},
    {"gal/h", "pounds per hour", 0, 0},
    {"lb/h", "pounds per hour", 1, 0},
    {"kg/h", "pounds per hour", 2.2046226218487757, 0},
    {"fraction", "4096 per detent", 16384, 0},
    {"fraction", "16384 full travel", 16384, 0},
    {"fraction", "16383 down", 16383, 0},
    {"fraction", "0 to 1", 1, 0},
    {"fraction", "fraction", 1, 0},
    {"bool", "bool", 1, 0},
    {"bool", "flag", 1, 0},
    {"deg", "degrees", 1, 0},
    {"inHg", "millibars", 33.86388666666667, 0},
    {"hPa", "millibars", 1, 0},
};

// A name as FlightGear writes a property (/engines/engine[0]/rpm), or a plain feed's name:
// no separators of either kind of packet, no blanks, no control characters.
std::string check_name(const std::string& name, bool property) {
  // Returns the reason as a phrase that finishes the error "\"NAME\" is not ...", or "" when the
  // name passes. A property must also use only the listed characters and start with '/'.
  if (name.empty() || name.size() > 128) return "a name of 1 to 128 characters";
  for (const char c : name) {
    // The cast comes before std::isalnum, whose argument must fit an unsigned char; a negative
    // char would be undefined behaviour.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == ' ' || c == ',' || c == '=' || c == '"' || c == '\\')
      return "a name without blanks, commas, '=', quotes or control characters";
    if (property &&
        !(std::isalnum(u) || c == '/' || c == '-' || c == '_' || c == '.' || c == '[' || c == ']'))
      return "a property path of letters, digits and / - _ . [ ]";
  }
  // name[0] can be read here because the empty name was turned away at the top.
  if (property && name[0] != '/') return "a property path that starts with /";
  return "";
}

// Marked noreturn so that callers such as bad() can end without a return after it.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

double number(const json& j, const std::string& where, const char* key) {
  // Every numeric key of the mapping passes through here, so strings, booleans and null are
  // rejected in one place.
  if (!j.is_number()) fail(where, std::string("\"") + key + "\" takes a number");
  const double v = j.get<double>();
  if (!std::isfinite(v)) fail(where, std::string("\"") + key + "\" takes a finite number");
  return v;
}

// [lo, hi] with lo < hi.
std::pair<double, double> range(const json& j, const std::string& where, const char* key) {
  if (!j.is_array() || j.size() != 2)
    fail(where, std::string("\"") + key + "\" takes [lowest, highest]");
  const double lo = number(j[0], where, key), hi = number(j[1], where, key);
  // Equal ends are rejected too, so [5, 5] fails.
  if (!(lo < hi)) fail(where, std::string("\"") + key + "\": the lowest is not below the highest");
  return {lo, hi};
}

Bad bad(const json& j, const std::string& where, const char* key, bool clamp_allowed) {
  // A value that is not a string compares unequal to each name and falls through to the error.
  // read_input allows "clamp" for out_of_range but not for not_a_number.
  if (j == "hold") return Bad::Hold;
  if (j == "ignore") return Bad::Ignore;
  if (clamp_allowed && j == "clamp") return Bad::Clamp;
  fail(where, std::string("\"") + key + "\" is " + (clamp_allowed ? "\"clamp\", " : "") +
                  "\"hold\" or \"ignore\"");
}

void only_keys(const json& e, const std::string& where, std::initializer_list<const char*> keys) {
  for (const auto& [k, v] : e.items()) {
    bool known = false;
    // Keys are compared by content; the first unknown key ends the read.
    for (const char* key : keys) known = known || k == key;
    if (!known) fail(where, "unknown key \"" + k + "\"");
  }
}

std::string name_of(const json& e, const std::string& where, bool property) {
  const char* key = property ? "property" : "name";
  // The key depends on the source: "property" for FlightGear paths, "name" for a plain feed.
  if (!e.contains(key) || !e[key].is_string()) fail(where, std::string("needs a \"") + key + "\"");
  const std::string n = e[key].get<std::string>();
  const std::string why = check_name(n, property);
  if (!why.empty()) fail(where, "\"" + n + "\" is not " + why);
  return n;
}

Input read_input(const json& e, const std::string& at, bool property, double density) {
  if (!e.is_object()) fail(at, "is not an object");
  only_keys(e, at,
            {"property", "name", "variable", "unit", "scale", "offset", "range", "out_of_range",
             "not_a_number"});
  Input in;
  in.name = name_of(e, at, property);
  // Errors from here on carry the input's name as well as its position.
  const std::string where = at + " (" + in.name + ")";
  if (e.contains("variable")) {
    const json& v = e["variable"];
    const sim::VarInfo* info = nullptr;
    if (v.is_string()) {
      // A non-string, a string that parse_variable does not accept, or an id that find_var does
      // not know leaves info null and ends in the error below.
      const auto id = sim::parse_variable(v.get<std::string>());
      if (id) info = sim::find_var(*id);
    }
    if (info == nullptr)
      fail(where, "unknown variable " + v.dump() + " (gaugehost vars lists the simulator's)");
    in.var = info->id;
    // With neither unit nor scale/offset, the Input defaults stay: scale 1, offset 0, so the value
    // is taken in the variable's own unit.
    const bool linear = e.contains("scale") || e.contains("offset");
    if (e.contains("unit") && linear)
      fail(where, "give a \"unit\" or a \"scale\" and \"offset\", not both");
    if (e.contains("unit")) {
      if (!e["unit"].is_string()) fail(where, "\"unit\" takes a unit's name");
      in.unit = e["unit"].get<std::string>();
      // For example, kg/h to pounds per hour gives scale 2.2046..., so 100 kg/h is read as about
      // 220.46.
      const auto c = conversion(in.unit, info->unit, density);
      if (!c)
        fail(where, "cannot convert " + in.unit + " to " + std::string(info->unit) + " (" +
                        std::string(info->name) + "); it converts from " + units_to(info->unit));
      in.scale = c->scale;
      in.offset = c->offset;
    } else {
      if (e.contains("scale")) in.scale = number(e["scale"], where, "scale");
      if (e.contains("offset")) in.offset = number(e["offset"], where, "offset");
    }
  } else {
    // An input without a variable refuses the keys that shape a variable's value, but not_a_number
    // is still allowed.
    for (const char* k : {"unit", "scale", "offset", "range", "out_of_range"})
      if (e.contains(k)) fail(where, std::string("\"") + k + "\" needs a \"variable\"");
  }
  if (e.contains("range")) {
    const auto [lo, hi] = range(e["range"], where, "range");
    in.lo = lo;
    in.hi = hi;
  }
  if (e.contains("out_of_range")) {
    // This tests lo, which the range block above sets together with hi, so the two blocks must
    // stay in this order.
    if (!in.lo) fail(where, "\"out_of_range\" needs a \"range\"");
    in.out_of_range = bad(e["out_of_range"], where, "out_of_range", true);
  }
  if (e.contains("not_a_number"))
    in.not_a_number = bad(e["not_a_number"], where, "not_a_number", false);
  return in;
}

Control read_control(const json& e, const std::string& at, const Mapping& m) {
  if (!e.is_object()) fail(at, "is not an object");
  only_keys(e, at,
            {"event", "property", "name", "action", "value", "by", "scale", "offset", "range",
             "wrap", "release_after", "release_value"});
  Control c;
  // A FlightGear mapping names a control's target with a "property" path; a plain one uses "name".
  c.property = name_of(e, at, m.source == "flightgear");
  const std::string where = at + " (" + c.property + ")";
  const sim::EventInfo* ev = nullptr;
  // The name is looked up in the panel's event catalogue. With no "event", a non-string, or an
  // unknown name, ev stays null and the error shows what was given.
  if (e.contains("event") && e["event"].is_string())
    for (const sim::EventInfo& i : sim::event_catalogue())
      if (i.name == e["event"].get<std::string>()) ev = &i;
  if (ev == nullptr)
    fail(where, "unknown event " + (e.contains("event") ? e["event"].dump() : "(none given)") +
                    " (gaugehost vars lists the panel's)");
  c.event = ev->id;
  const std::string action =
      e.contains("action") && e["action"].is_string() ? e["action"].get<std::string>() : "";
  // This is a second check, per action, on top of only_keys. The four common keys always pass and
  // each action adds its own, so a "toggle" that has a "by" fails here.
  auto allow = [&](std::initializer_list<const char*> keys) {
    for (const auto& [k, v] : e.items()) {
      bool ok = k == "event" || k == "property" || k == "name" || k == "action";
      for (const char* key : keys) ok = ok || k == key;
      if (!ok) fail(where, "\"" + k + "\" does not go with \"" + action + "\"");
    }
  };
  if (action == "set") {
    allow({"value", "release_after", "release_value"});
    c.action = Action::Set;
    if (!e.contains("value")) fail(where, "\"set\" needs a \"value\"");
    if (e["value"].is_string()) {
      c.text = e["value"].get<std::string>();
      // Empty text is accepted. Any other text must pass the plain-name check, which also caps it
      // at 128 characters.
      if (!check_name(*c.text, false).empty() && !c.text->empty())
        fail(where, "\"value\" text without blanks, commas, quotes or control characters");
    } else {
      c.value = number(e["value"], where, "value");
    }
    if (e.contains("release_after")) {
      c.release_after = number(e["release_after"], where, "release_after");
      // Takes seconds in (0, 60]: 0.5 passes, while 0 and 61 fail.
      if (!(*c.release_after > 0 && *c.release_after <= 60))
        fail(where, "\"release_after\" takes seconds from above 0 to 60");
    }
    if (e.contains("release_value")) {
      // This only works because release_after has already been read by the block above.
      if (!c.release_after) fail(where, "\"release_value\" needs \"release_after\"");
      c.release_value = number(e["release_value"], where, "release_value");
    }
  } else if (action == "toggle") {
    allow({});
    c.action = Action::Toggle;
  } else if (action == "step") {
    allow({"by", "range", "wrap"});
    c.action = Action::Step;
    if (!e.contains("by")) fail(where, "\"step\" needs \"by\"");
    // For a step, `value` holds the amount given as "by".
    c.value = number(e["by"], where, "by");
    // A step needs exactly one of range and wrap, so having both or neither fails. `wrap` records
    // which of the two was given.
    if (e.contains("range") == e.contains("wrap"))
      fail(where, "\"step\" needs a \"range\" to keep within or a \"wrap\" to wrap into");
    const auto [lo, hi] = range(e.contains("wrap") ? e["wrap"] : e["range"], where,
                                e.contains("wrap") ? "wrap" : "range");
    c.lo = lo;
    c.hi = hi;
    c.wrap = e.contains("wrap");
  } else if (action == "from_value") {
    // from_value keeps scale 1 and offset 0 unless they are given, and lo and hi stay empty
    // without a range.
    allow({"scale", "offset", "range"});
    c.action = Action::FromValue;
    if (e.contains("scale")) c.scale = number(e["scale"], where, "scale");
    if (e.contains("offset")) c.offset = number(e["offset"], where, "offset");
    if (e.contains("range")) {
      const auto [lo, hi] = range(e["range"], where, "range");
      c.lo = lo;
      c.hi = hi;
    }
  } else {
    fail(where, "\"action\" is \"set\", \"toggle\", \"step\" or \"from_value\"");
  }
  // The input is found among m.inputs, which parse_mapping fills before it reads the controls. Set
  // and FromValue may keep an empty input when no input reads the property.
  c.input = m.input_index(c.property);
  if ((c.action == Action::Toggle || c.action == Action::Step) && !c.input)
    fail(where, "a " + action +
                    " starts from the value last read: the property must be one of "
                    "the inputs");
  return c;
}

// Escapes only &, < and > for use as element text in a chunk's node.
std::string xml_escape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

}  // namespace

// Searches the inputs in order and returns the first with that name, or null.
const Input* Mapping::find_input(std::string_view name) const {
  const auto i = input_index(name);
  return i ? &inputs[*i] : nullptr;
}

// Linear search that returns the first match's index, or nullopt when no input has that name.
std::optional<size_t> Mapping::input_index(std::string_view name) const {
  for (size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i].name == name) return i;
  return std::nullopt;
}

// Returns the first control for the event. parse_mapping rejects a second control for the same
// event.
const Control* Mapping::find_control(uint32_t event) const {
  for (const Control& c : controls)
    if (c.event == event) return &c;
  return nullptr;
}

// The variables come in the order of the inputs. Inputs without a variable are skipped, so the
// result can be shorter than inputs.
std::vector<uint32_t> Mapping::supplied() const {
  std::vector<uint32_t> out;
  for (const Input& i : inputs)
    if (i.var) out.push_back(*i.var);
  return out;
}

std::optional<Linear> conversion(std::string_view unit, std::string_view var_unit,
                                 double fuel_density) {
  // A unit identical to the variable's returns scale 1 and offset 0 before the table is searched,
  // so no entry is needed for it.
  if (unit == var_unit) return Linear{};
  for (const Conversion& c : conversions)
    if (c.from == unit && c.to == var_unit)
      return Linear{c.scale == 0 ? fuel_density : c.scale, c.offset};
  return std::nullopt;
}

std::string units_to(std::string_view var_unit) {
  // The variable's own unit comes first, then each unit the table converts from. For "millibars"
  // this gives "\"millibars\", \"inHg\", \"hPa\" (or give \"scale\" and \"offset\")".
  std::string out = "\"" + std::string(var_unit) + "\"";
  for (const Conversion& c : conversions)
    if (c.to == var_unit) out += ", \"" + std::string(c.from) + "\"";
  return out + " (or give \"scale\" and \"offset\")";
}

Mapping parse_mapping(std::string_view text, const std::string& where) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {  // malformed, or a number beyond a double
    // fail turns the parser's exception into the same runtime_error form as every other mistake.
    fail(where, std::string("not JSON: ") + e.what());
  }
  if (!j.is_object()) fail(where, "a mapping is a JSON object");
  only_keys(j, where, {"source", "fuel_density", "inputs", "startup", "controls", "about"});
  Mapping m;
  // A missing or non-string source becomes "" and fails the test below.
  m.source = j.contains("source") && j["source"].is_string() ? j["source"].get<std::string>() : "";
  if (m.source != "flightgear" && m.source != "plain")
    fail(where, "\"source\" is \"flightgear\" or \"plain\"");
  // This decides whether names are checked as property paths and whether entries use "property" or
  // "name".
  const bool property = m.source == "flightgear";
  double density = 6.7;  // pounds per US gallon of jet fuel
  if (j.contains("fuel_density")) {
    density = number(j["fuel_density"], where, "fuel_density");
    if (!(density > 0)) fail(where, "\"fuel_density\" is pounds per gallon, above 0");
  }
  // inputs must be a non-empty array, and the next check caps it at 1024 entries.
  if (!j.contains("inputs") || !j["inputs"].is_array() || j["inputs"].empty())
    fail(where, "\"inputs\" is a list of at least one input");
  if (j["inputs"].size() > 1024) fail(where, "\"inputs\" holds at most 1024 inputs");
  std::set<std::string> names;
  std::set<uint32_t> vars;
  // Each input is read with the density above, which is why fuel_density is read first.
  for (size_t i = 0; i < j["inputs"].size(); ++i) {
    const std::string at = where + ": inputs[" + std::to_string(i) + "]";
    Input in = read_input(j["inputs"][i], at, property, density);
    // Two inputs may not share a name, nor may two set the same variable.
    if (!names.insert(in.name).second) fail(at, in.name + " is read twice");
    if (in.var && !vars.insert(*in.var).second)
      fail(at, "(" + in.name + ") sets " + std::string(sim::find_var(*in.var)->name) +
                   ", which an input before it sets");
    m.inputs.push_back(std::move(in));
  }
  if (j.contains("startup")) {
    if (!j["startup"].is_array()) fail(where, "\"startup\" is a list");
    for (size_t i = 0; i < j["startup"].size(); ++i) {
      const std::string at = where + ": startup[" + std::to_string(i) + "]";
      const json& e = j["startup"][i];
      if (!e.is_object()) fail(at, "is not an object");
      only_keys(e, at, {"property", "name", "at_most", "below"});
      StartUp s;
      s.name = name_of(e, at, property);
      // A guard may name only an input that has already been read, which is why startup follows
      // inputs.
      if (!m.input_index(s.name)) fail(at, s.name + " is not one of the inputs");
      if (e.contains("at_most")) s.at_most = number(e["at_most"], at, "at_most");
      if (e.contains("below")) s.below = number(e["below"], at, "below");
      // Either bound or both may be given; StartUp::matches treats the packet as a start-up frame
      // if either one holds.
      if (!s.at_most && !s.below) fail(at, "needs \"at_most\" or \"below\"");
      m.startup.push_back(std::move(s));
    }
  }
  if (j.contains("controls")) {
    if (!j["controls"].is_array()) fail(where, "\"controls\" is a list");
    std::set<uint32_t> events;
    for (size_t i = 0; i < j["controls"].size(); ++i) {
      const std::string at = where + ": controls[" + std::to_string(i) + "]";
      // read_control gets m so it can see the source and the inputs already read.
      Control c = read_control(j["controls"][i], at, m);
      // Each event may have only one control, so find_control always finds the one that was given.
      if (!events.insert(c.event).second) fail(at, "the event has a control before it");
      m.controls.push_back(std::move(c));
    }
  }
  return m;
}

Mapping read_mapping(const std::string& path) {
  // The path names the mapping in every error.
  return parse_mapping(host::read_text_file(path, "the mapping"), path);
}

Mapping flightgear_mapping() {
  // The shipped text goes through the same checks as a mapping file.
  return parse_mapping(flightgear_mapping_text(), "the FlightGear mapping");
}

Mapping plain_mapping() {
  // Each catalogue variable becomes an input under its own name, with scale 1, offset 0 and no
  // range. The mapping has no start-up guards and no controls.
  Mapping m;
  m.source = "plain";
  for (const sim::VarInfo& v : sim::catalogue()) {
    Input in;
    in.name = std::string(v.name);
    in.var = v.id;
    m.inputs.push_back(std::move(in));
  }
  return m;
}

// Writes one chunk per input, including inputs without a variable, so each comma-separated field
// of a packet lines up by index with m.inputs. Each field is written as a float with six decimals.
std::string flightgear_protocol(const Mapping& m) {
  std::string x =
      "<?xml version=\"1.0\"?>\n"
      "<!-- The values the vk4 panel reads, one line a packet, in the order of its mapping.\n"
      "     Made by gaugehost feed protocol; the mapping and this file go together. -->\n"
      "<PropertyList>\n <generic>\n  <output>\n   <binary_mode>false</binary_mode>\n"
      "   <line_separator>newline</line_separator>\n   <var_separator>,</var_separator>\n";
  for (const Input& in : m.inputs)
    x += "   <chunk><node>" + xml_escape(in.name) +
         "</node><type>float</type><format>%.6f</format></chunk>\n";
  return x + "  </output>\n </generic>\n</PropertyList>\n";
}

}  // namespace feed
