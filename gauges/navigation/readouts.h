// The digital windows of the navigation panel: the NAV courses in three digits, white
// bold on black, and the altimeter setting unit with its five-digit window and knob.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/types.h"

namespace vk4::readouts {

// The vk4_altset module's name (the build reads it here).
inline constexpr char altset_name[] = "vk4_altset";

// ---- course readouts: one string over a pure black background
struct Course {
  std::string_view name;
  Var source;  // the selected course, degrees
};
inline constexpr Course courses[] = {
    {.name = "vk4_nav1_course", .source = var::nav_1_course},
    {.name = "vk4_nav2_course", .source = var::nav_2_course},
};
inline constexpr Size course_size = {50, 30};
inline constexpr int32_t course_background = 0x1200;
// The box reaches 2 pixels past the right and 6 past the bottom edge of the background.
inline constexpr PIXPOINT course_text_at = {5, 4};
inline constexpr Size course_box = {47, 32};

// ---- the altimeter setting unit
inline constexpr Size altset_size = {200, 100};
inline constexpr int32_t altset_plate = 0x100;
inline constexpr Var altset_source = var::altimeter_setting;  // in the host's units
inline constexpr PIXPOINT altset_text_at = {35, 36};
inline constexpr Size altset_box = {167, 32};
// The knob's halves meet at its centre line; row 47 lies in neither.
inline constexpr PIXBOX altset_up = {135, 8, 53, 39};
inline constexpr PIXBOX altset_down = {134, 48, 56, 33};
inline constexpr Event altset_step_up = event::altimeter_setting_up,
                       altset_step_down = event::altimeter_setting_down;

}  // namespace vk4::readouts
