// What a feed takes from outside, on arbitrary bytes: a mapping file's text (a mapping or
// one error), and datagrams through FlightGear's mapping and a plain one, with the panel's
// key events after each. Every value that reaches a variable is a number within the
// input's range when it has one; nothing crashes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "host/feed/reading.h"

namespace {

void take_all(const feed::Mapping& m, std::string_view data) {
  feed::Readings r(m);
  feed::Controls c(m);
  double now = 0;
  for (const feed::Packet& p : feed::read_packets(m, data)) {
    const feed::Taken t = r.take(p);
    for (const auto& [var, value] : t.sets) {
      if (!std::isfinite(value)) __builtin_trap();
      for (const feed::Input& in : m.inputs)
        if (in.var == var && in.lo && (value < *in.lo || value > *in.hi)) __builtin_trap();
    }
    for (const feed::Control& k : m.controls)
      c.event(k.event, static_cast<double>(data.size()), r, now += 0.1);
    c.due(now + 60);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const feed::Mapping flightgear = feed::flightgear_mapping();
  static const feed::Mapping plain = feed::plain_mapping();
  switch (data[0] % 3) {
    case 0:
      try {
        const feed::Mapping m = feed::parse_mapping(text, "fuzz.json");
        take_all(m, "1,2,3\nengine_1_rpm=5");
      } catch (const std::runtime_error&) {
      }
      break;
    case 1:
      take_all(flightgear, text);
      break;
    default:
      take_all(plain, text);
  }
  return 0;
}
