/*
 * Turns layout text into a Layout and places its gauges on a host. Parsing is strict: a key
 * written twice, a key not listed for its object, or a value of the wrong kind or out of range
 * each throws a LayoutError. The message names the file, the entry ("gauge 3" and its module or
 * text) and the key. place_layout then resolves each gauge's module against the layout's folder or
 * the module path, and places the gauges in the order written.
 */
#include "host/core/layout.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "host/core/host.h"
#include "host/core/module_path.h"
#include "host/core/paths.h"
#include "host/core/text_file.h"

namespace host {
namespace {

using json = nlohmann::json;

int line_of(const std::string& text, size_t byte) {
  int line = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// A JSON value as a message shows it: short, and nothing unprintable.
std::string shown(const json& v) { return printable(v.dump(), 40); }

// Only a string that colour_from_text accepts passes. A number such as 0x202428, or "#fff", is
// refused with the value shown.
uint32_t parse_colour(const json& v, const std::string& where) {
  if (v.is_string())
    if (auto c = colour_from_text(v.get<std::string>())) return *c;
  throw LayoutError(where + ": \"colour\" is " + shown(v) + "; expected a text \"#RRGGBB\"");
}

// A text field: present, a text, not empty, no NUL inside.
std::string text_field(const json& v, const std::string& where, const char* key,
                       const char* expected) {
  // Checked before get<std::string>(), which would otherwise throw the library's own type error
  // for a non-string.
  if (!v.is_string() || v.get<std::string>().empty())
    throw LayoutError(where + ": \"" + key + "\" is " + shown(v) + "; expected " + expected);
  std::string s = v.get<std::string>();
  if (s.find('\0') != std::string::npos)
    throw LayoutError(where + ": \"" + key + "\" is " + shown(v) + ", which holds a NUL character");
  return s;
}

// Parses the text, refusing a key written twice in one object (the parser would keep
// the last quietly).
json parse_strict(const std::string& text) {
  // Keeps one set of keys for each object still open. A nested object starts its own set, so the
  // same key may appear in a parent and its child; the set is dropped at the object's end.
  // Returning true keeps every value, and the throw passes out through the parser to parse_layout,
  // which adds the path.
  std::vector<std::set<std::string>> keys;
  return json::parse(text, [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (event == json::parse_event_t::key && !keys.empty() &&
        !keys.back().insert(parsed.get<std::string>()).second)
      throw LayoutError("the key " + shown(parsed) + " appears twice in one object");
    return true;
  });
}

int whole(const json& v, const std::string& where, int lo, int hi) {
  if (!v.is_number_integer()) throw LayoutError(where + " is not a whole number");
  // An unsigned value is compared first, since one above the largest long long would not keep its
  // value in get<long long>(). A float such as 3.0 is not an integer here, so it is refused.
  if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(hi))
    throw LayoutError(where + " is out of range (" + std::to_string(lo) + " to " +
                      std::to_string(hi) + ")");
  const long long n = v.get<long long>();
  if (n < lo || n > hi)
    throw LayoutError(where + " is out of range (" + std::to_string(lo) + " to " +
                      std::to_string(hi) + ")");
  return static_cast<int>(n);
}

std::string plain(double d) {
  char b[32];
  // %g keeps the bounds short in messages: 0.25 and 8, not 0.250000 and 8.000000.
  std::snprintf(b, sizeof b, "%g", d);
  return b;
}

double number(const json& v, const std::string& where, double lo, double hi) {
  if (!v.is_number()) throw LayoutError(where + " is " + shown(v) + "; expected a number");
  const double d = v.get<double>();
  // Written as a negated range test so that a NaN, which fails every comparison, is refused too.
  if (!(d >= lo && d <= hi))
    throw LayoutError(where + " is " + shown(v) + ", out of range (" + plain(lo) + " to " +
                      plain(hi) + ")");
  return d;
}

// Refuses any key but the ones listed (a misspelt key should not pass unnoticed).
void known_keys(const json& object, std::initializer_list<const char*> keys,
                const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    std::string list;
    for (const char* k : keys) {
      known = known || key == k;
      list += (list.empty() ? "" : ", ") + std::string(k);
    }
    // The message lists every allowed key, so the intended spelling appears beside the misspelt
    // one.
    if (!known)
      throw LayoutError(where + ": unknown key \"" + printable(key) + "\" (" + list + ")");
  }
}

PIXPOINT point(const json& g, const std::string& where) {
  if (!g.contains("at") || !g["at"].is_array() || g["at"].size() != 2)
    throw LayoutError(where + ": \"at\" is [x, y]");
  // Both coordinates are whole numbers from -16384 to 16384. A missing "at", one that is not an
  // array, or one of the wrong length is a single error.
  return {whole(g["at"][0], where + ": x", -16384, 16384),
          whole(g["at"][1], where + ": y", -16384, 16384)};
}

Placard parse_placard(const json& p, const std::string& where) {
  if (!p.is_object()) throw LayoutError(where + " is " + shown(p) + "; expected an object");
  if (!p.contains("text")) throw LayoutError(where + " has no \"text\"");
  Placard pl;
  pl.text = text_field(p["text"], where, "text", "a text that is not empty");
  // The text is read before the other keys are checked, so every later message names the placard
  // by its shortened text.
  const std::string here = where + " (" + printable(pl.text, 24) + ")";
  known_keys(p, {"text", "at", "size", "colour", "align", "rule", "comment"}, here);
  pl.at = point(p, here);
  if (p.contains("size")) pl.size = number(p["size"], here + ": size", 3, 200);
  if (p.contains("colour")) pl.colour = parse_colour(p["colour"], here);
  if (p.contains("align")) {
    const json& a = p["align"];
    // Comparing a json value with a string literal is false for any non-string, so a number or
    // null falls through to the error.
    if (a == "left")
      pl.align = Placard::Align::Left;
    else if (a == "centre")
      pl.align = Placard::Align::Centre;
    else if (a == "right")
      pl.align = Placard::Align::Right;
    else
      throw LayoutError(here + ": \"align\" is " + shown(a) +
                        "; expected \"left\", \"centre\" or \"right\"");
  }
  if (p.contains("rule")) {
    if (!p["rule"].is_boolean())
      throw LayoutError(here + ": \"rule\" is " + shown(p["rule"]) + "; expected true or false");
    pl.rule = p["rule"].get<bool>();
  }
  return pl;
}

}  // namespace

