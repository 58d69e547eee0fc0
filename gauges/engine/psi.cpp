// A PSI gauge: the engine's ratio at 500 psi per unit, kept on the dial.
#include "gauges/engine/psi.h"

#include "framework/gauge.h"

namespace {

using namespace vk4;
// This build's row, picked by its gauge name; its source alone sets the two modules apart.
constexpr const psi::Member& M = member(psi::members, VK4_GAUGE_NAME);

double HOSTCALL psi_needle(ELEMENT_NEEDLE* n) {
  // The ratio times 500 is psi, kept on the dial: 0.8 reads 400, 1.3 (650) stops at 600, and a
  // negative ratio stops at 0.
  return strict_clamp(n->source.value.d * psi::psi_per_unit, 0, psi::full_scale);
}

// The rows put 0 and 600 either side of 6 o'clock, so the needle sweeps the long way round.
constinit auto rows = calibration(psi::rows);
constinit Chain elements{static_image(psi::dial_bitmap), needle({.bitmap = psi::needle_bitmap,
                                                                 .pivot_at = psi::pivot_at,
                                                                 .pivot = psi::needle_pivot,
                                                                 .source = M.source,
                                                                 .routine = psi_needle},
                                                                rows)};
constinit auto mouse = mouse_table(psi::size);

}  // namespace

VK4_GAUGE(M.name, elements, mouse)
