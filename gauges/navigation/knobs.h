// The heading and course knobs: a click on the left half steps the setting down by one
// host step, on the right half up. Three repeat while held; the fourth, a second NAV 1
// course knob, takes single clicks and carries a face that turns with the course.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "framework/types.h"

namespace vk4::knobs {

struct Member {
  std::string_view name;
  int32_t background;
  Event down_event;  // the left half
  Event up_event;    // the right half
  uint32_t flags;    // of both halves
  bool face;         // the turning face (a needle) over the background
  bool heading;      // painted as the heading knob (else as a course knob)
};

inline constexpr uint32_t repeat = MOUSE_LEFT_CLICK | MOUSE_REPEAT;

inline constexpr Member members[] = {
    {.name = "vk4_knob_heading",
     .background = 0x1600,
     .down_event = event::heading_bug_down,
     .up_event = event::heading_bug_up,
     .flags = repeat,
     .face = false,
     .heading = true},
    {.name = "vk4_knob_course1",
     .background = 0x1500,
     .down_event = event::nav_1_course_down,
     .up_event = event::nav_1_course_up,
     .flags = repeat,
     .face = false},
    {.name = "vk4_knob_course2",
     .background = 0x1500,
     .down_event = event::nav_2_course_down,
     .up_event = event::nav_2_course_up,
     .flags = repeat,
     .face = false},
    {.name = "vk4_course1_knob",  // a second NAV 1 course knob
     .background = 0x1300,
     .down_event = event::nav_1_course_down,
     .up_event = event::nav_1_course_up,
     .flags = MOUSE_LEFT_CLICK,
     .face = true},
};

inline constexpr Size size = {54, 54};
// Column 28 and row 53 lie in neither half.
inline constexpr PIXBOX left_half = {0, 0, 28, 53};
inline constexpr PIXBOX right_half = {29, 0, 24, 53};

// The turning face: a needle whose two rows lie in one direction, straight below the
// pivot, so 0 to 360 is one whole clockwise turn, one degree of face per degree of course.
inline constexpr int32_t face_bitmap = 0x1400;
inline constexpr Size face_size = {50, 50};
inline constexpr PIXPOINT face_pivot_at = {28, 29};
inline constexpr PIXPOINT face_pivot = {24, 26};
inline constexpr Var face_source = var::nav_1_course;  // degrees
inline constexpr std::array<CalibrationPoint, 2> face_rows = {{{28, 51, 0.0}, {28, 51, 360.0}}};

}  // namespace vk4::knobs
