/*
 * Reads scenario scripts into commands and runs them against a host and a simulator model.
 * parse_script splits each line into words, marking quoted ones so they never match a keyword;
 * find_verb picks the longest matching entry of the verbs table, and that entry's reader takes the
 * rest of the line through Line's helpers, failing with the path and line. The same table produces
 * language_help. Runner visits each command's Action with an execute overload, traces and drives
 * the host and model, and counts the expectations met; it keeps the last panel layout for
 * rendering, the line that placed each gauge, and how many key events the last event expectation
 * had seen.
 */
#include "host/script/scenario.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "host/core/module_path.h"
#include "host/core/paths.h"
#include "host/core/text_file.h"
#include "host/sim/catalogue.h"

namespace fs = std::filesystem;

namespace script {
namespace {

using json = nlohmann::ordered_json;

// The comparisons of expectations, as written.
constexpr std::pair<std::string_view, Compare> comparisons[] = {
    {"==", Compare::Eq}, {"!=", Compare::Ne}, {"<", Compare::Lt},     {">", Compare::Gt},
    {"<=", Compare::Le}, {">=", Compare::Ge}, {"~=", Compare::Approx}};

// Joins the operators in table order with single spaces: "== != < > <= >= ~=".
std::string comparison_list() {
  std::string out;
  for (const auto& [op, c] : comparisons) out += (out.empty() ? "" : " ") + std::string(op);
  return out;
}

// ---- reading -----------------------------------------------------------------------

struct Line {
  // A reference to the caller's path: a Line must not outlive that string.
  const std::string& path;
  int line_number;
  std::vector<std::string> words;
  std::vector<bool> quoted;
  // The cursor into words: each reader takes words from here onward, and words and quoted stay the
  // same length.
  size_t at = 0;

  [[noreturn]] void fail(const std::string& what) const {
    throw ScriptError(path + ":" + std::to_string(line_number) + ": " + what);
  }
  bool more() const { return at < words.size(); }
  const std::string& peek() const { return words[at]; }
  std::string word(const char* what) {
    if (!more()) fail(std::string("expected ") + what + " at the end of the line");
    return words[at++];
  }
  // A quoted word never counts as a keyword, so "as" written in quotes stays a value.
  bool accept(const char* w) {
    if (more() && words[at] == w && !quoted[at]) return ++at, true;
    return false;
  }
  void end() const {
    if (more()) fail("unexpected \"" + host::printable(words[at]) + "\" after the command");
  }
  double number(const char* what) {
    const std::string w = word(what);
    std::optional<double> v;
    try {
      v = sim::parse_value(w);
    } catch (const std::out_of_range& e) {
      // parse_value throws out_of_range for a number it cannot hold, and that becomes a script
      // failure with its message; a word that is not a number gives an empty optional instead.
      fail(e.what());
    }
    if (!v) fail(std::string("expected ") + what + ", got \"" + host::printable(w) + "\"");
    return *v;
  }
  long long integer(const char* what, long long lo, long long hi) {
    const std::string w = word(what);
    char* end = nullptr;
    // Base 0 takes 0x hex and leading-zero octal, so "010" reads as 8. The empty check is needed
    // because strtoll of "" consumes nothing yet still leaves end on the terminator.
    const long long v = std::strtoll(w.c_str(), &end, 0);
    if (w.empty() || end == nullptr || *end != '\0' || v < lo || v > hi)
      fail(std::string("expected ") + what + ", got \"" + host::printable(w) + "\"");
    return v;
  }
  uint32_t variable() {
    const std::string w = word("a variable (a number such as 0x16C, or a catalogue name)");
    auto v = sim::parse_variable(w);
    if (!v)
      fail("\"" + host::printable(w) +
           "\" is neither a variable number nor a name of the catalogue (gaugehost vars lists "
           "them)");
    return *v;
  }
  uint32_t event() {
    // The lower bound of 1 rejects event 0.
    return static_cast<uint32_t>(integer("a key event number such as 0x102C1", 1, 0xFFFFFFFFll));
  }
  PIXPOINT point() {
    const int x = static_cast<int>(integer("x", -100000, 100000));
    const int y = static_cast<int>(integer("y", -100000, 100000));
    return {x, y};
  }
  // Optional: when the next word is no button name it is left unread and left is used.
  host::Button button() {
    if (accept("left")) return host::Button::Left;
    if (accept("right")) return host::Button::Right;
    if (accept("middle")) return host::Button::Middle;
    return host::Button::Left;
  }
  Compare compare() {
    const std::string what = "a comparison (" + comparison_list() + ")";
    const std::string w = word(what.c_str());
    for (const auto& [op, c] : comparisons)
      if (w == op) return c;
    // fail never returns, so no value is needed after it.
    fail("expected " + what + ", got \"" + host::printable(w) + "\"");
  }
  Comparison comparison() {
    Comparison c;
    c.op = compare();
    c.value = number("a value");
    if (accept("within")) {
      if (c.op != Compare::Approx) fail("\"within\" goes with ~=");
      c.tolerance = number("a tolerance");
      // The negated test also rejects a NaN tolerance, which fails every comparison.
      if (!(c.tolerance >= 0)) fail("a tolerance is not negative");
    }
    return c;
  }
  Pointer pointer() {
    Pointer p;
    p.gauge = word("a gauge");
    p.point = point();
    p.button = button();
    return p;
  }
  // An optional element number before a word that is not a number.
  int element() {
    // A word is read as the element number only when it starts with a digit and is not the last
    // word: "expect frame G 3" reads 3 as the frame, "expect frame G 2 3" reads element 2 and
    // frame 3.
    if (more() && !quoted[at] && !words[at].empty() &&
        std::isdigit(static_cast<unsigned char>(words[at][0])) && at + 1 < words.size())
      return static_cast<int>(integer("an element number", 1, 64));
    return 0;
  }
};

std::vector<std::pair<std::string, bool>> split(const std::string& text, const Line& l) {
  std::vector<std::pair<std::string, bool>> out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Spaces, tabs and carriage returns separate words, which lets files with CRLF ends be read.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string w;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        // Inside quotes a backslash keeps the next character as it is, so "a\"b" reads a"b; a
        // backslash that ends the line stays literal and leaves the quote unclosed.
        if (text[i] == '\\' && i + 1 < text.size()) {
          w += text[i + 1];
          i += 2;
        } else if (text[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          w += text[i++];
        }
      }
      if (!closed) l.fail("a quoted text without its closing quote");
      // The quoted mark travels with the word, so "" gives an empty word that still counts as
      // given.
      out.push_back({w, true});
    } else {
      size_t j = i;
      while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\r' &&
             text[j] != '#')
        ++j;
      out.push_back({text.substr(i, j - i), false});
      i = j;
    }
  }
  return out;
}

