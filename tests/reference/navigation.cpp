// The seven navigation knobs and readouts: four knobs of two halves each, two course
// windows and the altimeter setting unit.
#include "tests/reference/reference.h"

namespace ref {

namespace {

// A knob: the left half turns its setting down, the right half up.
Gauge knob(const char* name, int32_t face, uint32_t down, uint32_t up, uint32_t flags) {
  return {name,
          {{face, 54, 54}},
          {background(face)},
          {{0, 0, 28, 53, kDown, flags, {{down, 0}}}, {29, 0, 24, 53, kUp, flags, {{up, 0}}}}};
}

Gauge course_readout(const char* name, uint32_t source) {
  return {name, {{0x1200, 50, 30}}, {background(0x1200), string(5, 4, 47, 32, source, 700)}};
}

}  // namespace

const std::vector<Gauge> navigation = [] {
  std::vector<Gauge> g = {
      knob("vk4_knob_heading", 0x1600, 0x10158, 0x10157, kRepeat),
      knob("vk4_knob_course1", 0x1500, 0x1007E, 0x1007F, kRepeat),
      knob("vk4_knob_course2", 0x1500, 0x10080, 0x10081, kRepeat),
      knob("vk4_course1_knob", 0x1300, 0x1007E, 0x1007F, kClick),
      course_readout("vk4_nav1_course", 0x2D),
      course_readout("vk4_nav2_course", 0x36),
      {"vk4_altset",
       {{0x100, 200, 100}},
       {background(0x100), string(35, 36, 167, 32, 0x6D, 500)},
       {{135, 8, 53, 39, kUp, kRepeat, {{0x10164, 0}}},
        {134, 48, 56, 33, kDown, kRepeat, {{0x10165, 0}}}}},
  };
  // The NAV 1 course knob with the face that turns with the course: a full revolution
  // from 0 to 360, both rows straight below the pivot.
  Gauge& turning = g[3];
  turning.bitmaps = {{0x1300, 54, 54}, {0x1400, 50, 50}};
  turning.chain.push_back(needle(0x1400, 28, 29, 24, 26, 0x2D, {{28, 51, 0.0}, {28, 51, 360.0}}));
  return g;
}();

}  // namespace ref
