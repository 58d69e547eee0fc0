/*
 * Rewrites a layout's text after an edit by patching only what changed: the panel's size and
 * colour, and the gauges' list. Each kept gauge keeps its own text, with only its place and scale
 * replaced, so comments, key order and spacing survive. A Scanner finds where values lie in text
 * that has already parsed; any mismatch with what it expects throws a LayoutError asking for a
 * reload. new_layout_text writes a layout from nothing in a fixed form.
 */
#include "host/core/layout_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

namespace host {
namespace {

// Where a value lies in the text: [begin, end).
struct Span {
  size_t begin = 0, end = 0;
};

struct Member {
  std::string key;
  Span key_span;  // with its quotes
  Span value;
};

// A reader of JSON text that has already parsed: it only finds where things are.
class Scanner {
 public:
  explicit Scanner(const std::string& t) : t_(t) {}

  size_t skip_space(size_t i) const {
    while (i < t_.size() && (t_[i] == ' ' || t_[i] == '\t' || t_[i] == '\n' || t_[i] == '\r')) ++i;
    return i;
  }

  // The end of the value that starts at i.
  size_t value_end(size_t i) const {
    // Strings are skipped whole, so brackets inside them are not counted, and a container ends
    // when depth returns to 0. Any other value ends at the first comma, closing bracket or space:
    // in "12, 3" the value at 0 ends at 2.
    if (i >= t_.size()) fail();
    if (t_[i] == '"') return string_end(i);
    if (t_[i] == '{' || t_[i] == '[') {
      int depth = 0;
      for (size_t j = i; j < t_.size(); ++j) {
        if (t_[j] == '"') {
          // Set to one before the string's end, because the loop's ++j then lands just after the
          // closing quote.
          j = string_end(j) - 1;
        } else if (t_[j] == '{' || t_[j] == '[') {
          ++depth;
        } else if (t_[j] == '}' || t_[j] == ']') {
          if (--depth == 0) return j + 1;
        }
      }
      fail();
    }
    size_t j = i;
    while (j < t_.size() && std::string_view(",]} \t\r\n").find(t_[j]) == std::string_view::npos)
      ++j;
    return j;
  }

  std::vector<Member> members(Span object) const {
    std::vector<Member> list;
    size_t i = skip_space(object.begin + 1);
    while (i < object.end && t_[i] != '}') {
      Member m;
      m.key_span = {i, string_end(i)};
      // The key is decoded by the JSON parser, so any escapes in it read as they do in the parsed
      // layout.
      m.key = nlohmann::json::parse(t_.substr(i, m.key_span.end - i)).get<std::string>();
      i = skip_space(m.key_span.end);
      if (t_[i] != ':') fail();
      i = skip_space(i + 1);
      m.value = {i, value_end(i)};
      list.push_back(std::move(m));
      i = skip_space(list.back().value.end);
      if (t_[i] == ',') i = skip_space(i + 1);
    }
    return list;
  }

  std::vector<Span> elements(Span array) const {
    std::vector<Span> list;
    size_t i = skip_space(array.begin + 1);
    while (i < array.end && t_[i] != ']') {
      list.push_back({i, value_end(i)});
      i = skip_space(list.back().end);
      if (t_[i] == ',') i = skip_space(i + 1);
    }
    return list;
  }

  [[noreturn]] static void fail() {
    throw LayoutError("the layout's text is not the layout loaded: reload it");
  }