// ---- the verbs ---------------------------------------------------------------------

// One command of the language: its words, its syntax and what it does (the language's
// help is made from these), and how its line is read.
struct Verb {
  // The command's own words, separated by single spaces; find_verb compares them one by one with
  // the line's first words.
  std::string_view words;
  std::string_view syntax;
  std::string_view does;
  Action (*read)(Line&);
};

// Reads "hold G 10 20 for 5 repeats" or "hold G 10 20 for 2 s"; the singular "repeat" and
// "seconds" are taken as well.
act::Hold read_hold(Line& l) {
  act::Hold h{l.pointer()};
  if (!l.accept("for")) l.fail("expected \"for N repeats\" or \"for N s\"");
  const double n = l.number("a number of repeats or seconds");
  if (l.accept("repeats") || l.accept("repeat")) {
    if (n < 0 || n > 100000 || n != std::floor(n))
      l.fail("the repeats are a whole number from 0 to 100000");
    h.repeats = static_cast<int>(n);
  } else if (l.accept("s") || l.accept("seconds")) {
    // The negated range test also rejects NaN.
    if (!(n >= 0 && n <= 3600)) l.fail("a hold lasts 0 to 3600 seconds");
    h.seconds = n;
  } else {
    l.fail("expected \"repeats\" or \"s\" after the number");
  }
  return h;
}

act::Step read_step(Line& l) {
  const double n = l.number("a time");
  if (l.accept("frames") || l.accept("frame")) {
    if (n < 0 || n > 1000000 || n != std::floor(n)) l.fail("the frames are a whole number");
    // Frames become seconds at the host's rate, and the count is kept so the step is traced in
    // frames.
    return {n / sim::host_rate, static_cast<int>(n)};
  }
  // The unit is optional: "step 2" means two seconds.
  if (!l.accept("s")) l.accept("seconds");
  if (!(n >= 0 && n <= 36000)) l.fail("a step lasts 0 to 36000 seconds");
  return {n, std::nullopt};
}

