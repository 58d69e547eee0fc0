// The simulator variables the panel reads (number, readable name, type, unit and the
// value a fresh host starts with) and the key events it sends, both from the framework's
// one list. Scripts, the systems model and the live page share them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/variables.h"

namespace sim {

struct VarInfo {
  uint32_t id;
  std::string_view name;
  host::VarType type;
  std::string_view unit;
  double initial;
  std::string_view role;
};

// A key event the panel sends: number, readable name, what it asks for.
struct EventInfo {
  uint32_t id;
  std::string_view name;
  std::string_view role;
};

std::span<const VarInfo> catalogue();
std::span<const EventInfo> event_catalogue();
const EventInfo* find_event(uint32_t id);
const VarInfo* find_var(uint32_t id);
const VarInfo* find_var(std::string_view name);

// A variable as a person writes it: a number (0x2BC, or decimal) or a catalogue name.
std::optional<uint32_t> parse_variable(std::string_view text);
// A value: a decimal number (1250, -0.5, 2.5e3), a 0x hexadecimal whole number, nan, inf or
// -inf; nothing else (not "infinity", "-nan" or hexadecimal fractions). Empty when the
// text is none of these; throws std::out_of_range for a number no double holds (1e400,
// or 1e-400, which would silently become 0).
std::optional<double> parse_value(std::string_view text);
// "VARIABLE=VALUE"; throws std::invalid_argument with a one-line reason.
std::pair<uint32_t, double> parse_assignment(std::string_view text);
// A file of VARIABLE=VALUE lines ('#' comments and blank lines allowed, blanks around the
// '='); throws std::runtime_error naming the file and line.
std::vector<std::pair<uint32_t, double>> read_vars_file(const std::string& path);

}  // namespace sim
