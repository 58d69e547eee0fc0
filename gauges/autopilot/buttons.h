// The autopilot panel's push keys, one row per module: the master key, the five hold-mode
// buttons, the wing leveler and the yaw damper. Each lights while its state variable
// reads 1. A two-state key sends its on event while its state (as refreshed at the last
// pre-update) reads exactly 0.0, else its off event, then its companion events in order;
// the yaw damper sends its one toggle event whatever the state.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "framework/types.h"

namespace vk4::buttons {

// The vk4_ap_dummy module's name (the build reads it here).
inline constexpr char blank_name[] = "vk4_ap_dummy";

enum class Kind { TwoState, Toggle };

struct Member {
  std::string_view name;
  std::string_view legend;
  Kind kind;
  Size size;
  int32_t background;
  int32_t icon;  // frame 0 unlit, frame 1 lit
  Var state;     // the icon's source; a two-state key also reads it as its module variable
  Event on;      // a two-state key: sent while the state reads 0; a toggle: its one event
  Event off{};
  std::array<Event, 2> companions{};  // sent after, in order, whatever the state
  int companion_count = 0;
};

inline constexpr Size key_size = {20, 20};     // the master key
inline constexpr Size button_size = {30, 30};  // every other key

// The heading button releases NAV and approach hold; NAV, approach and back course
// release heading hold.
inline constexpr Member members[] = {
    {.name = "vk4_autopilot",
     .legend = "AP",
     .kind = Kind::TwoState,
     .size = key_size,
     .background = 0x1700,
     .icon = 0x1800,
     .state = var::autopilot_master,
     .on = event::autopilot_on,
     .off = event::autopilot_off},
    {.name = "vk4_ap_alt",
     .legend = "ALT",
     .kind = Kind::TwoState,
     .size = button_size,
     .background = 0x100,
     .icon = 0x1100,
     .state = var::altitude_hold,
     .on = event::altitude_hold_on,
     .off = event::altitude_hold_off},
    {.name = "vk4_ap_hdg",
     .legend = "HDG",
     .kind = Kind::TwoState,
     .size = button_size,
     .background = 0x100,
     .icon = 0x1200,
     .state = var::heading_hold,
     .on = event::heading_hold_on,
     .off = event::heading_hold_off,
     .companions = {event::nav_hold_off, event::approach_hold_off},
     .companion_count = 2},
    {.name = "vk4_ap_nav",
     .legend = "NAV",
     .kind = Kind::TwoState,
     .size = button_size,
     .background = 0x100,
     .icon = 0x1100,
     .state = var::nav_hold,
     .on = event::nav_hold_on,
     .off = event::nav_hold_off,
     .companions = {event::heading_hold_off},
     .companion_count = 1},
    {.name = "vk4_ap_appr",
     .legend = "APPR",
     .kind = Kind::TwoState,
     .size = button_size,
     .background = 0x100,
     .icon = 0x1300,
     .state = var::approach_hold,
     .on = event::approach_hold_on,
     .off = event::approach_hold_off,
     .companions = {event::heading_hold_off},
     .companion_count = 1},
    {.name = "vk4_ap_bc",
     .legend = "BC",
     .kind = Kind::TwoState,
     .size = button_size,
     .background = 0x100,
     .icon = 0x1100,
     .state = var::back_course_hold,
     .on = event::back_course_hold_on,
     .off = event::back_course_hold_off,
     .companions = {event::heading_hold_off},
     .companion_count = 1},
    {.name = "vk4_wing_leveler",
     .legend = "LVL",
     .kind = Kind::TwoState,
     .size = button_size,
     .background = 0x100,
     .icon = 0x1200,
     .state = var::wing_leveler,
     .on = event::wing_leveler_on,
     .off = event::wing_leveler_off},
    {.name = "vk4_yaw_damper",
     .legend = "Y/D",
     .kind = Kind::Toggle,
     .size = button_size,
     .background = 0x100,
     .icon = 0x1100,
     .state = var::yaw_damper,
     .on = event::yaw_damper_toggle},
};

// The one area covers all but the last column and row.
constexpr PIXBOX box(Size s) { return {0, 0, s.w - 1, s.h - 1}; }

// The blank button that fills a button position: the buttons' background alone.
inline constexpr int32_t blank_background = 0x100;

}  // namespace vk4::buttons