act::Render read_render(Line& l) {
  act::Render r;
  r.gauge = l.word("a gauge, or panel");
  r.file = l.word("a PNG file");
  // Options come in any order and may repeat; the last scale given wins.
  while (l.more()) {
    if (l.accept("scale")) {
      r.scale = static_cast<int>(l.integer("a scale from 1 to 16", 1, 16));
    } else if (l.accept("hotspots")) {
      r.hotspots = true;
    } else {
      l.fail("expected \"scale N\" or \"hotspots\", got \"" + host::printable(l.peek()) + "\"");
    }
  }
  return r;
}

act::ExpectEvents read_events(Line& l) {
  act::ExpectEvents e;
  if (!l.more()) l.fail("expected at least one event (or write \"expect no events\")");
  while (l.more()) {
    const std::string w = l.word("an event");
    const size_t eq = w.find('=');
    char* end = nullptr;
    const std::string id_text = w.substr(0, eq);
    // Each word is EVENT or EVENT=VALUE, both in base 0, so "0x102C1=5" is event 0x102C1 with
    // value 5; event 0 and anything over 32 bits are refused.
    const unsigned long long id = std::strtoull(id_text.c_str(), &end, 0);
    if (id_text.empty() || *end != '\0' || id == 0 || id > 0xFFFFFFFFull)
      l.fail("\"" + host::printable(w) + "\" is not EVENT or EVENT=VALUE");
    unsigned long long value = 0;
    if (eq != std::string::npos) {
      const std::string v = w.substr(eq + 1);
      value = std::strtoull(v.c_str(), &end, 0);
      if (v.empty() || *end != '\0' || value > 0xFFFFFFFFull)
        l.fail("\"" + host::printable(w) + "\" is not EVENT or EVENT=VALUE");
    }
    e.events.push_back({static_cast<uint32_t>(id), static_cast<uint32_t>(value)});
  }
  return e;
}

