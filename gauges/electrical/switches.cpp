// A toggle switch: the lever follows the simulator's state variable; a click asks the
// simulator to flip the system. Built once per row of the family table.
#include "gauges/electrical/switches.h"

#include "framework/gauge.h"

namespace {

using namespace vk4;
constexpr const switches::Member& M = member(switches::members, VK4_GAUGE_NAME);

// Frame 0 lever down (off), 1 lever up (on): the state as the host delivered it.
constinit Chain elements{static_image(M.background), icon({.bitmap = switches::lever_bitmap,
                                                           .frames = 2,
                                                           .position = M.lever_at,
                                                           .source = M.state,
                                                           .routine = source_value})};

constinit auto mouse = mouse_table(
    M.size, std::array{MouseArea{M.box, CURSOR_HAND, MOUSE_LEFT_CLICK, send_event<M.toggle>}});

}  // namespace

VK4_GAUGE(M.name, elements, mouse)
