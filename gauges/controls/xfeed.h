// The fuel crossfeed selector: a rotary knob, LEFT, OFF and RIGHT, legend "FUEL XFEED".
#pragma once

#include <cstdint>

#include "framework/types.h"

namespace vk4::xfeed {

// The module's name (the build reads it here).
inline constexpr char name[] = "vk4_xfeed";

inline constexpr Size size = {100, 60};
inline constexpr int32_t face_bitmap = 0x1800;
inline constexpr int32_t knob_bitmap = 0x1200;  // frames: 0 OFF (up), 1 LEFT, 2 RIGHT
inline constexpr int32_t knob_frames = 3;
inline constexpr Size knob_size = {32, 50};
inline constexpr PIXPOINT knob_at = {34, 0};
inline constexpr Var state = var::crossfeed;  // an integer variable: 0 OFF, 1 LEFT, 2 RIGHT

struct Position {
  PIXBOX box;  // over the position's legend
  Event event;
  bool past_edge = false;  // the box reaches past the gauge's edge
};
// The RIGHT box reaches 7 columns past the right edge of the background.
inline constexpr Position left = {.box = {3, 2, 32, 57}, .event = event::crossfeed_left};
inline constexpr Position off = {.box = {36, 0, 28, 48}, .event = event::crossfeed_off};
inline constexpr Position right = {
    .box = {66, 0, 41, 54}, .event = event::crossfeed_right, .past_edge = true};

}  // namespace vk4::xfeed
