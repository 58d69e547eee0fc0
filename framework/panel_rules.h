// The rules of the panel that every gauge keeps, written once with their words: the
// framework's compile-time builders stop the build on a table that breaks one, and the
// host's validator reports a module that does, both with the rule's words.
//
// Each require_* check throws its rule's words (a string literal) when a value breaks it.
// In a builder, run while compiling, the throw stops the build and the compiler's error
// shows the throwing line, and with it the words; the validator runs the same check on
// what a module holds and reports the words it catches.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/host_interface.h"

namespace vk4::rules {

// Bitmaps: a background is 0x100 or of the element range; every other element's
// bitmap is a multiple of 0x100 from 0x1100 to 0x2000.
constexpr bool is_element_bitmap(int32_t id) {
  return id % 0x100 == 0 && id >= 0x1100 && id <= 0x2000;
}
constexpr bool is_background_bitmap(int32_t id) { return id == 0x100 || is_element_bitmap(id); }

// An icon has 2 to 6 frames; a needle 2 to 5 calibration rows.
inline constexpr int32_t min_frames = 2, max_frames = 6;
constexpr bool is_frame_count(int32_t n) { return n >= min_frames && n <= max_frames; }
inline constexpr int32_t min_rows = 2, max_rows = 5;
constexpr bool is_row_count(int32_t n) { return n >= min_rows && n <= max_rows; }

// Strings: white on black in Courier New, weight 500 or 700, character set 1.
inline constexpr std::string_view font = "Courier New";
constexpr bool is_font_weight(int32_t w) { return w == 500 || w == 700; }
inline constexpr uint32_t foreground = 0xFFFFFF, background = 0x000000, highlight = 0x000000;
inline constexpr uint32_t charset = 1;
inline constexpr uint32_t text_options[2] = {0, 0x4240};

// A child mouse area shows the up arrow, the down arrow or the hand, and answers the
// left button, with or without repeat.
constexpr bool is_child_cursor(int32_t c) {
  return c == CURSOR_UP_ARROW || c == CURSOR_DOWN_ARROW || c == CURSOR_HAND;
}
constexpr bool is_child_flags(uint32_t f) {
  return f == MOUSE_LEFT_CLICK || f == (MOUSE_LEFT_CLICK | MOUSE_REPEAT);
}

// A box is never empty and starts on the gauge; two child boxes never overlap.
constexpr bool starts_on(const PIXBOX& b, int32_t w, int32_t h) {
  return b.x >= 0 && b.y >= 0 && b.x < w && b.y < h;
}
constexpr bool lies_within(const PIXBOX& b, int32_t w, int32_t h) {
  return starts_on(b, w, h) && b.x + b.w <= w && b.y + b.h <= h;
}
constexpr bool overlap(const PIXBOX& a, const PIXBOX& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// ---- the checks
constexpr void require_background_bitmap(int32_t id) {
  if (!is_background_bitmap(id)) throw "a background is bitmap 0x100 or of the element range";
}
constexpr void require_element_bitmap(int32_t id) {
  if (!is_element_bitmap(id))
    throw "an element's bitmap (an icon's, a needle's, a slider's) is a multiple of 0x100 from 0x1100 to 0x2000";
}
constexpr void require_frame_count(int32_t n) {
  if (!is_frame_count(n)) throw "an icon has 2 to 6 frames";
}
constexpr void require_row_count(int32_t n) {
  if (!is_row_count(n)) throw "a needle has 2 to 5 calibration rows";
}
constexpr void require_font_weight(int32_t w) {
  if (!is_font_weight(w)) throw "a string's font weight is 500 or 700";
}
constexpr void require_child_cursor(int32_t c) {
  if (!is_child_cursor(c)) throw "a child area shows the up arrow, the down arrow or the hand";
}
constexpr void require_child_flags(uint32_t f) {
  if (!is_child_flags(f)) throw "a child area answers the left button, with or without repeat";
}
constexpr void require_box(const PIXBOX& b, int32_t w, int32_t h) {
  if (b.w <= 0 || b.h <= 0) throw "a mouse box is never empty";
  if (!starts_on(b, w, h)) throw "a mouse box starts on the gauge";
}
constexpr void require_apart(const PIXBOX& a, const PIXBOX& b) {
  if (overlap(a, b)) throw "child boxes never overlap";
}

// A gauge's default size on the panel: 100 mm wide, its height from its proportions.
inline constexpr int32_t default_width_mm = 100, default_height_mm = 0;

}  // namespace vk4::rules
