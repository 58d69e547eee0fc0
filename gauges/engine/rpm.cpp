// An RPM gauge: the needle shows engine speed, clamped to the dial.
#include "gauges/engine/rpm.h"

#include "framework/gauge.h"

namespace {

using namespace vk4;
constexpr const rpm::Member& M = member(rpm::members, VK4_GAUGE_NAME);

// Revolutions per minute to hundreds, kept on the dial.
double HOSTCALL rpm_needle(ELEMENT_NEEDLE* n) {
  return strict_clamp(n->source.value.d / 100, 0, rpm::full_scale);
}

constinit auto rows = calibration(rpm::rows);
constinit Chain elements{static_image(rpm::dial_bitmap), needle({.bitmap = rpm::needle_bitmap,
                                                                 .pivot_at = rpm::pivot_at,
                                                                 .pivot = rpm::needle_pivot,
                                                                 .source = M.source,
                                                                 .routine = rpm_needle},
                                                                rows)};
constinit auto mouse = mouse_table(rpm::size);

}  // namespace

VK4_GAUGE(M.name, elements, mouse)
