// The nine autopilot keys: the master, the five mode buttons, the yaw damper, the wing
// leveler and the blank button. Every working key is one icon of two frames at (0, 0)
// showing its state variable, with one click area over the whole face but its last row
// and column.
#include "tests/reference/reference.h"

namespace ref {

namespace {

// A button whose click reads its state variable (refreshed at pre-update) and sends the
// on or the off event, then its companions.
Gauge button(const char* name, int32_t face, int size, int32_t frames, uint32_t state,
             std::vector<Event> off_state, std::vector<Event> on_state) {
  std::vector<Bitmap> bitmaps = {{frames, size, size}, {frames + 1, size, size}};
  bitmaps.insert(face < 0x1100 ? bitmaps.begin() : bitmaps.end(), Bitmap{face, size, size});
  return {
      name,
      bitmaps,
      {background(face), icon(frames, 2, 0, 0, state)},
      {{0, 0, size - 1, size - 1, kHand, kClick, std::move(off_state), state, std::move(on_state)}},
      {state}};
}

}  // namespace

const std::vector<Gauge> autopilot = {
    button("vk4_autopilot", 0x1700, 20, 0x1800, 0x67, {{0x10100, 0}}, {{0x100FF, 0}}),
    button("vk4_ap_alt", 0x100, 30, 0x1100, 0x6C, {{0x10110, 0}}, {{0x10118, 0}}),
    button("vk4_ap_hdg", 0x100, 30, 0x1200, 0x6A, {{0x1010F, 0}, {0x1011B, 0}, {0x10116, 0}},
           {{0x10117, 0}, {0x1011B, 0}, {0x10116, 0}}),
    button("vk4_ap_nav", 0x100, 30, 0x1100, 0x69, {{0x10113, 0}, {0x10117, 0}},
           {{0x1011B, 0}, {0x10117, 0}}),
    button("vk4_ap_appr", 0x100, 30, 0x1300, 0x70, {{0x1010E, 0}, {0x10117, 0}},
           {{0x10116, 0}, {0x10117, 0}}),
    button("vk4_ap_bc", 0x100, 30, 0x1100, 0x71, {{0x10112, 0}, {0x10117, 0}},
           {{0x1011A, 0}, {0x10117, 0}}),
    button("vk4_wing_leveler", 0x100, 30, 0x1200, 0x68, {{0x10111, 0}}, {{0x10119, 0}}),
    // The yaw damper reads no variable: every click toggles.
    {"vk4_yaw_damper",
     {{0x100, 30, 30}, {0x1100, 30, 30}, {0x1101, 30, 30}},
     {background(0x100), icon(0x1100, 2, 0, 0, 0x72)},
     {{0, 0, 29, 29, kHand, kClick, {{0x10101, 0}}, 0x72, {{0x10101, 0}}}}},
    {"vk4_ap_dummy", {{0x100, 30, 30}}, {background(0x100)}},
};

}  // namespace ref
