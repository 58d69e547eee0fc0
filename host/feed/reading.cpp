/*
 * Turns a feed's datagrams into packets, applies those packets to the panel's variables, and turns
 * the panel's key events into property changes for the simulator. read_packets chooses its parser
 * by the mapping's source. A FlightGear datagram gives one packet per line, holding values by
 * position. A plain datagram gives one packet of named values, read from NAME=VALUE lines or from
 * a JSON object. Readings::take applies a packet's start-up, not-a-number and range rules and
 * stores its finite values in last_; Controls::event starts toggles and steps from those values.
 * Controls also keeps the values it last sent and the releases still pending, which due() sends
 * once the caller's clock passes them.
 */
#include "host/feed/reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "host/sim/catalogue.h"

namespace feed {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Strips carriage returns along with blanks, so lines ending in CRLF read the same as LF lines;
// newlines are not stripped because read_packets splits at them first.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A value's text: a number, or NaN for anything else (an empty field, "nan", a word), so
// that the mapping decides what a value that is not a number does.
double value_of(std::string_view text) {
  try {
    const auto v = sim::parse_value(trim(text));
    return v ? *v : nan;
  } catch (const std::out_of_range&) {
    return nan;  // beyond a double: as meaningless as a word
  }
}

// Counts the fields before reading any of them, so a line with the wrong count is refused whole
// instead of giving values to the wrong inputs: "1,2,3" against a mapping of 4 inputs gives the
// error "3 values where the mapping reads 4".
Packet flightgear_line(const Mapping& m, std::string_view line) {
  Packet p;
  // n commas make n+1 fields; a blank line would count as 1, but read_packets never passes one
  // here.
  size_t fields = 1;
  for (const char c : line) fields += c == ',';
  if (fields != m.inputs.size()) {
    p.error = std::to_string(fields) + " values where the mapping reads " +
              std::to_string(m.inputs.size());
    return p;
  }
  size_t i = 0;
  while (true) {
    const size_t comma = line.find(',');
    // A value's index is its position on the line, which is its input's index in the mapping; on
    // the last field `comma` is npos and substr takes the rest of the line.
    p.values.emplace_back(i++, value_of(line.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return p;
}

// A name the mapping does not read is counted in `unknown` instead of making the packet an error.
void plain_value(const Mapping& m, Packet& p, std::string_view name, double v) {
  const auto i = m.input_index(name);
  if (i)
    p.values.emplace_back(*i, v);
  else
    ++p.unknown;
}

Packet plain_json(const Mapping& m, std::string_view text) {
  Packet p;
  // Parsing with exceptions off gives a discarded value on bad JSON, which the next check turns
  // into an error.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    p.error = "not a JSON object";
    return p;
  }
  // Numbers are taken as they are and strings are parsed like plain-text values; booleans, nulls,
  // arrays and objects become NaN, so the input's not-a-number rule decides what happens to them.
  for (const auto& [k, v] : j.items())
    plain_value(m, p, k,
                v.is_number()   ? v.get<double>()
                : v.is_string() ? value_of(v.get<std::string>())
                                : nan);
  return p;
}

}  // namespace

std::vector<Packet> read_packets(const Mapping& m, std::string_view datagram) {
  std::vector<Packet> out;
  // The size is checked before any parsing, so an oversized datagram yields a single error packet.
  if (datagram.size() > largest_packet) {
    out.push_back({.error = "larger than " + std::to_string(largest_packet) + " bytes"});
    return out;
  }
  // A plain feed whose first non-blank character is '{' is read as JSON; anything else is read
  // line by line.
  if (m.source == "plain" && !trim(datagram).empty() && trim(datagram).front() == '{') {
    out.push_back(plain_json(m, datagram));
    return out;
  }
  Packet plain;
  bool any = false;
  while (!datagram.empty()) {
    const size_t nl = datagram.find('\n');
    const std::string_view line = trim(datagram.substr(0, nl));
    // Drops the line together with its newline; a last line without a newline empties the datagram
    // and ends the loop.
    datagram.remove_prefix(nl == std::string_view::npos ? datagram.size() : nl + 1);
    if (line.empty()) continue;
    if (m.source == "flightgear") {
      out.push_back(flightgear_line(m, line));
      continue;
    }
    // Set only for non-empty plain lines, so a datagram of blank lines yields no plain packet.
    any = true;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      // Reading stops at this line; the values already read stay in the packet, but the error
      // makes take() treat the whole packet as Malformed, e.g. "A=1\nB".
      plain.error = "a line without '=': " + std::string(line.substr(0, 40));
      break;
    }
    plain_value(m, plain, trim(line.substr(0, eq)), value_of(line.substr(eq + 1)));
  }
  // A plain datagram is one packet, whatever its number of lines.
  if (any) out.push_back(std::move(plain));
  // Every call returns at least one packet; with no values at all the caller still gets an error
  // to report.
  if (out.empty()) out.push_back({.error = "no values"});
  return out;
}

// The checks run in a fixed order: an error gives Malformed, then any start-up match gives StartUp
// with no sets, then each value's rules apply. An Ignore verdict on any one value drops the sets
// already gathered.
Taken Readings::take(const Packet& p) {
  Taken t;
  if (!p.error.empty()) {
    t.kind = Taken::Kind::Malformed;
    t.why = p.error;
    return t;
  }
  // Start-up values are matched on the raw feed value, before the NaN and range rules, so the
  // matching is left entirely to s.matches.
  for (const auto& [i, v] : p.values)
    for (const StartUp& s : m_.startup)
      if (m_.inputs[i].name == s.name && s.matches(v)) {
        t.kind = Taken::Kind::StartUp;
        return t;
      }
  std::vector<std::pair<size_t, double>> good;
  for (const auto& [i, v] : p.values) {
    const Input& in = m_.inputs[i];
    // A non-finite value either ignores the whole packet or, under any other rule, is held: it is
    // counted, nothing is set, and last_ keeps the value it had before.
    if (!std::isfinite(v)) {
      if (in.not_a_number == Bad::Ignore) {
        t.kind = Taken::Kind::Ignored;
        t.why = in.name + " is not a number";
        t.sets.clear();
        return t;
      }
      ++t.held;
      continue;
    }
    // The raw feed value is kept even when a variable is held for its range below, so last_
    // follows the feed and not the clamped variable.
    good.emplace_back(i, v);
    // An input with no variable only feeds last_, for example as the starting point of a control.
    if (!in.var) continue;
    // For example, v = 2 with scale 0.5 and offset 10 gives 11, which is then checked against lo
    // and hi in the variable's units.
    double value = v * in.scale + in.offset;
    if ((in.lo && value < *in.lo) || (in.hi && value > *in.hi)) {
      if (in.out_of_range == Bad::Ignore) {
        t.kind = Taken::Kind::Ignored;
        t.why = in.name + " is out of its range";
        t.sets.clear();
        return t;
      }
      if (in.out_of_range == Bad::Hold) {
        ++t.held;
        continue;
      }
      // Any other range rule clamps the value: 11 with hi 10 sets 10 and counts one clamp.
      value = std::clamp(value, *in.lo, *in.hi);
      ++t.clamped;
    }
    t.sets.emplace_back(*in.var, value);
  }
  // last_ is written only after the loop, so a packet that returns early as Ignored or StartUp
  // changes none of the remembered values.
  for (const auto& [i, v] : good) last_[i] = v;
  return t;
}

std::optional<Change> Controls::event(uint32_t event, double value, const Readings& r, double now) {
  const Control* c = m_.find_control(event);
  if (c == nullptr) return std::nullopt;
  double to = 0;
  switch (c->action) {
    case Action::Set:
      to = c->value;
      // releases_ is keyed by control, so pressing the same control again moves its release time
      // instead of adding a second release.
      if (c->release_after) releases_[c] = now + *c->release_after;
      break;
    case Action::FromValue:
      to = value * c->scale + c->offset;
      if (c->lo) to = std::clamp(to, *c->lo, *c->hi);
      break;
    case Action::Toggle:
    case Action::Step: {
      // Starts from the value last read, but a value sent to the same property less than
      // answer_time ago takes its place. Two +1 steps within a second from a read of 3 therefore
      // send 4 and then 5, not 4 twice.
      std::optional<double> from = r.last(*c->input);
      const auto s = sent_.find(c->property);
      if (s != sent_.end() && now - s->second.at < answer_time) from = s->second.value;
      if (!from) return std::nullopt;  // nothing read yet: no state to change from
      if (c->action == Action::Toggle) {
        // Only an exact 0 toggles to 1; any other value toggles to 0.
        to = *from == 0 ? 1 : 0;
        break;
      }
      to = *from + c->value;
      if (c->wrap) {
        const double span = *c->hi - *c->lo;
        // Wraps into [lo, hi): with lo 0 and hi 360, 350 + 20 gives fmod(370, 360) = 10. A step of
        // -10 from 5 gives fmod(-5, 360) = -5, which the next line moves up to 355.
        to = std::fmod(to - *c->lo, span);
        to = (to < 0 ? to + span : to) + *c->lo;
      } else {
        to = std::clamp(to, *c->lo, *c->hi);
      }
      break;
    }
  }
  // Every action is recorded under its property, so a toggle shortly after a Set on the same
  // property starts from the Set's value.
  sent_[c->property] = {to, now};
  // A control's fixed text, when it has one, is sent in place of the number.
  return Change{c->property, c->text ? *c->text : format_value(to)};
}

// Sends every release whose time is at or before `now`, records it as sent so later steps start
// from it, and erases it so each release is sent only once.
std::vector<Change> Controls::due(double now) {
  std::vector<Change> out;
  for (auto it = releases_.begin(); it != releases_.end();) {
    if (it->second <= now) {
      out.push_back({it->first->property, format_value(it->first->release_value)});
      sent_[it->first->property] = {it->first->release_value, now};
      it = releases_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

std::string format_value(double v) {
  char buf[32];
  // The default std::to_chars form is the shortest text that reads back as the same double, and it
  // fits well inside 32 bytes.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace feed
