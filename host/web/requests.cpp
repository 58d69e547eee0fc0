/*
 * Turns the bodies of the live panel's requests into typed values, or throws BadRequest with
 * status 400 and a reason the page shows. The helpers in the unnamed namespace each check one kind
 * of field (a bounded whole number, an optional text, a name, one variable assignment, one gauge
 * of an edit), and the public readers build on them. No state is kept between calls, so a body
 * read by parse_body can be handed to any reader. The first field that fails stops the read, so
 * the caller never gets a partly filled value.
 */
#include "host/web/requests.h"

#include <cmath>
#include <set>

#include "host/core/layout.h"
#include "host/sim/catalogue.h"

namespace web {
namespace {

// A whole number from lo to hi. A number with a fraction counts as the whole number below
// it where `floor` is set (a pixel the page's pointer is in); elsewhere it is refused.
enum class Fraction { Floor, Refuse };
int whole(const json& v, const std::string& what, int lo, int hi, Fraction f) {
  // With Floor the range is checked on the fraction before it is floored. For example, 12.7 gives
  // 12 and -0.5 gives -1, while 100000.5 is refused when hi is 100000.
  if (f == Fraction::Floor) {
    if (!v.is_number()) throw BadRequest(400, what + " is missing or not a number");
    const double d = v.get<double>();
    if (!(d >= lo && d <= hi)) throw BadRequest(400, what + " is out of range");
    return static_cast<int>(std::floor(d));
  }
  // With Refuse, 3.0 counts as a float and is refused just like 3.5, since only a JSON integer
  // passes is_number_integer.
  if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi)
    throw BadRequest(
        400, what + " is a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(v.get<long long>());
}

// A text field's value, or `fallback` when it is absent; anything but a text is refused.
std::string text(const json& r, const char* key, const char* fallback, const char* why) {
  // A present null is not a fallback: it fails the string check and is refused with `why`.
  if (!r.contains(key)) return fallback;
  if (!r[key].is_string()) throw BadRequest(400, why);
  return r[key].get<std::string>();
}

// A name as a request gives it: a text of 1 to max_name_bytes bytes without control
// characters.
std::string name_in(const json& v, const std::string& what) {
  if (!v.is_string()) throw BadRequest(400, what + " is not a text");
  const std::string& s = v.get_ref<const std::string&>();
  // The limit counts bytes, not characters, so a name of multibyte UTF-8 characters reaches
  // max_name_bytes sooner.
  if (s.empty() || s.size() > max_name_bytes)
    throw BadRequest(400, what + " is 1 to " + std::to_string(max_name_bytes) + " bytes long");
  // Bytes are read as unsigned, so UTF-8 bytes of 0x80 and above pass; only C0 controls and DEL
  // are refused.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) throw BadRequest(400, what + " holds a control character");
  return s;
}

// One {"var": number or name, "value": number or text} of a request.
std::pair<uint32_t, double> assignment(const json& r) {
  if (!r.is_object() || !r.contains("var") || !r.contains("value"))
    throw BadRequest(400, "expected {\"var\": ..., \"value\": ...}");
  std::optional<uint32_t> var;
  // A negative number, a fraction, a number above UINT32_MAX or a name parse_variable does not
  // know leaves var empty. Zero is refused whether it came from a number or a name.
  if (r["var"].is_string())
    var = sim::parse_variable(name_in(r["var"], "\"var\""));
  else if (r["var"].is_number_unsigned() && r["var"].get<uint64_t>() <= UINT32_MAX)
    var = static_cast<uint32_t>(r["var"].get<uint64_t>());
  if (!var || *var == 0)
    throw BadRequest(
        400, "\"var\" is not a variable number (1 to 0xFFFFFFFF) or a name of the catalogue");
  std::optional<double> value;
  // A text value goes through sim::parse_value, so a value the catalogue's parser knows (such as
  // "nan") is taken; any other type is refused.
  if (r["value"].is_number())
    value = r["value"].get<double>();
  else if (r["value"].is_string())
    value = sim::parse_value(r["value"].get<std::string>());
  if (!value) throw BadRequest(400, "\"value\" is not a number");
  return {*var, *value};
}

GaugeEdit gauge_edit(const json& g, int last_id) {
  if (!g.is_object()) throw BadRequest(400, "a gauge is {\"id\", \"module\", \"at\", \"scale\"}");
  GaugeEdit e;
  // A non-null id marks a gauge already placed and must be from 0 to last_id; with last_id -1
  // every id is refused. Any module given beside an id is ignored.
  if (g.contains("id") && !g["id"].is_null()) {
    e.id = whole(g["id"], "\"id\"", 0, last_id, Fraction::Refuse);
  } else {
    if (!g.contains("module") || !g["module"].is_string())
      throw BadRequest(400, "a new gauge names its \"module\"");
    e.module = name_in(g["module"], "\"module\"");
  }
  if (!g.contains("at") || !g["at"].is_array() || g["at"].size() != 2)
    throw BadRequest(400, "\"at\" is [x, y]");
  e.at = {whole(g["at"][0], "x", -16384, 16384, Fraction::Refuse),
          whole(g["at"][1], "y", -16384, 16384, Fraction::Refuse)};
  if (g.contains("scale")) {
    // Without "scale" the gauge keeps the GaugeEdit default of 1.
    if (!g["scale"].is_number() || !(g["scale"].get<double>() >= host::min_gauge_scale &&
                                     g["scale"].get<double>() <= host::max_gauge_scale))
      throw BadRequest(400, "\"scale\" is a number from 0.25 to 8");
    e.scale = g["scale"].get<double>();
  }
  return e;
}

}  // namespace

json parse_body(const std::string& body) {
  try {
    return json::parse(body);
  } catch (const json::exception& e) {
    throw BadRequest(400, std::string("the body is not JSON: ") + e.what());
  }
}

MouseRequest read_mouse(const json& r) {
  if (!r.is_object()) throw BadRequest(400, "a mouse request is a JSON object");
  MouseRequest m;
  const std::string action = text(r, "action", "", "\"action\" is down or up");
  if (action != "down" && action != "up") throw BadRequest(400, "\"action\" is down or up");
  m.down = action == "down";
  if (!m.down) return m;
  // A missing x or y is read as null, so whole() refuses it as missing rather than reading past
  // the object. An "up" has already returned with no coordinates.
  const json none;
  m.x = whole(r.contains("x") ? r["x"] : none, "\"x\"", -100000, 100000, Fraction::Floor);
  m.y = whole(r.contains("y") ? r["y"] : none, "\"y\"", -100000, 100000, Fraction::Floor);
  const std::string b = text(r, "button", "left", "\"button\" is left, right or middle");
  if (b != "left" && b != "right" && b != "middle")
    throw BadRequest(400, "\"button\" is left, right or middle");
  m.button = b == "left"    ? host::Button::Left
             : b == "right" ? host::Button::Right
                            : host::Button::Middle;
  return m;
}

VariableSets read_variables(const json& r) {
  VariableSets v;
  // An array is answered as a list, any other body as a single assignment. An empty array gives no
  // sets, and one bad entry refuses the whole request.
  v.list = r.is_array();
  if (v.list) {
    if (r.size() > 256) throw BadRequest(400, "at most 256 variables at once");
    for (const json& a : r) v.sets.push_back(assignment(a));
  } else {
    v.sets.push_back(assignment(r));
  }
  return v;
}

bool read_model_running(const json& r) {
  if (!r.is_object() || !r.contains("running") || !r["running"].is_boolean())
    throw BadRequest(400, "expected {\"running\": true or false}");
  return r["running"].get<bool>();
}

ScenarioRequest read_scenario(const json& r) {
  if (!r.is_object() || !r.contains("name") || !r["name"].is_string())
    throw BadRequest(400, "expected {\"name\": \"a scenario of the list\", \"speed\": 1}");
  ScenarioRequest s{name_in(r["name"], "\"name\""), 1};
  if (r.contains("speed")) {
    if (!r["speed"].is_number() ||
        !(r["speed"].get<double>() >= 1 && r["speed"].get<double>() <= 64))
      throw BadRequest(400, "\"speed\" is a number from 1 (real time) to 64");
    s.speed = r["speed"].get<double>();
  }
  return s;
}

bool read_edit_open(const json& r) {
  if (!r.is_object()) throw BadRequest(400, "expected {} or {\"take\": true}");
  // Only the value true takes the session; a missing "take" or any other value opens it without
  // taking.
  return r.contains("take") && r["take"] == true;
}

std::string read_token(const json& r) {
  // A missing or non-text token is not refused here: it comes back empty, for the caller to judge.
  if (!r.is_object() || !r.contains("token") || !r["token"].is_string()) return "";
  return r["token"].get<std::string>();
}

EditRequest read_edit(const json& r, int last_id) {
  if (!r.contains("panel") || !r["panel"].is_object() || !r.contains("gauges") ||
      !r["gauges"].is_array())
    throw BadRequest(400,
                     "expected {\"token\", \"panel\": {\"size\", \"colour\"}, \"gauges\": [...]}");
  const json& p = r["panel"];
  EditRequest e;
  if (!p.contains("size") || !p["size"].is_array() || p["size"].size() != 2)
    throw BadRequest(400, "\"size\" is [width, height]");
  // The panel's size is from 1 to 16384 pixels on each side.
  e.width = whole(p["size"][0], "the panel's width", 1, 16384, Fraction::Refuse);
  e.height = whole(p["size"][1], "the panel's height", 1, 16384, Fraction::Refuse);
  if (p.contains("colour")) {
    // A colour that is present but not text, or not readable by colour_from_text, is refused; an
    // absent one stays empty.
    e.colour = p["colour"].is_string() ? host::colour_from_text(p["colour"].get<std::string>())
                                       : std::nullopt;
    if (!e.colour) throw BadRequest(400, "\"colour\" is a text \"#RRGGBB\"");
  }
  const json& list = r["gauges"];
  if (list.size() > max_edit_gauges)
    throw BadRequest(400, "at most " + std::to_string(max_edit_gauges) + " gauges");
  // Only placed gauges are checked for duplicates: new gauges carry no id and may repeat a module
  // freely.
  std::set<int> seen;
  for (const json& g : list) {
    e.gauges.push_back(gauge_edit(g, last_id));
    if (const auto id = e.gauges.back().id; id && !seen.insert(*id).second)
      throw BadRequest(400, "the gauge with id " + std::to_string(*id) + " is listed twice");
  }
  return e;
}

void read_save(const json& r, const std::string& layout) {
  // The body must hold exactly one member; the reason names the layout file the save writes.
  if (r.size() != 1)
    throw BadRequest(400, "a save is {\"token\"} alone: it writes " + layout + " and nothing else");
}

}  // namespace web
