// The ten toggle switches of the electrical and lighting row: one table, one row per
// module. The gauge (switches.cpp) and its artwork are built from these rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/types.h"

namespace vk4::switches {

struct Member {
  std::string_view name;    // module and gauge name
  std::string_view legend;  // along the top of the background
  int32_t background;       // resource number of the background
  Size size;                // of the background, and so of the gauge
  PIXPOINT lever_at;        // where the lever icon sits
  Var state;                // the lever shows it: 0 off, 1 on
  PIXBOX box;               // the one click area
  Event toggle;             // sent with value 0 by a click
};

// The two lever frames, the same pictures in every switch: down (off) and up (on).
inline constexpr int32_t lever_bitmap = 0x1100;
inline constexpr Size lever_size = {30, 50};

// The wide switches carry their lever 5 pixels in; the narrow ones at the left edge.
inline constexpr Size wide = {40, 50}, narrow = {30, 50};

inline constexpr Member members[] = {
    {.name = "vk4_battery",
     .legend = "BATT",
     .background = 0x1300,
     .size = wide,
     .lever_at = {5, 0},
     .state = var::battery_master,
     .box = {0, 0, 39, 48},
     .toggle = event::battery_master_toggle},
    {.name = "vk4_lgen",
     .legend = "L GEN",
     .background = 0x1500,
     .size = wide,
     .lever_at = {5, 0},
     .state = var::generator_1,
     .box = {0, 0, 39, 49},
     .toggle = event::generator_1_toggle},
    {.name = "vk4_rgen",
     .legend = "R GEN",
     .background = 0x1600,
     .size = wide,
     .lever_at = {5, 0},
     .state = var::generator_2,
     .box = {0, 0, 39, 49},
     .toggle = event::generator_2_toggle},
    {.name = "vk4_avionics",
     .legend = "AVION",
     .background = 0x1700,
     .size = wide,
     .lever_at = {5, 0},
     .state = var::avionics_master,
     .box = {0, 0, 39, 49},
     .toggle = event::avionics_master_toggle},
    {.name = "vk4_deice",
     .legend = "DEICE",
     .background = 0x1200,
     .size = wide,
     .lever_at = {5, 0},
     .state = var::deice,
     .box = {0, 0, 39, 48},
     .toggle = event::deice_toggle},
    {.name = "vk4_pitotheat",
     .legend = "PITOT",
     .background = 0x100,
     .size = wide,
     .lever_at = {5, 0},
     .state = var::pitot_heat,
     .box = {0, 0, 39, 48},
     .toggle = event::pitot_heat_toggle},
    {.name = "vk4_navlight",
     .legend = "NAV",
     .background = 0x100,
     .size = narrow,
     .lever_at = {0, 0},
     .state = var::nav_lights,
     .box = {0, 9, 29, 40},
     .toggle = event::nav_lights_toggle},
    {.name = "vk4_bcnlight",
     .legend = "BCN",
     .background = 0x1200,
     .size = narrow,
     .lever_at = {0, 0},
     .state = var::beacon_light,
     .box = {0, 9, 29, 40},
     .toggle = event::beacon_light_toggle},
    {.name = "vk4_strobelight",
     .legend = "STR",
     .background = 0x1200,
     .size = narrow,
     .lever_at = {0, 0},
     .state = var::strobe_lights,
     .box = {0, 8, 29, 41},
     .toggle = event::strobe_lights_toggle},
    {.name = "vk4_landlight",
     .legend = "LAND",
     .background = 0x100,
     .size = narrow,
     .lever_at = {0, 0},
     .state = var::landing_lights,
     .box = {0, 8, 29, 41},
     .toggle = event::landing_lights_toggle},
};

}  // namespace vk4::switches