// The table's order is the order of the help; find_verb takes the longest match, so "set named"
// wins over "set" whatever their places here.
const Verb verbs[] = {
    // Placing gauges
    {"panel", "panel FILE", "place every gauge of a layout",
     [](Line& l) -> Action { return act::Panel{l.word("a layout file")}; }},
    {"load", "load MODULE [as NAME] [at X Y]", "place one module",
     [](Line& l) -> Action {
       act::Load c{l.word("a module (a gauge name or a file)")};
       while (l.more()) {
         if (l.accept("as")) {
           c.name = l.word("a name");
         } else if (l.accept("at")) {
           c.at = l.point();
         } else {
           l.fail("expected \"as NAME\" or \"at X Y\", got \"" + host::printable(l.peek()) + "\"");
         }
       }
       return c;
     }},
    {"start", "start [GAUGE]", "pre-install, then pre-initialise, every gauge (or one)",
     [](Line& l) -> Action { return act::Start{l.more() ? l.word("a gauge") : ""}; }},
    {"unload", "unload MODULE", "kill and remove a module's instances, then unload it",
     [](Line& l) -> Action { return act::Unload{l.word("a module")}; }},
    {"reload", "reload MODULE", "unload a module and load it again, its instances in place",
     [](Line& l) -> Action { return act::Reload{l.word("a module")}; }},
    {"service", "service GAUGE CODE [EXTRA]", "one service call with any code and extra word",
     [](Line& l) -> Action {
       act::Service c{l.word("a gauge")};
       // Codes and extra words from INT32_MIN to UINT32_MAX are taken and then cast, so 0xFFFFFFFF
       // becomes code -1 and an extra of -1 becomes 0xFFFFFFFF.
       c.code = static_cast<int32_t>(l.integer("a service code", INT32_MIN, UINT32_MAX));
       if (l.more())
         c.extra = static_cast<uint32_t>(l.integer("an extra word", INT32_MIN, UINT32_MAX));
       return c;
     }},
    // Acting
    {"set", "set VAR [=] VALUE", "set a simulator variable",
     [](Line& l) -> Action {
       act::Set c{l.variable()};
       // The "=" is optional, and only a bare one is skipped.
       l.accept("=");
       c.value = l.number("a value (a number, nan, inf or -inf)");
       return c;
     }},
    {"set named", "set named NAME [=] VALUE", "write a published named variable (32-bit)",
     [](Line& l) -> Action {
       act::SetNamed c{l.word("a name")};
       l.accept("=");
       c.value = static_cast<int32_t>(l.integer("a 32-bit integer", INT32_MIN, INT32_MAX));
       return c;
     }},
    {"event", "event EVENT [VALUE]", "send a key event; the systems model answers it",
     [](Line& l) -> Action {
       act::Event c{l.event()};
       if (l.more()) c.value = static_cast<uint32_t>(l.integer("an event value", 0, 0xFFFFFFFFll));
       return c;
     }},
    {"click", "click GAUGE X Y [BUTTON]", "press and release",
     [](Line& l) -> Action { return act::Click{l.pointer()}; }},
    {"press", "press GAUGE X Y [BUTTON]", "press and keep holding",
     [](Line& l) -> Action { return act::Press{l.pointer()}; }},
    {"release", "release", "release the held button",
     [](Line&) -> Action { return act::Release{}; }},
    {"hold", "hold GAUGE X Y [BUTTON] for N repeats|s",
     "press, N repeats or N seconds of simulated time, release",
     [](Line& l) -> Action { return read_hold(l); }},
    // The host's cycle and time
    {"update", "update", "pre-update every gauge", [](Line&) -> Action { return act::Update{}; }},
    {"draw", "draw", "pre-draw every gauge and evaluate its elements",
     [](Line&) -> Action { return act::Draw{}; }},
    {"step", "step N s|frames", "simulated time: the model moves, gauges update and draw",
     [](Line& l) -> Action { return read_step(l); }},
    // Expecting
    {"expect var", "expect var VAR OP VALUE [within T]", "the variable compares so",
     [](Line& l) -> Action {
       act::ExpectVar c{l.variable()};
       c.is = l.comparison();
       return c;
     }},
    {"expect events", "expect events EVENT[=VALUE] ...",
     "exactly these key events were sent since the last event expectation",
     [](Line& l) -> Action { return read_events(l); }},
    {"expect no events", "expect no events", "no key event was sent since then",
     [](Line&) -> Action { return act::ExpectEvents{}; }},
    {"expect frame", "expect frame GAUGE [ELEMENT] N", "the icon showed frame N",
     [](Line& l) -> Action {
       act::ExpectFrame c{l.word("a gauge")};
       c.element = l.element();
       c.frame = static_cast<int>(l.integer("a frame number", 0, 1000));
       return c;
     }},
    {"expect needle", "expect needle GAUGE [ELEMENT] value|angle OP VALUE [within T]",
     "the needle's value, or its angle in degrees, compares so",
     [](Line& l) -> Action {
       act::ExpectNeedle c{l.word("a gauge")};
       c.element = l.element();
       if (l.accept("angle"))
         c.angle = true;
       else if (!l.accept("value"))
         l.fail("expected \"value\" or \"angle\"");
       c.is = l.comparison();
       return c;
     }},
    {"expect text", "expect text GAUGE [ELEMENT] \"TEXT\"", "the string element read TEXT",
     [](Line& l) -> Action {
       act::ExpectText c{l.word("a gauge")};
       c.element = l.element();
       // The text must be quoted, which is also the only way to write an empty text.
       if (!l.more() || !l.quoted[l.at]) l.fail("expected the text in double quotes");
       c.text = l.word("a text");
       return c;
     }},
    {"expect named", "expect named NAME OP VALUE|absent",
     "the named variable compares so, or no module publishes it",
     [](Line& l) -> Action {
       act::ExpectNamed c{l.word("a name")};
       // "absent" leaves the optional empty, which the runner reads as expecting no such variable.
       if (!l.accept("absent")) c.is = l.comparison();
       return c;
     }},
    // Pictures
    {"render", "render GAUGE|panel FILE [scale N] [hotspots]",
     "draw a gauge, or the panel, as at the last draw, to a PNG",
     [](Line& l) -> Action { return read_render(l); }},
};

// The verb a line starts with: the longest whose words the line's first words are.
const Verb& find_verb(Line& l) {
  const Verb* found = nullptr;
  size_t found_words = 0;
  // Every verb is tried; a quoted line word never matches one of its words.
  for (const Verb& v : verbs) {
    size_t n = 0;
    bool matches = true;
    // The test start <= size lets the last word, which has no space after it, be compared; n ends
    // as the count of words compared, used only when all matched. Example: "set named X 1" matches
    // "set" with 1 word and "set named" with 2, so "set named" is chosen.
    for (size_t start = 0; start <= v.words.size() && matches; ++n) {
      size_t end = v.words.find(' ', start);
      if (end == std::string_view::npos) end = v.words.size();
      matches = l.at + n < l.words.size() && !l.quoted[l.at + n] &&
                l.words[l.at + n] == v.words.substr(start, end - start);
      start = end + 1;
    }
    if (matches && n > found_words) found = &v, found_words = n;
  }
  if (found == nullptr) {
    const std::string first = l.word("a command");
    // A bare "expect" gets the list of expectation kinds; the next word is read only for the
    // message, and a line ending there fails inside word() with the same list.
    if (first == "expect") {
      std::string kinds;
      for (const Verb& v : verbs)
        if (v.words.rfind("expect ", 0) == 0)
          kinds += (kinds.empty() ? "" : ", ") + std::string(v.words.substr(7));
      const std::string what = l.word(("what to expect (" + kinds + ")").c_str());
      l.fail("unknown expectation \"" + host::printable(what) + "\" (" + kinds + ")");
    }
    l.fail("unknown command \"" + host::printable(first) + "\" (see docs/scenarios.md)");
  }
  // Moves past the verb's words, so its reader starts at the first argument.
  l.at += found_words;
  return *found;
}

