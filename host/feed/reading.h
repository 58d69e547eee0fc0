// A feed's packets read into values, and the values into the panel's variables by the
// mapping's rules; the panel's key events into the property changes that go back. Plain
// code without sockets or clocks (the caller gives the time), so that every rule is tested
// on its own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/feed/mapping.h"

namespace feed {

// Datagrams above this are refused whole: a packet of the mappings we ship is under 1 KiB.
inline constexpr size_t largest_packet = 8192;

// One packet's values: each input's index with the value it came with (NaN for a text that
// is not a number). `error` is set when the packet could not be read at all.
struct Packet {
  std::vector<std::pair<size_t, double>> values;
  size_t unknown = 0;  // names the mapping does not read (a plain feed's)
  std::string error;
};

// A datagram as packets: FlightGear's lines of comma-separated values in the mapping's
// order; a plain feed's lines of NAME=VALUE, or one JSON object of names and numbers.
std::vector<Packet> read_packets(const Mapping& m, std::string_view datagram);

// What became of a packet.
struct Taken {
  enum class Kind { Applied, StartUp, Ignored, Malformed } kind = Kind::Applied;
  std::vector<std::pair<uint32_t, double>> sets;  // variable, value in its units
  size_t held = 0, clamped = 0;
  std::string why;  // for Ignored and Malformed
};

// The values last read, by input: what holds, and where the controls start from.
class Readings {
 public:
  explicit Readings(const Mapping& m) : m_(m), last_(m.inputs.size()) {}
  Taken take(const Packet& p);
  // The value of input `i` as last read (in the feed's units), if any packet gave one.
  std::optional<double> last(size_t i) const { return last_[i]; }

 private:
  const Mapping& m_;
  std::vector<std::optional<double>> last_;
};

// A property to set in the simulator.
struct Change {
  std::string property;
  std::string value;  // as the simulator is sent it
};

// The panel's key events as property changes. A toggle or a step starts from the value last
// read, or from the value last sent while the simulator may not have answered it yet (a knob
// turned faster than packets arrive).
class Controls {
 public:
  explicit Controls(const Mapping& m) : m_(m) {}
  // The change an event asks for at time `now` (seconds), if the mapping has one for it and
  // there is a value to start from.
  std::optional<Change> event(uint32_t event, double value, const Readings& r, double now);
  // Changes due by `now`: buttons let go (a Set's release).
  std::vector<Change> due(double now);
  // How long a sent value stands for the simulator's before a packet shows it.
  static constexpr double answer_time = 1.0;

 private:
  struct Sent {
    double value;
    double at;
  };
  const Mapping& m_;
  std::map<std::string, Sent> sent_;
  std::map<const Control*, double> releases_;  // control, when its release is due
};

// A number as the simulator is sent it: shortest round-trip text, no locale.
std::string format_value(double v);

}  // namespace feed
