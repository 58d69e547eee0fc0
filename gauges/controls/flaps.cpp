// The flap indicator's needle: one unit per detent, kept on the dial.
#include "gauges/controls/flaps.h"

#include "framework/gauge.h"

namespace {

using namespace vk4;

// Scales the handle by 1/4096 so that each detent is one unit, then holds the result between 0 and
// full (4). For example, 8192 gives 2.0, which is the "16" row, and anything from 16384 up gives
// 4.
double HOSTCALL flap_needle(ELEMENT_NEEDLE* n) {
  return strict_clamp(n->source.value.d * 0.000244140625, 0, flaps::full);
}

// The rows place the unit values 0 to 4 at unequally spaced dial pixels.
constinit auto rows = calibration(flaps::rows);
constinit Chain elements{static_image(flaps::dial_bitmap), needle({.bitmap = flaps::needle_bitmap,
                                                                   .pivot_at = flaps::pivot_at,
                                                                   .pivot = flaps::needle_pivot,
                                                                   .source = flaps::source,
                                                                   .routine = flap_needle},
                                                                  rows)};
constinit auto mouse = mouse_table(flaps::size);

}  // namespace

VK4_GAUGE(vk4::flaps::name, elements, mouse)