Command read_line(Line& l) {
  const Verb& v = find_verb(l);
  // verb points into the static table, so it stays valid after the line's text is gone.
  Command c{l.line_number, v.words, v.read(l)};
  // Words left over after the reader's last one are refused rather than ignored.
  l.end();
  return c;
}

// ---- running -----------------------------------------------------------------------

std::string fmt(double v) {
  // A NaN is written "nan", the spelling a script uses for it; other values carry 12 significant
  // digits.
  if (std::isnan(v)) return "nan";
  std::ostringstream o;
  o.precision(12);
  o << v;
  return o.str();
}

std::string hex(uint32_t v) { return Trace::hex(v); }

std::string events_text(const std::vector<host::KeyEvent>& events) {
  // Each event reads as hex id=decimal value; an empty list reads "none".
  if (events.empty()) return "none";
  std::string s;
  for (const auto& e : events)
    s += (s.empty() ? "" : " ") + hex(e.id) + "=" + std::to_string(e.value);
  return s;
}

bool holds(const Comparison& c, double got) {
  const double want = c.value;
  // With NaN wanted, == and ~= hold only for a NaN, != only for a non-NaN, and the orderings never
  // hold.
  if (std::isnan(want))
    return (c.op == Compare::Eq || c.op == Compare::Approx) ? std::isnan(got)
           : c.op == Compare::Ne                            ? !std::isnan(got)
                                                            : false;
  switch (c.op) {
    case Compare::Eq:
      return got == want;
    case Compare::Ne:
      return got != want;
    case Compare::Lt:
      return got < want;
    case Compare::Gt:
      return got > want;
    case Compare::Le:
      return got <= want;
    case Compare::Ge:
      return got >= want;
    case Compare::Approx:
      // An infinite value needs exact equality, since inf - inf is NaN; otherwise ~= 5 within 0.1
      // holds for 5.08 but not for 5.2.
      if (std::isinf(want)) return got == want;
      return std::fabs(got - want) <= c.tolerance;
  }
  return false;
}

// "OP VALUE", as a message says it.
std::string text(const Comparison& c) {
  for (const auto& [op, compare] : comparisons)
    if (compare == c.op) return std::string(op) + " " + fmt(c.value);
  // Only an operator missing from the table gets "?".
  return "? " + fmt(c.value);
}

std::string button_name(host::Button b) {
  return b == host::Button::Left ? "left" : b == host::Button::Right ? "right" : "middle";
}

class Runner {
 public:
  Runner(const Script& s, const RunOptions& o, host::Host& h, sim::Model& m)
      : s_(s), o_(o), host_(h), model_(m), dir_(host::file_path(s.path).parent_path()) {
    // The trace observes the host only while the runner lives: the destructor takes it off again.
    if (o.trace != nullptr) host_.set_observer(o.trace);
  }
  ~Runner() {
    if (o_.trace != nullptr) host_.set_observer(nullptr);
  }

