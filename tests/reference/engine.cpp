// The fourteen engine instruments: RPM, turbine temperature, PSI, oil, fuel flow and
// fuel quantity. Display only: no mouse areas, no module variables.
#include "tests/reference/reference.h"

namespace ref {

namespace {

// Each needle row is a point (x, y) on the background and the value the needle shows there; the
// RPM needle runs from 0 at (82, 140) to 20 at (134, 107).
Gauge rpm(const char* name, uint32_t source) {
  return {name,
          {{0x100, 167, 163}, {0x1100, 70, 7}},
          {background(0x100),
           needle(0x1100, 82, 80, 13, 3, source, {{82, 140, 0.0}, {134, 107, 20.0}})}};
}

Gauge tgt(const char* name, int32_t face, int face_w, uint32_t source) {
  std::vector<Bitmap> bitmaps = {{0x1100, 70, 7}};
  // Keeps bitmaps ascending, as Gauge::bitmaps requires: face 0x100 gives {0x100, 0x1100}, and
  // face 0x1200 gives {0x1100, 0x1200}.
  bitmaps.insert(face < 0x1100 ? bitmaps.begin() : bitmaps.end(), Bitmap{face, face_w, 163});
  return {
      name,
      bitmaps,
      {background(face), needle(0x1100, 84, 81, 14, 3, source,
                                {{98, 29, 2.0}, {137, 80, 7.0}, {83, 132, 9.0}, {36, 104, 13.0}})}};
}

Gauge psi(const char* name, uint32_t source) {
  return {name,
          {{0x100, 159, 157}, {0x1100, 70, 7}},
          {background(0x100),
           needle(0x1100, 78, 76, 13, 3, source, {{64, 140, 0.0}, {105, 141, 600.0}})}};
}

// Only the needle's pivot x differs from the other needles (0), and the optional readout shows the
// same source as text.
Gauge fuelflow(const char* name, uint32_t source, bool readout) {
  Gauge g{name,
          {{0x100, 240, 237}, {0x1100, 90, 7}},
          {background(0x100),
           needle(0x1100, 120, 116, 0, 3, source, {{201, 67, 0.0}, {37, 67, 11.0}})}};
  // Appended after the needle, because the chain lists the root first and each element has one
  // child.
  if (readout) g.chain.push_back(string(94, 42, 148, 36, source, 500));
  return g;
}

}  // namespace

// The TGT and ITT pairs share sources 0x277 and 0x28A and differ only in face id and width;
// vk4_fuelflow reads 0x27E like vk4_fuelflow1 but has no readout.
const std::vector<Gauge> engine = {
    rpm("vk4_rpm1", 0x2BC),
    rpm("vk4_rpm2", 0x2C4),
    tgt("vk4_tgt1", 0x100, 167, 0x277),
    tgt("vk4_tgt2", 0x100, 167, 0x28A),
    tgt("vk4_itt1", 0x1200, 165, 0x277),
    tgt("vk4_itt2", 0x1200, 165, 0x28A),
    psi("vk4_psi1", 0x275),
    psi("vk4_psi2", 0x288),
    {"vk4_oilpress",
     {{0x100, 147, 173}, {0x1100, 35, 7}, {0x1200, 35, 7}},
     {background(0x100),
      needle(0x1100, 23, 86, 0, 3, 0x232, {{24, 44, 40.0}, {59, 86, 20.0}, {23, 131, 0.0}}),
      needle(0x1200, 124, 87, 0, 3, 0x23C, {{122, 132, 0.0}, {83, 86, 20.0}, {123, 45, 40.0}})}},
    {"vk4_oiltemp",
     {{0x100, 147, 173}, {0x1200, 35, 7}, {0x1300, 35, 7}},
     {background(0x100), needle(0x1200, 24, 87, 1, 3, 0x231, {{47, 43, 150.0}, {48, 130, -50.0}}),
      needle(0x1300, 121, 88, 0, 3, 0x23B, {{97, 131, -50.0}, {98, 42, 150.0}})}},
    fuelflow("vk4_fuelflow1", 0x27E, true),
    fuelflow("vk4_fuelflow2", 0x291, true),
    fuelflow("vk4_fuelflow", 0x27E, false),
    {"vk4_fuel", {{0x100, 167, 163}}, {background(0x100), string(58, 85, 111, 28, 0x317, 500)}},
};

}  // namespace ref