 private:
  size_t string_end(size_t i) const {
    for (size_t j = i + 1; j < t_.size(); ++j) {
      // A backslash skips the character after it, so an escaped quote does not end the string.
      if (t_[j] == '\\')
        ++j;
      else if (t_[j] == '"')
        return j + 1;
    }
    fail();
  }
  const std::string& t_;
};

const Member* find(const std::vector<Member>& list, std::string_view key) {
  for (const Member& m : list)
    if (m.key == key) return &m;
  return nullptr;
}

// A replacement of part of the text.
struct Patch {
  Span span;
  std::string with;
};

std::string apply(std::string text, std::vector<Patch> patches) {
  // Replacements are applied from the last span back, so each one leaves the offsets of the spans
  // before it valid. The spans must not overlap.
  std::sort(patches.begin(), patches.end(),
            [](const Patch& a, const Patch& b) { return a.span.begin > b.span.begin; });
  for (const Patch& p : patches) text.replace(p.span.begin, p.span.end - p.span.begin, p.with);
  return text;
}

// A number as short as it reads back the same: 0.7, not 0.69999999999999996.
std::string number(double d) {
  char b[32];
  // to_chars with no format gives the shortest text that reads back as the same double.
  const auto r = std::to_chars(b, b + sizeof b, d);
  return std::string(b, r.ptr);
}

std::string point(PIXPOINT p) {
  return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]";
}

std::string colour(uint32_t c, bool upper) {
  char b[8];
  std::snprintf(b, sizeof b, upper ? "#%06X" : "#%06x", c & 0xFFFFFF);
  return std::string("\"") + b + "\"";
}

std::string gauge_text(const LayoutGauge& g) {
  // Name and scale are written only when they differ from what a parse leaves unset: an empty name
  // and a scale of 1.
  std::string s = "{\"module\": " + nlohmann::json(g.module).dump() + ", \"at\": " + point(g.at);
  if (!g.name.empty()) s += ", \"name\": " + nlohmann::json(g.name).dump();
  if (g.scale != 1) s += ", \"scale\": " + number(g.scale);
  return s + "}";
}

// One gauge's text as loaded, with its place and scale changed to `after`'s.
std::string kept_gauge_text(const std::string& text, const Scanner& scan, Span span,
                            const LayoutGauge& before, const LayoutGauge& after) {
  const std::vector<Member> ms = scan.members(span);
  const Member* at = find(ms, "at");
  if (at == nullptr) Scanner::fail();
  std::vector<Patch> patches;
  // Offsets are made relative to the gauge's start because the patches apply to its text alone:
  // for a gauge at 100 with "at" at 120 to 130, the patch covers 20 to 30.
  auto local = [&](Span s) { return Span{s.begin - span.begin, s.end - span.begin}; };
  if (after.at.x != before.at.x || after.at.y != before.at.y)
    patches.push_back({local(at->value), point(after.at)});
  if (after.scale != before.scale) {
    const auto it =
        std::find_if(ms.begin(), ms.end(), [](const Member& m) { return m.key == "scale"; });
    if (it == ms.end()) {
      // After the place, where a reader looks for it.
      patches.push_back(
          {local({at->value.end, at->value.end}), ", \"scale\": " + number(after.scale)});
    } else if (after.scale == 1 && ms.size() > 1) {
      // Back to the default: the key goes, with the comma that joined it to its neighbour.
      const Span whole = it == ms.begin() ? Span{it->key_span.begin, std::next(it)->key_span.begin}
                                          : Span{std::prev(it)->value.end, it->value.end};
      patches.push_back({local(whole), ""});
    } else {
      patches.push_back({local(it->value), number(after.scale)});
    }
  }
  return apply(text.substr(span.begin, span.end - span.begin), std::move(patches));
}

}  // namespace