  int run() {
    for (size_t i = 0; i < s_.commands.size(); ++i) {
      const Command& c = s_.commands[i];
      // The callback is given the command's index and the total, before the command runs.
      if (o_.before_command) o_.before_command(c, i, s_.commands.size());
      // Set before running, so fail and trace name the command's own line.
      line_ = c.line;
      try {
        std::visit([this](const auto& action) { execute(action); }, c.action);
      } catch (const ScriptError&) {
        throw;
      } catch (const std::exception& e) {
        fail(e.what());
      }
    }
    // The count of expectations met; the first failed one throws, so a return means all were met.
    return met_;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw ScriptError(s_.path + ":" + std::to_string(line_) + ": " + what);
  }
  void trace(const char* op, json fields = json::object()) {
    if (o_.trace != nullptr) o_.trace->op(line_, op, std::move(fields));
  }
  std::string relative(const std::string& p) const {
    // Absolute paths, or a script with no folder, are left alone; otherwise "b.json" in a script
    // at "tests/a.scn" becomes "tests/b.json".
    if (host::file_path(p).is_absolute() || dir_.empty()) return p;
    return host::utf8(dir_ / host::file_path(p));
  }
  // A module as a script names it: a bare gauge name goes through the module path, a path
  // is taken relative to the script's folder.
  std::string module_file(const std::string& m) const {
    return host::resolve_module(host::is_module_path(m) ? relative(m) : m, o_.module_path);
  }
  host::Instance& gauge(const std::string& name) {
    if (host::Instance* i = host_.find(name)) return *i;
    std::string placed;
    for (const auto& i : host_.instances()) placed += (placed.empty() ? "" : ", ") + i->name();
    fail("no gauge named " + name + " (placed: " + (placed.empty() ? "none" : placed) + ")");
  }
  // A number above 0 picks that element, counting from 1, and checks its kind; 0 needs exactly one
  // element of the kind. No elements at all means the gauge was never drawn.
  const host::ElementState& element(host::Instance& g, int number, uint32_t kind,
                                    const char* kind_name) {
    const auto& els = g.elements();
    if (els.empty()) fail(g.name() + " has not been drawn yet (draw or step first)");
    if (number > 0) {
      if (static_cast<size_t>(number) > els.size())
        fail(g.name() + " has " + std::to_string(els.size()) + " elements, not " +
             std::to_string(number));
      const host::ElementState& e = els[number - 1];
      if (e.kind != kind)
        fail(g.name() + " element " + std::to_string(number) + " is not " + kind_name);
      return e;
    }
    const host::ElementState* found = nullptr;
    for (const auto& e : els)
      if (e.kind == kind) {
        if (found != nullptr)
          fail(g.name() + " has more than one " + kind_name + ": name its element number");
        found = &e;
      }
    if (found == nullptr) fail(g.name() + " has no " + kind_name);
    return *found;
  }
  void expect(bool ok, const std::string& what) {
    if (!ok) fail(what);
    ++met_;
  }
  void place(const std::string& module, PIXPOINT at, const std::string& name) {
    // Only a given name is checked here; the message names the line that placed the clashing gauge
    // when the runner knows it.
    if (!name.empty() && host_.find(name) != nullptr) {
      const auto by = placed_by_.find(name);
      fail("a gauge named " + name + " is already placed" +
           (by != placed_by_.end() ? " (line " + std::to_string(by->second) + ")" : ""));
    }
    host::Instance& i = host_.place(host_.load(module_file(module)), at, name);
    // Recorded under the name the instance ended up with, so later clashes can name this line.
    placed_by_[i.name()] = line_;
    trace("place", {{"gauge", i.name()}, {"module", i.module().name()}, {"at", {at.x, at.y}}});
  }
  host::Module& module(const std::string& m) {
    // A name is looked for first among instances' module and gauge names, then by resolved file
    // among loaded modules, which also finds a module with no instances.
    for (const auto& i : host_.instances())
      if (i->module().name() == m || i->name() == m) return i->module();
    const std::string file = module_file(m);
    for (const auto& mod : host_.modules())
      if (mod->path() == file) return *mod;
    fail("no module " + m + " is loaded");
  }

