// What a gauge's tables are written in: sizes, points and boxes, calibration rows, the
// simulator's variables and events, cursors and mouse flags. A gauge's header and its
// artwork include this alone; the builders and the service routine are in gauge.h.
#pragma once

#include <cstdint>

#include "framework/host_interface.h"
#include "framework/simulator.h"

namespace vk4 {

struct Size {
  int32_t w;
  int32_t h;
};

// A calibration row as a gauge and its artwork share it: a pixel of the background in
// the direction the needle points for the value.
struct CalibrationPoint {
  int32_t x;
  int32_t y;
  double value;
};

}  // namespace vk4
