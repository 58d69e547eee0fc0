// The ten toggle switches: one lever icon (frames 0x1100 and 0x1101, 30 x 50) on a
// labelled base, one click area that sends the member's toggle event with value 0.
#include "tests/reference/reference.h"

namespace ref {

namespace {

Gauge toggle(const char* name, int32_t base, int width, int lever_x, uint32_t state, Area area) {
  std::vector<Bitmap> bitmaps = {{0x1100, 30, 50}, {0x1101, 30, 50}};
  bitmaps.insert(base < 0x1100 ? bitmaps.begin() : bitmaps.end(), Bitmap{base, width, 50});
  return {name, bitmaps, {background(base), icon(0x1100, 2, lever_x, 0, state)}, {area}};
}

}  // namespace

const std::vector<Gauge> electrical = {
    toggle("vk4_battery", 0x1300, 40, 5, 0x16C, {0, 0, 39, 48, kHand, kClick, {{0x102C1, 0}}}),
    toggle("vk4_lgen", 0x1500, 40, 5, 0x235, {0, 0, 39, 49, kHand, kClick, {{0x1033B, 0}}}),
    toggle("vk4_rgen", 0x1600, 40, 5, 0x23F, {0, 0, 39, 49, kHand, kClick, {{0x1033C, 0}}}),
    toggle("vk4_avionics", 0x1700, 40, 5, 0x305, {0, 0, 39, 49, kHand, kClick, {{0x102F5, 0}}}),
    toggle("vk4_deice", 0x1200, 40, 5, 0x389, {0, 0, 39, 48, kHand, kClick, {{0x10321, 0}}}),
    toggle("vk4_pitotheat", 0x100, 40, 5, 0x0D, {0, 0, 39, 48, kHand, kClick, {{0x10142, 0}}}),
    toggle("vk4_navlight", 0x100, 30, 0, 0x26B, {0, 9, 29, 40, kHand, kClick, {{0x1034B, 0}}}),
    toggle("vk4_bcnlight", 0x1200, 30, 0, 0x170, {0, 9, 29, 40, kHand, kClick, {{0x102BF, 0}}}),
    toggle("vk4_strobelight", 0x1200, 30, 0, 0x0B, {0, 8, 29, 41, kHand, kClick, {{0x10018, 0}}}),
    toggle("vk4_landlight", 0x100, 30, 0, 0x0E, {0, 8, 29, 41, kHand, kClick, {{0x100D7, 0}}}),
};

}  // namespace ref