  // One overload for each command of the language: std::visit fails to compile when a
  // command has none.
  void execute(const act::Panel& c) {
    // Kept so that a later render of the panel draws this layout's backdrop.
    layout_ = host::read_layout(relative(c.layout));
    for (host::Instance* i : host::place_layout(host_, layout_, o_.module_path)) {
      placed_by_[i->name()] = line_;
      trace("place", {{"gauge", i->name()},
                      {"module", i->module().name()},
                      {"at", {i->position().x, i->position().y}}});
    }
  }
  void execute(const act::Load& c) { place(c.module, c.at, c.name); }
  void execute(const act::Start& c) {
    // Every gauge is pre-installed before any is pre-initialised, not one gauge at a time.
    for (const auto& i : host_.instances())
      if (c.gauge.empty() || i->name() == c.gauge) i->install();
    for (const auto& i : host_.instances())
      if (c.gauge.empty() || i->name() == c.gauge) i->initialise();
    // Called only so that a named gauge that matched nothing still fails with the list of placed
    // gauges.
    if (!c.gauge.empty()) gauge(c.gauge);
  }
  void execute(const act::Unload& c) { unload(c.module, "unload"); }
  void execute(const act::Reload& c) {
    struct Placed {
      std::string name;
      PIXPOINT at;
    };
    // Names and positions are copied before unloading, which removes the instances; the path is
    // copied too, because m cannot be used after the unload.
    std::vector<Placed> placed;
    host::Module& m = module(c.module);
    for (const auto& i : host_.instances())
      if (&i->module() == &m) placed.push_back({i->name(), i->position()});
    const std::string path = m.path();
    unload(c.module, "reload");
    for (const Placed& p : placed) host_.place(host_.load(path), p.at, p.name);
  }
  void execute(const act::Service& c) { gauge(c.gauge).service(c.code, c.extra); }
  void execute(const act::Set& c) {
    trace("set", {{"var", hex(c.var)}, {"value", Trace::number(c.value)}});
    host_.variables().set(c.var, c.value);
  }
  void execute(const act::SetNamed& c) {
    const host::Host::Named* n = host_.named(c.name);
    if (n == nullptr) fail("no named variable \"" + c.name + "\" is published");
    // The published storage is written as a 32-bit integer.
    trace("set named", {{"name", c.name}, {"value", c.value}});
    *static_cast<int32_t*>(n->storage) = c.value;
  }
  void execute(const act::Event& c) {
    trace("event", {{"event", hex(c.event)}, {"value", c.value}});
    host_.trigger_key_event(c.event, c.value);
  }
  void execute(const act::Click& c) { host_.click(pointer("click", c), c.point, c.button); }
  void execute(const act::Press& c) { host_.press(pointer("press", c), c.point, c.button); }
  void execute(const act::Release&) {
    trace("release");
    host_.release();
  }
  void execute(const act::Hold& c) {
    host::Instance& g = gauge(c.gauge);
    trace("hold",
          {{"gauge", g.name()},
           {"x", c.point.x},
           {"y", c.point.y},
           {"button", button_name(c.button)},
           c.seconds ? json{"seconds", Trace::number(*c.seconds)} : json{"repeats", c.repeats}});
    host_.press(g, c.point, c.button);
    // With seconds, the button stays pressed while simulated time runs; with repeats, the loop
    // also stops as soon as repeat() returns false. The button is released afterwards in both
    // cases.
    if (c.seconds) {
      step(*c.seconds);
    } else {
      for (int i = 0; i < c.repeats && host_.repeat(); ++i) {
      }
    }
    host_.release();
  }
  void execute(const act::Update&) {
    trace("update");
    host_.update();
  }
  void execute(const act::Draw&) {
    trace("draw");
    host_.draw();
  }
  void execute(const act::Step& c) {
    trace("step",
          c.frames ? json{{"frames", *c.frames}} : json{{"seconds", Trace::number(c.seconds)}});
    step(c.seconds);
  }
  void execute(const act::Render& c) {
    // Without a renderer the command is skipped with a warning, not failed, so scripts still run
    // in a build without one.
    if (!o_.render) {
      std::fprintf(stderr, "%s:%d: render skipped: this gaugehost has no renderer\n",
                   s_.path.c_str(), line_);
      return;
    }
    std::string file = c.file;
    // A relative output file is taken from out_dir when one is given, not from the script's
    // folder.
    if (!host::file_path(file).is_absolute() && !o_.out_dir.empty())
      file = host::utf8(host::file_path(o_.out_dir) / host::file_path(file));
    // A null gauge asks the renderer for the whole panel.
    const host::Instance* g = c.gauge == "panel" ? nullptr : &gauge(c.gauge);
    if (g != nullptr && g->elements().empty())
      fail(g->name() + " has not been drawn yet (draw or step first)");
    o_.render(host_, g, layout_, file, c.scale, c.hotspots);
  }
  void execute(const act::ExpectVar& c) {
    const double got = host_.variables().get(c.var);
    expect(holds(c.is, got),
           "expected variable " + hex(c.var) + " " + text(c.is) + ", it is " + fmt(got));
  }
  void execute(const act::ExpectEvents& c) {
    const auto& all = host_.events();
    // Only events sent since the last event expectation are compared: with 5 sent and 3 seen
    // before, the last 2 are. The min keeps the start in range if the host's list is shorter than
    // seen_.
    const std::vector<host::KeyEvent> got(
        all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    expect(got == c.events,
           "expected events " + events_text(c.events) + ", got " + events_text(got));
  }
  void execute(const act::ExpectFrame& c) {
    host::Instance& g = gauge(c.gauge);
    const auto& e = element(g, c.element, ELEMENT_KIND_ICON, "an icon");
    expect(e.frame == c.frame, "expected " + g.name() + " to show frame " +
                                   std::to_string(c.frame) + ", it shows frame " +
                                   std::to_string(e.frame) + " (value " + fmt(e.value) + ")");
  }
  void execute(const act::ExpectNeedle& c) {
    host::Instance& g = gauge(c.gauge);
    const auto& e = element(g, c.element, ELEMENT_KIND_NEEDLE, "a needle");
    const double got = c.angle ? e.degrees : e.value;
    expect(holds(c.is, got), std::string("expected ") + g.name() + " needle " +
                                 (c.angle ? "angle " : "value ") + text(c.is) + ", it is " +
                                 fmt(got));
  }
  void execute(const act::ExpectText& c) {
    host::Instance& g = gauge(c.gauge);
    const auto& e = element(g, c.element, ELEMENT_KIND_STRING, "a string");
    expect(e.text == c.text,
           "expected " + g.name() + " to read \"" + c.text + "\", it reads \"" + e.text + "\"");
  }
  void execute(const act::ExpectNamed& c) {
    const host::Host::Named* n = host_.named(c.name);
    if (!c.is) {
      expect(n == nullptr, "expected no named variable \"" + c.name + "\", it is published");
      return;
    }
    const std::string what = "expected named variable \"" + c.name + "\" " + text(*c.is);
    if (n == nullptr) fail(what + ", it is not published");
    // The storage is read as a 32-bit integer and compared as a double.
    const double got = *static_cast<const int32_t*>(n->storage);
    expect(holds(*c.is, got), what + ", it is " + fmt(got));
  }

  // A click or press: traced with the gauge it reaches.
  host::Instance& pointer(const char* verb, const Pointer& p) {
    host::Instance& g = gauge(p.gauge);
    trace(verb, {{"gauge", g.name()},
                 {"x", p.point.x},
                 {"y", p.point.y},
                 {"button", button_name(p.button)}});
    return g;
  }
  void unload(const std::string& name, const char* verb) {
    host::Module& m = module(name);
    // Traced before the host unloads the module, while its name can still be read.
    trace(verb, {{"module", m.name()}});
    host_.unload(m);
  }

  void step(double seconds) {
    // A step callback in the options stands in for the model's own step.
    if (o_.step)
      o_.step(seconds);
    else
      model_.step(seconds);
  }

  // References to the caller's objects: a Runner must not outlive them, which is why run_script
  // uses it only as a temporary.
  const Script& s_;
  const RunOptions& o_;
  host::Host& host_;
  sim::Model& model_;
  fs::path dir_;
  host::Layout layout_;
  int line_ = 0;
  int met_ = 0;
  size_t seen_ = 0;
  std::map<std::string, int> placed_by_;  // the line that placed each gauge
};

}  // namespace

