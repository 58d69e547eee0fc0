// The crossfeed selector: a click on a position's legend asks the simulator for it; the
// knob follows the simulator's state.
#include "gauges/controls/xfeed.h"

#include "framework/gauge.h"

namespace {

using namespace vk4;
namespace x = xfeed;

// The state is an integer in the first four bytes of the value. A state other than 0, 1
// and 2 (the panel has no picture for one) shows the knob at OFF.
double HOSTCALL knob(ELEMENT_ICON* icon) {
  const int32_t k = icon->source.value.i;
  if (k == 1) return 1.0;
  if (k == 2) return 2.0;
  return 0.0;
}

constinit Chain elements{static_image(x::face_bitmap), icon({.bitmap = x::knob_bitmap,
                                                             .frames = x::knob_frames,
                                                             .position = x::knob_at,
                                                             .source = x::state,
                                                             .routine = knob})};
template <const xfeed::Position& P>
constexpr MouseArea area() {
  return {.box = P.box,
          .cursor = CURSOR_HAND,
          .flags = MOUSE_LEFT_CLICK,
          .handler = send_event<P.event>,
          .past_edge = P.past_edge};
}
constinit auto mouse =
    mouse_table(x::size, std::array{area<x::left>(), area<x::off>(), area<x::right>()});

}  // namespace

VK4_GAUGE(vk4::xfeed::name, elements, mouse)
