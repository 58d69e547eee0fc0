// Every picture of the panel, by module: what the artwork program draws and what each
// module carries as its bitmap resources.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "art/sweep.h"
#include "framework/types.h"

namespace art {

struct Picture {
  int32_t id;  // resource number
  vk4::Size size;
  std::function<void(cairo_t*)> draw;  // onto a transparent canvas of that size
};

struct GaugeArt {
  std::string name;
  std::vector<Picture> pictures;
  std::vector<Sweep> sweeps;      // its needles' travel over its pictures
  std::vector<Part> parts;        // its other moving parts
  std::vector<Readout> readouts;  // its string elements
};

using Catalogue = std::vector<GaugeArt>;

// The face the host draws the panel's readouts in: their modules name "Courier New", which
// the host draws with this metric-compatible free face.
inline constexpr char readout_face[] = "Liberation Mono";

// One function per group of gauges, each adding its modules' pictures.
void add_switches(Catalogue& c);
void add_engine(Catalogue& c);
void add_controls(Catalogue& c);
void add_autopilot(Catalogue& c);

inline Catalogue catalogue() {
  Catalogue c;
  add_switches(c);
  add_engine(c);
  add_controls(c);
  add_autopilot(c);
  return c;
}

}  // namespace art