Script parse_script(const std::string& text, const std::string& path) {
  Script s;
  s.path = path;
  std::istringstream in(text);
  std::string raw;
  // Lines are counted from 1, and blank and comment-only lines still count, so messages name the
  // file's own lines; the first bad line throws and no partial script is returned.
  for (int n = 1; std::getline(in, raw); ++n) {
    Line l{path, n, {}, {}};
    for (auto& [w, q] : split(raw, l)) {
      l.words.push_back(w);
      l.quoted.push_back(q);
    }
    if (l.words.empty()) continue;
    s.commands.push_back(read_line(l));
  }
  return s;
}

std::string language_help() {
  std::string out;
  // One entry per verb, in table order, with its syntax and then its description indented below.
  for (const Verb& v : verbs)
    out += "  " + std::string(v.syntax) + "\n      " + std::string(v.does) + "\n";
  return out + "OP is one of " + comparison_list() +
         " (~= within T, by default 0.000001); BUTTON is left\n(the default), right or middle.";
}

Script read_script(const std::string& path) {
  std::string text;
  try {
    text = host::read_text_file(path, "the script");
  } catch (const std::runtime_error& e) {
    // A failed read becomes a ScriptError, so callers catch one type for both reading and parsing.
    throw ScriptError(e.what());
  }
  return parse_script(text, path);
}

int run_script(const Script& s, const RunOptions& o, host::Host& h, sim::Model& m) {
  return Runner(s, o, h, m).run();
}

int run_script(const Script& s, const RunOptions& o) {
  host::Host h;
  // A fresh host and a model built on it, for one run of the script.
  sim::Model m(h);
  return run_script(s, o, h, m);
}

}  // namespace script
