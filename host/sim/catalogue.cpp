/*
 * Builds the tables of simulator variables and key events at compile time from the framework's
 * definition list, and turns written text into variable numbers and values. parse_assignment
 * builds on parse_variable and parse_value. read_vars_file applies it line by line and turns each
 * failure into an error that names the file and line.
 */
#include "host/sim/catalogue.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host/core/text_file.h"

namespace sim {
namespace {

using host::VarType;

// Each VK4_VAR entry of the definition list expands to one VarInfo initializer, in the list's
// order.
constexpr auto vars = std::to_array<VarInfo>({
#define VK4_VAR(name, number, storage, unit, rest, what) \
  {number, #name, VarType::storage, unit, rest, what},
#include "framework/simulator.def"
});

constexpr auto events = std::to_array<EventInfo>({
#define VK4_EVENT(name, number, effect, what) {number, #name, what},
#include "framework/simulator.def"
});

}  // namespace

std::span<const VarInfo> catalogue() { return vars; }
std::span<const EventInfo> event_catalogue() { return events; }

// This is a linear scan, so with a duplicate number the first entry in list order wins; the other
// finders work the same way.
const EventInfo* find_event(uint32_t id) {
  for (const EventInfo& e : events)
    if (e.id == id) return &e;
  return nullptr;
}

const VarInfo* find_var(uint32_t id) {
  for (const VarInfo& v : vars)
    if (v.id == id) return &v;
  return nullptr;
}

const VarInfo* find_var(std::string_view name) {
  for (const VarInfo& v : vars)
    if (v.name == name) return &v;
  return nullptr;
}

// A catalogue name is tried first. Otherwise the text must start with a digit, so signs and blanks
// are refused, and base 0 lets strtoull read a 0x prefix as hexadecimal: "0x2BC" gives 700.
// Trailing characters, overflow, 0 and values above 32 bits give nullopt.
std::optional<uint32_t> parse_variable(std::string_view text) {
  if (const VarInfo* v = find_var(text)) return v->id;
  const std::string s(text);
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(s.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0' || n == 0 || n > 0xFFFFFFFFull)
    return std::nullopt;
  return static_cast<uint32_t>(n);
}

namespace {
// Whether the text is written as a value may be: [sign] digits [. digits] [e [sign]
// digits], or [sign] 0x hexadecimal digits.
bool value_syntax(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  const auto digits = [&](auto is_digit) {
    const size_t from = i;
    while (i < s.size() && is_digit(static_cast<unsigned char>(s[i]))) ++i;
    return i - from;
  };
  const auto decimal = [](unsigned char c) { return std::isdigit(c) != 0; };
  // A hexadecimal form returns here and must be hex digits to the end: "0x1F" passes, while
  // "0x1.8" and "0x" fail.
  if (s.substr(i, 2) == "0x" || s.substr(i, 2) == "0X") {
    i += 2;
    return digits([](unsigned char c) { return std::isxdigit(c) != 0; }) > 0 && i == s.size();
  }
  size_t mantissa = digits(decimal);
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits(decimal);
  }
  // Digits may sit on either side of the point: ".5" and "5." pass, "." fails. An exponent needs
  // its own digits, so "1e" fails.
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (digits(decimal) == 0) return false;
  }
  return i == s.size();
}
}  // namespace

std::optional<double> parse_value(std::string_view text) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  // The syntax check keeps out forms that strtod itself would accept, such as "infinity",
  // hexadecimal fractions or leading blanks.
  if (!value_syntax(text)) return std::nullopt;
  const std::string s(text);
  errno = 0;
  const double v = std::strtod(s.c_str(), nullptr);
  // Only overflow to infinity or underflow to exactly 0 throws; a tiny value that strtod returns
  // as a nonzero subnormal is kept.
  if (errno == ERANGE && (std::isinf(v) || v == 0))
    throw std::out_of_range(
        "\"" + s + "\" is beyond what a value can hold (" +
        (std::isinf(v) ? "larger than about 1.8e308" : "nearer 0 than about 4.9e-324") + ")");
  return v;
}

std::pair<uint32_t, double> parse_assignment(std::string_view text) {
  // Splits at the first '='; any later '=' stays in the value and fails its syntax.
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos)
    throw std::invalid_argument("\"" + host::printable(text) + "\" is not VARIABLE=VALUE");
  const auto var = parse_variable(text.substr(0, eq));
  if (!var)
    throw std::invalid_argument("\"" + host::printable(text.substr(0, eq)) +
                                "\" is neither a variable number nor a name of the catalogue");
  std::optional<double> value;
  // Turning out_of_range into invalid_argument leaves callers one exception type for every bad
  // assignment.
  try {
    value = parse_value(text.substr(eq + 1));
  } catch (const std::out_of_range& e) {
    throw std::invalid_argument(e.what());
  }
  if (!value)
    throw std::invalid_argument("\"" + host::printable(text.substr(eq + 1)) +
                                "\" is not a number, nan, inf or -inf");
  return {*var, *value};
}

namespace {
std::string trimmed(std::string s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}
}  // namespace

std::vector<std::pair<uint32_t, double>> read_vars_file(const std::string& path) {
  std::istringstream in(host::read_text_file(path, "the variables file"));
  std::vector<std::pair<uint32_t, double>> out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // The comment is cut before trimming, so "  A = 5  # note" becomes "A = 5", then "A=5" below.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trimmed(line);
    if (line.empty()) continue;
    // Blanks may stand around the '=', not inside a name or a value.
    if (const auto eq = line.find('='); eq != std::string::npos)
      line = trimmed(line.substr(0, eq)) + "=" + trimmed(line.substr(eq + 1));
    try {
      out.push_back(parse_assignment(line));
    } catch (const std::invalid_argument& e) {
      // Line numbers start at 1 and count blank and comment lines too.
      throw std::runtime_error(path + ":" + std::to_string(n) + ": " + e.what());
    }
  }
  return out;
}

}  // namespace sim