std::string edited_layout_text(const std::string& text, const Layout& before, const Layout& after,
                               const std::vector<int>& origin) {
  const Scanner scan(text);
  const size_t bom = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // a byte-order mark leads
  const size_t start = scan.skip_space(bom);
  if (start >= text.size() || text[start] != '{') Scanner::fail();
  const Span root{start, scan.value_end(start)};
  const std::vector<Member> top = scan.members(root);
  const Member* panel = find(top, "panel");
  const Member* gauges = find(top, "gauges");
  // origin gives, for each gauge after the edit, its index among the gauges before, or a negative
  // number for a new gauge.
  if (panel == nullptr || gauges == nullptr || text[gauges->value.begin] != '[' ||
      text[panel->value.begin] != '{' || origin.size() != after.gauges.size())
    Scanner::fail();
  std::vector<Patch> patches;

  // The panel's size and colour.
  const std::vector<Member> pm = scan.members(panel->value);
  if (after.width != before.width || after.height != before.height) {
    const Member* size = find(pm, "size");
    if (size == nullptr) Scanner::fail();
    patches.push_back({size->value, "[" + std::to_string(after.width) + ", " +
                                        std::to_string(after.height) + "]"});
  }
  if (after.colour != before.colour) {
    if (const Member* c = find(pm, "colour")) {
      const std::string old = text.substr(c->value.begin, c->value.end - c->value.begin);
      // An existing colour written with any uppercase hex letter is rewritten in upper case;
      // otherwise it is written in lower case.
      const bool upper = old.find_first_of("ABCDEF") != std::string::npos;
      patches.push_back({c->value, colour(after.colour, upper)});
    } else {
      // With no colour key, one is added after the panel's last member, or just inside its brace
      // when the panel is empty.
      const size_t end = pm.empty() ? panel->value.begin + 1 : pm.back().value.end;
      patches.push_back(
          {{end, end},
           std::string(pm.empty() ? "" : ", ") + "\"colour\": " + colour(after.colour, false)});
    }
  }

  // The gauges' list: each kept gauge's own text, patched; the spacing between them as it
  // was; a new gauge spaced as the last one was.
  const std::vector<Span> elements = scan.elements(gauges->value);
  if (elements.size() != before.gauges.size()) Scanner::fail();
  std::vector<std::string> lead(elements.size());   // from the '[' or ',' before, to the gauge
  std::vector<std::string> trail(elements.size());  // from the gauge to the ',' after
  size_t from = gauges->value.begin + 1;
  for (size_t i = 0; i < elements.size(); ++i) {
    lead[i] = text.substr(from, elements[i].begin - from);
    const size_t next = scan.skip_space(elements[i].end);
    trail[i] = text.substr(elements[i].end, next - elements[i].end);
    // The next lead starts after the comma, so no lead or trail ever holds one.
    from = text[next] == ',' ? next + 1 : next;
  }
  // The spacing before the ']', whichever gauge ends the list now.
  std::string closing = text.substr(from, gauges->value.end - 1 - from);
  if (!elements.empty()) {
    // Whatever followed the old last gauge goes before the ']', and that gauge's trail is emptied,
    // so the gauge that now ends the list is not followed by stray spacing.
    closing = trail.back();
    trail.back().clear();
  } else if (!after.gauges.empty() && closing.find('\n') == std::string::npos) {
    // An empty list written on one line gets a line break before its ']' once gauges are added.
    closing = "\n  ";
  }
  std::string list = "[";
  for (size_t i = 0; i < after.gauges.size(); ++i) {
    const int o = origin[i];
    // A new gauge copies the old last gauge's lead, or starts on a new line indented four spaces
    // if the list was empty. For example, origin {1, -1} over two old gauges writes old gauge 1
    // with its lead, a comma, then the new gauge with that same lead, then the closing spacing.
    if (o >= static_cast<int>(elements.size())) Scanner::fail();
    if (o >= 0)
      list += lead[o] + kept_gauge_text(text, scan, elements[o], before.gauges[o], after.gauges[i]);
    else
      list += (lead.empty() ? "\n    " : lead.back()) + gauge_text(after.gauges[i]);
    if (i + 1 < after.gauges.size()) list += (o >= 0 ? trail[o] : "") + ",";
  }
  list += closing + "]";
  // An unchanged list adds no patch, so the text stays as it was, byte for byte.
  if (list != text.substr(gauges->value.begin, gauges->value.end - gauges->value.begin))
    patches.push_back({gauges->value, list});
  return apply(text, std::move(patches));
}

std::string new_layout_text(const Layout& l) {
  // Uses two-space indentation with each gauge on its own line; an empty list is written as [].
  std::string s = "{\n  \"panel\": {\"size\": [" + std::to_string(l.width) + ", " +
                  std::to_string(l.height) + "], \"colour\": " + colour(l.colour, false) +
                  "},\n  \"gauges\": [";
  for (size_t i = 0; i < l.gauges.size(); ++i)
    s += std::string(i == 0 ? "" : ",") + "\n    " + gauge_text(l.gauges[i]);
  s += l.gauges.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return s;
}

}  // namespace host
