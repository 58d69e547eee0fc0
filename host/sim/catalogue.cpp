#include "host/sim/catalogue.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace sim {
namespace {

using host::VarType;

constexpr auto vars = std::to_array<VarInfo>({
#define VK4_VAR(name, number, storage, unit, rest, what) \
  {number, #name, VarType::storage, unit, rest, what},
#include "framework/simulator.def"
});

constexpr auto events = std::to_array<EventInfo>({
#define VK4_EVENT(name, number, what) {number, #name, what},
#include "framework/simulator.def"
});

}  // namespace

std::span<const VarInfo> catalogue() { return vars; }
std::span<const EventInfo> event_catalogue() { return events; }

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

std::optional<double> parse_value(std::string_view text) {
  const std::string s(text);
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return v;
}

std::pair<uint32_t, double> parse_assignment(std::string_view text) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos)
    throw std::invalid_argument("\"" + std::string(text) + "\" is not VARIABLE=VALUE");
  const auto var = parse_variable(text.substr(0, eq));
  if (!var)
    throw std::invalid_argument("\"" + std::string(text.substr(0, eq)) +
                                "\" is neither a variable number nor a name of the catalogue");
  const auto value = parse_value(text.substr(eq + 1));
  if (!value)
    throw std::invalid_argument("\"" + std::string(text.substr(eq + 1)) + "\" is not a number");
  return {*var, *value};
}

}  // namespace sim