std::optional<uint32_t> colour_from_text(std::string_view s) {
  if (s.size() != 7 || s[0] != '#' ||
      s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string_view::npos)
    return std::nullopt;
  // Accepts exactly '#' and six hex digits in either case. strtoul then reads the digits in base
  // 16, so "#FF8000" gives 0xFF8000.
  return static_cast<uint32_t>(std::strtoul(std::string(s.substr(1)).c_str(), nullptr, 16));
}

Layout parse_layout(const std::string& text, const std::string& path) {
  json j;
  try {
    j = parse_strict(text);
  } catch (const LayoutError& e) {
    throw LayoutError(path + ": " + e.what());
  } catch (const json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error while
    // parsing value - invalid literal; last read: 'p'": the reason after the place, once.
    std::string what = e.what();
    // The library's message puts the place before its first ": ". Only the reason after it is
    // kept, and the place is recomputed from the text.
    if (auto at = what.find(": "); at != std::string::npos) what = what.substr(at + 2);
    const size_t byte = e.byte > 0 ? e.byte - 1 : 0;
    const size_t line_start = text.rfind('\n', byte == 0 ? 0 : byte - 1);
    const size_t column = byte - (line_start == std::string::npos ? 0 : line_start + 1) + 1;
    throw LayoutError(path + ":" + std::to_string(line_of(text, byte)) + ":" +
                      std::to_string(column) + ": " + what);
  } catch (const json::exception& e) {
    // A number beyond what JSON numbers here can hold, for one.
    std::string what = e.what();
    if (auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
    throw LayoutError(path + ": " + what);
  }
  if (!j.is_object()) throw LayoutError(path + ": a layout is a JSON object");
  Layout l;
  l.path = path;
  // Only these four top-level keys are allowed. "panel" and "gauges" are required; "placards" is
  // optional.
  known_keys(j, {"panel", "gauges", "placards", "comment"}, path);
  if (!j.contains("panel") || !j["panel"].is_object())
    throw LayoutError(path + ": no \"panel\" object");
  const json& p = j["panel"];
  if (!p.contains("size") || !p["size"].is_array() || p["size"].size() != 2)
    throw LayoutError(path + ": panel size is [width, height]");
  l.width = whole(p["size"][0], path + ": panel width", 1, 16384);
  l.height = whole(p["size"][1], path + ": panel height", 1, 16384);
  if (p.contains("colour")) l.colour = parse_colour(p["colour"], path + ": panel");
  if (!j.contains("gauges") || !j["gauges"].is_array())
    throw LayoutError(path + ": no \"gauges\" list");
  // Only names given explicitly must be unique within the file. A gauge without a name is numbered
  // by Host::place.
  std::set<std::string> names;
  int n = 0;
  for (const json& g : j["gauges"]) {
    const std::string where = path + ": gauge " + std::to_string(++n);
    if (!g.is_object()) throw LayoutError(where + " is " + shown(g) + "; expected an object");
    if (!g.contains("module")) throw LayoutError(where + " has no \"module\"");
    LayoutGauge lg;
    lg.module = text_field(g["module"], where, "module", "a gauge name or a file path");
    const std::string here = where + " (" + printable(lg.module) + ")";
    known_keys(g, {"module", "at", "name", "scale", "comment"}, here);
    lg.at = point(g, here);
    // Scale stays 1 unless it is given, and then it must lie between min_gauge_scale and
    // max_gauge_scale.
    if (g.contains("scale"))
      lg.scale = number(g["scale"], here + ": scale", min_gauge_scale, max_gauge_scale);
    if (g.contains("name")) {
      lg.name = text_field(g["name"], here, "name", "a text that is not empty");
      if (!names.insert(lg.name).second)
        throw LayoutError(here + ": the name \"" + printable(lg.name) + "\" is taken");
    }
    l.gauges.push_back(std::move(lg));
  }
  if (j.contains("placards")) {
    if (!j["placards"].is_array()) throw LayoutError(path + ": \"placards\" is a list");
    n = 0;
    for (const json& p : j["placards"])
      l.placards.push_back(parse_placard(p, path + ": placard " + std::to_string(++n)));
  }
  return l;
}

std::vector<Instance*> place_layout(Host& h, const Layout& layout,
                                    const std::vector<std::string>& module_path) {
  std::vector<Instance*> placed;
  // Paths in a layout are relative to the layout's folder.
  const std::filesystem::path dir = file_path(layout.path).parent_path();
  int n = 0;
  for (const LayoutGauge& g : layout.gauges) {
    const std::string where = layout.path + ": gauge " + std::to_string(++n);
    std::string module = g.module;
    if (is_module_path(module)) {
      if (!file_path(module).is_absolute() && !dir.empty()) module = utf8(dir / file_path(module));
      if (!std::filesystem::exists(module))
        throw LayoutError(where + ": " + module + ": no such file");
    } else if (!find_module(module, module_path)) {
      const auto near = closest_modules(module, module_path);
      std::string list;
      for (const std::string& c : near) list += (list.empty() ? "" : ", ") + c;
      throw LayoutError(where + ": no module named \"" + printable(module) +
                        "\" on the module path" +
                        (list.empty() ? "" : " (the closest: " + list + ")"));
    }
    // A failure in load or place, such as a name already taken, passes out unchanged. It stops the
    // placing and leaves the gauges placed so far on the host.
    placed.push_back(&h.place(h.load(resolve_module(module, module_path)), g.at, g.name, g.scale));
  }
  return placed;
}

Layout read_layout(const std::string& path) {
  std::string text;
  try {
    text = read_text_file(path, "the layout");
  } catch (const std::runtime_error& e) {
    // A failure to read the file becomes a LayoutError with the same message, so callers catch a
    // single type.
    throw LayoutError(e.what());
  }
  return parse_layout(text, path);
}

}  // namespace host
