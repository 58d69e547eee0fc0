// What an outside feed means to the panel: which of the feed's values sets which simulator
// variable (with its unit conversion and what to do with a value that cannot be right), and
// which of the panel's key events becomes which property change in the simulator. Read
// from a JSON file (docs/feeds.md); FlightGear's default ships with the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace feed {

// What happens to a value that cannot be shown as it came.
enum class Bad {
  Hold,    // the variable keeps its last good value
  Clamp,   // held to the nearest end of the range (out of range only)
  Ignore,  // the whole packet is dropped
};

// One value of the feed and the variable it sets: variable = value * scale + offset.
struct Input {
  std::string name;             // a FlightGear property, or a plain feed's name
  std::optional<uint32_t> var;  // none: read only as a start-up guard or for the controls
  std::string unit;             // the feed's unit, as written ("" for the variable's own)
  double scale = 1, offset = 0;
  std::optional<double> lo, hi;  // the variable's range, in its own units
  Bad out_of_range = Bad::Clamp;
  Bad not_a_number = Bad::Hold;
};

// A packet whose value `name` is at most `at_most` (or below `below`) is one of the
// simulator's start-up frames: its values mean nothing yet and the packet is dropped.
struct StartUp {
  std::string name;
  std::optional<double> at_most, below;
  bool matches(double v) const { return (at_most && v <= *at_most) || (below && v < *below); }
};

// What a key event of the panel sets in the simulator.
enum class Action {
  Set,        // the property to `value` (or to the text `text`)
  Toggle,     // 1 if the property last read 0, else 0
  Step,       // by `value` from what it last read, wrapped into lo..hi or kept within it
  FromValue,  // to the event's value * scale + offset, kept within lo..hi
};

struct Control {
  uint32_t event = 0;
  std::string property;
  Action action = Action::Set;
  double value = 0;
  std::optional<std::string> text;  // Set: a text property's value (an autopilot mode's name)
  double scale = 1, offset = 0;
  std::optional<double> lo, hi;
  bool wrap = false;
  // Set only: after this many seconds without the event again (a button let go), the
  // property goes back to `release_value` (a starter held while START is held).
  std::optional<double> release_after;
  double release_value = 0;
  std::optional<size_t> input;  // the input that reads `property` back, for Toggle and Step
};

struct Mapping {
  std::string source;         // "flightgear" or "plain": how a packet is laid out
  std::vector<Input> inputs;  // a FlightGear packet's fields, in order
  std::vector<StartUp> startup;
  std::vector<Control> controls;

  const Input* find_input(std::string_view name) const;
  std::optional<size_t> input_index(std::string_view name) const;
  const Control* find_control(uint32_t event) const;
  // The variables the feed supplies.
  std::vector<uint32_t> supplied() const;
};

// Reads a mapping from JSON text; `where` names it in errors. Throws std::runtime_error
// "WHERE: inputs[3] (/engines/engine[0]/egt-degf): ..." for the first mistake.
Mapping parse_mapping(std::string_view text, const std::string& where);
Mapping read_mapping(const std::string& path);
// The mapping the program ships for FlightGear.
Mapping flightgear_mapping();
std::string_view flightgear_mapping_text();
// Every variable of the simulator's list by its own name, in its own units: a plain feed
// without a mapping file.
Mapping plain_mapping();

// The conversion from `unit` to a variable's unit: value * scale + offset. Empty if the two
// do not convert. `fuel_density` is pounds per US gallon.
struct Linear {
  double scale = 1, offset = 0;
};
std::optional<Linear> conversion(std::string_view unit, std::string_view var_unit,
                                 double fuel_density);
// The units a variable's unit converts from, for an error's hint.
std::string units_to(std::string_view var_unit);

// FlightGear's generic protocol file (XML) that sends the mapping's inputs in order.
std::string flightgear_protocol(const Mapping& m);

}  // namespace feed
